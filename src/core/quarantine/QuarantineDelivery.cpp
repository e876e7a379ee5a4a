/*
 * Delivers held messages back to the person's own address and takes them out of the quarantine.
 * DeliverHeld is the entry point: it stores the magic number, gets the mail login ready, builds a
 * one-off QuarantineDelivery over the workspace's quarantine and address accept list, runs
 * Deliver, and then records the delivered count in the daily figures. Deliver checks the return
 * address and the magic number, opens one SMTP session, and sends each message with the header
 * that withMagic adds. Only after that does it grow and write the accept list, then remove the
 * delivered ids. Any problem is reported in a single message at the end.
 */
#include "core/quarantine/QuarantineDelivery.h"

#include "core/auth/MailLogin.h"
#include "core/config/FilterSettings.h"
#include "core/config/ServerSettings.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"
#include "core/filter/MessageHeader.h"
#include "core/lists/SenderList.h"
#include "core/quarantine/Quarantine.h"
#include "core/requests/RequestResponder.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "core/stats/DailyStats.h"
#include "core/transfer/OutgoingMessage.h"
#include "core/transfer/SmtpClient.h"

namespace {

// The caption of every message this file shows the person.
const QString kCaption = QStringLiteral("Quorvex");

} // namespace

// Holds references only, so the quarantine, list and person must outlive the object; in
// DeliverHeld it lives just for the one call.
QuarantineDelivery::QuarantineDelivery(Quarantine& quarantine, SenderList& acceptList,
                                       QString acceptListPath, Person& person)
    : m_quarantine(quarantine), m_acceptList(acceptList),
      m_acceptListPath(std::move(acceptListPath)), m_person(person)
{}

QCoro::Task<std::optional<QuarantineDelivery::Outcome>>
QuarantineDelivery::DeliverHeld(Workspace& workspace, Person& person, QList<QByteArray> ids,
                                bool acceptSender)
{
    // The magic number is stored before anything is sent; if that fails, nothing is tried and the
    // person sees why.
    if (auto kept = workspace.filter().keepMagicNumber(); !kept) {
        co_await person.tell(kCaption, kept.errorText(), Person::Icon::Error);
        co_return std::nullopt;
    }
    ServerSettings& servers = workspace.servers();
    MailLogin login = MailLogin::of(workspace, person);
    // On failure, SignInNeeded asks the person to sign in again and NoPassword stays silent. Any
    // other trouble is shown as an error. In every case nullopt means that nothing went out.
    const MailLogin::Attempt ready = co_await login.prepare();
    if (!ready.ok()) {
        if (ready.trouble == MailLogin::Trouble::SignInNeeded)
            co_await person.signInAgain(kCaption, ready.text);
        else if (ready.trouble != MailLogin::Trouble::NoPassword)
            co_await person.tell(kCaption, ready.text, Person::Icon::Error);
        co_return std::nullopt;
    }
    QuarantineDelivery delivery(workspace.quarantine(), workspace.addressAccept(),
                                workspace.dataRoot().file(DataRoot::File::GoodAddr), person);
    // timeoutMs is not set here, so it keeps its default of 30000.
    Account account{servers.smtpServer(), servers.userName().toUtf8(),
                    servers.returnAddress().toUtf8(), workspace.filter().magicNumber()};
    account.smtpCertificate = servers.smtpCertificate();
    Outcome outcome =
        co_await delivery.Deliver(std::move(account), login, std::move(ids), acceptSender);
    // Counted here, where the window's and quorvexctl's deliveries meet, so each counts once.
    if (!outcome.delivered.isEmpty()) {
        // Figures are added only when at least one copy went out. A failure to record them is only
        // logged and leaves the outcome unchanged; asOneLine keeps the error text to a single log
        // line.
        DayFigures delivered(QDate::currentDate());
        delivered.add(DayFigures::Category::Delivered, int(outcome.delivered.size()));
        if (auto counted = workspace.stats().add(delivered); !counted)
            workspace.log().AddLogEntry(
                "The figures of a delivery from the quarantine were not recorded: " +
                DataFile::asOneLine(counted.errorText().toUtf8()));
    }
    co_return outcome;
}

// Example: "From: a\r\nSubject: b" has '\r' before its first '\n', so CRLF is used. "From:
// a\nSubject: b" gets a bare "\n". A message with no '\n' at all gets CRLF.
QByteArray QuarantineDelivery::withMagic(const QByteArray& message, const QByteArray& magicNumber)
{
    // The message's own first line break tells which one it uses.
    const qsizetype lf = message.indexOf('\n');
    // lf == 0 is tested first, so at(lf - 1) never reads index -1; a message that begins with '\n'
    // counts as using bare LF.
    const bool bareLf = lf >= 0 && (lf == 0 || message.at(lf - 1) != '\r');
    return "X-Quorvex-Magic: " + magicNumber + (bareLf ? "\n" : "\r\n") + message;
}

QCoro::Task<QuarantineDelivery::Outcome> QuarantineDelivery::Deliver(Account account,
                                                                     MailLogin& login,
                                                                     QList<QByteArray> ids,
                                                                     bool acceptSender)
{
    // With no ids there is no connection and no message to the person, just an empty outcome.
    Outcome outcome;
    if (ids.isEmpty())
        co_return outcome;
    // When no mailbox can be taken from the setting, value_or gives an empty array, which then
    // fails the '@' test.
    const QByteArray address =
        OutgoingMessage::mailboxAddress(account.returnAddress).value_or(QByteArray());
    // The "<Please Enter>" placeholder, or any other text that is no mailbox, is not used.
    if (!address.contains('@') || address.contains(' ')) {
        co_await m_person.tell(kCaption,
                               QStringLiteral("Held messages are delivered to your own address. "
                                              "Please enter it as \"Return Address\" on the "
                                              "\"Servers\" page."));
        co_return outcome;
    }
    // The number is written into a single header line, so a CR or LF in it would split that line.
    if (account.magicNumber.isEmpty() || account.magicNumber.contains('\r') ||
        account.magicNumber.contains('\n')) {
        // Without it the next run would take the delivered message for a stranger's again.
        co_await m_person.tell(kCaption,
                               QStringLiteral("The magic number is not set, so a "
                                              "delivered message would be held "
                                              "again. Nothing was sent."),
                               Person::Icon::Error);
        co_return outcome;
    }

    // One session serves every message of this call; the return address is the envelope sender.
    SmtpClient smtp;
    smtp.setRemoteHost(account.smtpServer);
    smtp.setTrustedCertificate(account.smtpCertificate);
    smtp.setTimeout(account.timeoutMs);
    smtp.setSenderAddress(account.returnAddress);
    // On failure the session is cancelled before the person is asked anything. LoginFailed gets
    // the hint about the server setting, NoPassword gets no message, and any other trouble shows
    // only its text.
    const MailLogin::Attempt connected = co_await login.connectSmtp(smtp, account.user);
    if (!connected.ok()) {
        smtp.Cancel();
        m_person.restore();
        if (connected.trouble == MailLogin::Trouble::SignInNeeded) {
            co_await m_person.signInAgain(kCaption, connected.text);
        } else if (connected.trouble == MailLogin::Trouble::LoginFailed) {
            co_await m_person.tell(
                kCaption, QStringLiteral("Connection to SMTP server could not be established.  "
                                         "\nPlease verify your SMTP Server setting.\n\n") +
                              connected.text);
        } else if (connected.trouble != MailLogin::Trouble::NoPassword) {
            co_await m_person.tell(kCaption, connected.text);
        }
        co_return outcome;
    }

    QList<QByteArray> senders;
    // Ids are sent in the order given. An id no longer held is skipped without a problem line, yet
    // it still counts in the "of N" total below.
    for (const QByteArray& id : std::as_const(ids)) {
        const Quarantine::Entry* entry = m_quarantine.find(id);
        if (!entry)
            continue; // deleted meanwhile
        // The sender is taken before the send waits, so nothing after the wait reads through
        // `entry`.
        const QByteArray sender = entry->sender;
        const auto bytes = m_quarantine.read(id);
        if (!bytes) {
            outcome.problems.append(bytes.errorText());
            continue;
        }
        // The return address is both envelope sender and recipient.
        const auto sent =
            co_await smtp.SendRaw(address, address, withMagic(*bytes, account.magicNumber));
        // Each failed send adds one "id: error" line. If the session is still Ready, only that
        // message was refused and the loop goes on; otherwise the ids not yet sent stay held.
        if (!sent) {
            outcome.problems.append(
                QStringLiteral("%1: %2").arg(QString::fromUtf8(id), sent.errorText()));
            if (smtp.ProtocolState() != SmtpClient::Ready)
                break; // the connection is gone: the rest stay held
            continue;
        }
        // delivered and senders grow together; senders may repeat when one address sent several
        // messages.
        outcome.delivered.append(id);
        senders.append(sender);
    }
    // Quit's result is ignored: a failure at this point cannot undo what the server already
    // accepted.
    if (smtp.ProtocolState() == SmtpClient::Ready)
        (void)co_await smtp.Quit(); // every message was accepted already
    else
        smtp.Cancel();

    // Keys that are empty, already listed or already added in this call are skipped. For example,
    // three copies from one address add one key. The list is written once, and only if it grew.
    if (acceptSender) {
        for (const QByteArray& sender : std::as_const(senders)) {
            const QByteArray key = RequestResponder::AddressOfSender(sender);
            if (key.isEmpty() || m_acceptList.entries().contains(key) ||
                outcome.accepted.contains(key))
                continue;
            m_acceptList.append(key);
            outcome.accepted.append(key);
        }
        if (!outcome.accepted.isEmpty()) {
            if (auto saved = m_acceptList.save(m_acceptListPath); !saved)
                outcome.problems.append(saved.errorText());
        }
    }
    // Removal comes after the accept list is written. Only delivered ids leave the quarantine;
    // failed and skipped ones stay. If removal fails, the copies have gone out but are still
    // listed as held, and that is reported.
    if (!outcome.delivered.isEmpty()) {
        if (auto removed = m_quarantine.remove(outcome.delivered); !removed)
            outcome.problems.append(removed.errorText());
    }

    // The summary appears only if something failed. For example, 3 ids with 2 delivered and one
    // refused gives "2 of 3 held messages were delivered." followed by that one problem line.
    if (!outcome.problems.isEmpty()) {
        const QString head = QStringLiteral("%1 of %2 held messages were delivered.\n\n")
                                 .arg(outcome.delivered.size())
                                 .arg(ids.size());
        co_await m_person.tell(kCaption, head + outcome.problems.join(u'\n'), Person::Icon::Error);
    }
    co_return outcome;
}
