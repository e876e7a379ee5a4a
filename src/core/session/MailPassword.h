// The one way every operation that logs in gets the mail password: the one in memory (loaded,
// or typed earlier), else the one the desktop keyring keeps, else the person is asked once;
// what they type is kept in memory for as long as the program runs (and stored only when
// "Save Password" is on, at the next save).
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

class Person;
class ServerSettings;
class StoredPassword;

class MailPassword
{
public:
    static QString prompt()
    {
        return QCoreApplication::translate("MailPassword", "Please enter mail password");
    }
    // Told before the person is asked, when the keyring should have had the password.
    static QString keyringTroubleText(const QString& reason);

    // True when a password is at hand afterwards; false when the person cancelled or typed
    // nothing, and nothing is changed then. `stored` null: no keyring is consulted.
    static QCoro::Task<bool> ensure(ServerSettings& servers, Person& person,
                                    StoredPassword* stored);
};
