// Hands held messages back to the user: each goes, byte for byte as it was retrieved, to the
// user's own address through the SMTP server with one header line added at its top,
// "X-Quorvex-Magic: <magic number>", so the next run keeps it. One SMTP session per click; a
// delivered copy leaves the quarantine, and "Deliver and Accept Sender" also adds its sender
// to the accepted addresses and writes that list before the click ends.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

class Person;
class Quarantine;
class SenderList;

class QuarantineDelivery
{
public:
    // What a delivery needs from the settings.
    struct Account
    {
        QString smtpServer;
        QByteArray user;
        QByteArray password;
        QByteArray returnAddress; // the "Return Address" setting: sender and recipient
        QByteArray magicNumber;
        int timeoutMs = 30000;
    };

    struct Outcome
    {
        QList<QByteArray> delivered; // ids, in the order sent
        QList<QByteArray> accepted;  // address keys added to the accept list
        QStringList problems;        // one line per message or step that failed
    };

    // acceptList is the accepted-addresses list, written to acceptListPath after it grows.
    QuarantineDelivery(Quarantine& quarantine, SenderList& acceptList, QString acceptListPath,
                       Person& person);

    // Delivers the held messages with these ids; tells the person about anything that failed.
    QCoro::Task<Outcome> Deliver(Account account, QList<QByteArray> ids, bool acceptSender);

    // The message with the magic header line in front; everything else unchanged.
    static QByteArray withMagic(const QByteArray& message, const QByteArray& magicNumber);

private:
    Quarantine& m_quarantine;
    SenderList& m_acceptList;
    QString m_acceptListPath;
    Person& m_person;
};
