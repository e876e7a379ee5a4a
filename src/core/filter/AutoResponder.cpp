/*
 * Composes and sends the mail that the filter writes through one shared SmtpClient: the challenge
 * text with its request code, replies to a sender, and a copy of an unknown sender's message
 * addressed to the person's own return address. ConnectSmtp() points the client at the configured
 * server, certificate and sender and then logs in through MailLogin. OpenSmtpConnection() wraps it
 * and tells the person when that fails. The send methods only assemble headers and a body and hand
 * them to the same client, and Quit() ends the session there.
 */
#include "core/filter/AutoResponder.h"

#include "Version.h"
#include "core/config/ServerSettings.h"
#include "core/session/Person.h"
#include "core/transfer/SmtpClient.h"

#include <initializer_list>
#include <utility>

namespace {

using Line = std::pair<const char*, int>; // text, blanks after it

// Writes each text, then the given number of spaces, then a bare "\n". The heading line, for
// example, is 62 characters plus 11 blanks, which makes 73: the width of the dashed rule.
void appendLines(QByteArray& out, std::initializer_list<Line> lines)
{
    for (const auto& [text, blanks] : lines) {
        out.append(text);
        out.append(QByteArray(blanks, ' '));
        out.append('\n');
    }
}

} // namespace

// Lays out the challenge body: the caller's unknownText, three line breaks, a boxed list of
// instructions, the request code line, and a closing box with the program's web address. Lines end
// with "\n" alone, and the body ends in 31 spaces with no final line break.
QByteArray AutoResponder::BuildChallengeBody(const QByteArray& unknownText,
                                             const QByteArray& requestCode)
{
    // 73 dashes, the same width as the padded heading line.
    const QByteArray rule(73, '-');
    QByteArray body = unknownText;
    body.append("\n\n\n");
    appendLines(body,
                {
                    {rule.constData(), 0},
                    {"          TO GET UNRESTRICTED E-MAIL ACCESS TO THIS RECIPIENT:", 11},
                    {"", 73},
                    {" 1. Be sure your \"From\" address is your real, preferred e-mail address", 1},
                    {" 2. Hit \"Reply\".", 55},
                    {" 3. Change the subject to an explanation of who you are.", 17},
                    {" 4. Leave the body of the message as it is, being sure that the Request", 2},
                    {"    Code below remains in the message.  This will ensure your request is", 1},
                    {"    received.  Anything else in the body will be NOT BE READ.", 12},
                    {" 5. Send the message.", 52},
                    {"", 73},
                });
    // The request code stands alone on its own line, which the instructions ask the sender to
    // leave in the reply.
    body.append(" Quorvex Request Code: ");
    body.append(requestCode);
    body.append("        \n\n");
    // The web address comes from Version.h, and the line is padded with 6 blanks by the
    // appendLines() call below.
    const QByteArray advert =
        QByteArray("     Protect YOUR mailbox with Quorvex: ") + QUORVEX_WEB_ADDRESS;
    appendLines(body,
                {
                    {" If your request is accepted, you will be able to correspond normally", 3},
                    {" from then on.  This request code will only work once, please follow the", 1},
                    {" instructions carefully!", 49},
                    {rule.constData(), 0},
                    {advert.constData(), 6},
                    {rule.constData(), 0},
                });
    body.append(QByteArray(31, ' '));
    return body;
}

// Only references are kept, so the SMTP client, settings, login helper and person must all outlive
// this object.
AutoResponder::AutoResponder(SmtpClient& smtp, const ServerSettings& servers, MailLogin& login,
                             Person& person)
    : m_smtp(smtp), m_servers(servers), m_login(login), m_person(person)
{}

QByteArray AutoResponder::returnAddress() const
{
    // Read from the settings on every call, so a changed return address applies to the next
    // message sent.
    return m_servers.returnAddress().toUtf8();
}

QCoro::Task<MailLogin::Attempt> AutoResponder::ConnectSmtp()
{
    // The host, certificate and sender are all set before the login, so each connection uses the
    // settings as they are at that moment.
    m_smtp.setRemoteHost(m_servers.smtpServer());
    m_smtp.setTrustedCertificate(m_servers.smtpCertificate());
    m_smtp.setSenderAddress(returnAddress());
    const QByteArray user = m_servers.userName().toUtf8();
    MailLogin::Attempt connected = co_await m_login.connectSmtp(m_smtp, user);
    if (connected.ok())
        co_return connected;
    // The client is cancelled on any failed attempt, before the message is chosen.
    m_smtp.Cancel();
    // Only a failed login gets the hint about the SMTP Server setting; other troubles pass through
    // with their own text.
    if (connected.trouble != MailLogin::Trouble::LoginFailed)
        co_return connected;
    // The server's own reason (refused, certificate, timeout) on a line of its own, so that
    // the person can tell a typo in the setting from a server that is down.
    connected.text = QStringLiteral("Connection to SMTP server could not be established.  "
                                    "\nPlease verify your SMTP Server setting.\n") +
                     connected.text;
    co_return connected;
}

QCoro::Task<bool> AutoResponder::OpenSmtpConnection()
{
    const MailLogin::Attempt connected = co_await ConnectSmtp();
    if (connected.ok())
        co_return true;
    // The person is restored before being asked anything: the sign-in prompt when the attempt
    // needs a new sign-in, otherwise a plain message with the attempt's text.
    m_person.restore();
    if (connected.trouble == MailLogin::Trouble::SignInNeeded)
        co_await m_person.signInAgain(QStringLiteral("Quorvex"), connected.text);
    else
        co_await m_person.tell(QStringLiteral("Quorvex"), connected.text);
    co_return false;
}

QCoro::Task<Result<void>> AutoResponder::SendAutoResponse(QByteArray recipient, QByteArray subject,
                                                          QByteArray returnCode, QByteArray body,
                                                          Answering answering)
{
    // From is the person's return address, and X-Quorvex carries the caller's return code with the
    // reply.
    SmtpClient::Headers headers{
        {"From", returnAddress()},
        {"To", std::move(recipient)},
        {"Subject", std::move(subject)},
        {"X-Quorvex", std::move(returnCode)},
    };
    // Added only when the caller marks the reply as automatic.
    if (answering.automatic)
        headers.append(qMakePair(QByteArray("Auto-Submitted"), QByteArray("auto-replied")));
    // Both threading headers get the same id, and only when usableMessageId() accepts it;
    // otherwise the reply carries neither.
    if (const QByteArray id = usableMessageId(answering.messageId); !id.isEmpty()) {
        headers.append(qMakePair(QByteArray("In-Reply-To"), id));
        headers.append(qMakePair(QByteArray("References"), id));
    }
    co_return co_await m_smtp.Send(std::move(headers), std::move(body));
}

QCoro::Task<Result<void>> AutoResponder::SendStealthCopy(QByteArray senderText,
                                                         QByteArray magicNumber,
                                                         QList<QByteArray> lines)
{
    // The unknown sender's text goes into From and the person's own return address into To, so the
    // copy lands in the person's mailbox under the fixed subject.
    SmtpClient::Headers headers{
        {"From", std::move(senderText)},
        {"To", returnAddress()},
        {"Subject", "Unknown Sender"},
        {"X-Quorvex-Magic", std::move(magicNumber)},
    };
    QByteArray body;
    // Every line, including the last, gets "\r\n"; an empty list gives an empty body.
    for (const QByteArray& line : lines) {
        body.append(line);
        body.append("\r\n", 2);
    }
    co_return co_await m_smtp.Send(std::move(headers), std::move(body));
}

QCoro::Task<Result<void>> AutoResponder::Quit()
{
    co_return co_await m_smtp.Quit();
}

// Accepts a single angle-bracketed id of 3 to 998 bytes after trimming, with no spaces, control
// bytes or bytes of 127 and above. Anything else gives an empty result, which the caller treats as
// no id.
QByteArray AutoResponder::usableMessageId(const QByteArray& value)
{
    const QByteArray id = value.trimmed();
    // Example: "<a@b>" passes; "<a@b> <c@d>" fails on two '<'; "a@b" fails on the missing
    // brackets.
    if (id.size() < 3 || id.size() > 998 || !id.startsWith('<') || !id.endsWith('>') ||
        id.count('<') != 1 || id.count('>') != 1)
        return {};
    for (const char c : id)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127)
            return {};
    return id;
}
