// The one way every operation that logs in gets the mail password: the stored or already typed
// one, or else the person is asked once; what they type is kept in memory for as long as the
// program runs (and stored only when "Save Password" is on).
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

class Person;
class ServerSettings;

class MailPassword
{
public:
    static QString prompt()
    {
        return QCoreApplication::translate("MailPassword", "Please enter mail password");
    }

    // True when a password is at hand afterwards; false when the person cancelled or typed
    // nothing, and nothing is changed then.
    static QCoro::Task<bool> ensure(ServerSettings& servers, Person& person);
};
