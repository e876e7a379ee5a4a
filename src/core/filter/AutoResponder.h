// The one road by which the program writes to other people: opens the SMTP session of a batch,
// sends each automatic reply with exactly its four header lines, builds the challenge that
// answers an unknown sender, and re-sends a stranger's message to the user in stealth mode.
#pragma once

#include "core/auth/MailLogin.h"
#include "core/config/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

class Person;
class ServerSettings;
class SmtpClient;

class AutoResponder
{
public:
    // `login` gives the SMTP login its password or token.
    AutoResponder(SmtpClient& smtp, const ServerSettings& servers, MailLogin& login,
                  Person& person);

    // Points the SMTP client at the "SMTP Server" setting (with the mailbox's user name and
    // password or access token for AUTH, and the "Return Address" as envelope sender) and
    // connects. On failure the person is told once and the client is reset; the caller then
    // sends nothing.
    QCoro::Task<bool> OpenSmtpConnection();
    // The same without telling anyone: the text is what the person is to read.
    QCoro::Task<MailLogin::Attempt> ConnectSmtp();

    // One automatic reply: "From" (the return address), "To" (the recipient text verbatim),
    // "Subject" and "X-Quorvex" (the return code, issued and recorded by the caller), in that
    // order, and the body.
    // A reply the check sends by itself also says so ("Auto-Submitted: auto-replied"), so
    // that other responders do not answer it, and names the message it answers when that
    // had a usable "Message-ID"; both follow the four headers.
    struct Answering
    {
        QByteArray messageId; // the answered message's "Message-ID", or empty
        bool automatic = false;
    };
    QCoro::Task<Result<void>> SendAutoResponse(QByteArray recipient, QByteArray subject,
                                               QByteArray returnCode, QByteArray body,
                                               Answering answering);
    QCoro::Task<Result<void>> SendAutoResponse(QByteArray recipient, QByteArray subject,
                                               QByteArray returnCode, QByteArray body)
    {
        return SendAutoResponse(std::move(recipient), std::move(subject), std::move(returnCode),
                                std::move(body), Answering{});
    }
    // The "<...>" identifier of a "Message-ID" value, or empty when it is not a single
    // well-formed one (nothing doubtful is copied into a header of ours).
    static QByteArray usableMessageId(const QByteArray& value);

    // The stealth technique: the stranger's message goes to the user's own address under the
    // subject "Unknown Sender", marked with the magic number so the next check accepts it.
    QCoro::Task<Result<void>> SendStealthCopy(QByteArray senderText, QByteArray magicNumber,
                                              QList<QByteArray> lines);

    // Ends the batch (after a successful OpenSmtpConnection).
    QCoro::Task<Result<void>> Quit();

    QByteArray returnAddress() const;

    // The "Unknown" reply text, three line feeds, then the block that tells the sender how to
    // answer, with the request code on its own line.
    static QByteArray BuildChallengeBody(const QByteArray& unknownText,
                                         const QByteArray& requestCode);

    static QByteArray autoResponseSubject() { return "Quorvex autoresponse"; }

private:
    SmtpClient& m_smtp;
    const ServerSettings& m_servers;
    MailLogin& m_login;
    Person& m_person;
};
