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
#include <optional>

class MailLogin;
class Person;
class Quarantine;
class SenderList;
class Workspace;

class QuarantineDelivery
{
public:
    // What a delivery needs from the settings.
    struct Account
    {
        QString smtpServer;
        QByteArray user;
        QByteArray returnAddress; // the "Return Address" setting: sender and recipient
        QByteArray magicNumber;
        int timeoutMs = 30000;
        QString smtpCertificate = {}; // a certificate the person trusted for the SMTP server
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

    // Delivers the held messages with these ids, logging in through `login`; tells the person
    // about anything that failed.
    QCoro::Task<Outcome> Deliver(Account account, MailLogin& login, QList<QByteArray> ids,
                                 bool acceptSender);

    // The whole "deliver held copies" step as the window and quorvexctl take it: the magic
    // number is stored first (the delivered copies carry it, so it must outlive a crash), the
    // mail password is asked when none is at hand (or the access token made ready), then the
    // messages go out. nullopt when nothing could be tried (the person was told why, or
    // cancelled the password prompt); what failed per message is in the outcome and told to
    // the person.
    static QCoro::Task<std::optional<Outcome>>
    DeliverHeld(Workspace& workspace, Person& person, QList<QByteArray> ids, bool acceptSender);

    // The message with the magic header line in front; everything else unchanged.
    static QByteArray withMagic(const QByteArray& message, const QByteArray& magicNumber);

private:
    Quarantine& m_quarantine;
    SenderList& m_acceptList;
    QString m_acceptListPath;
    Person& m_person;
};
