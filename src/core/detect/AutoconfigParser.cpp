/*
 * Parses an autoconfig XML document with a streaming reader. The first element must be
 * clientConfig; each incomingServer of type pop3 and outgoingServer of type smtp is read by
 * readServer, and keepBetter keeps the best-encrypted one per protocol. One element counter is
 * shared by parse and readServer, so its cap covers the whole document. The chosen servers then
 * become server fields, a user name and notes in a DetectedAccount.
 */
#include "core/detect/AutoconfigParser.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace {

using Encryption = DetectedAccount::Encryption;
using Protocol = ServerAddress::Protocol;

// More servers than any provider lists, or elements than any real document has: the rest of
// such a document is not read.
constexpr int maxServers = 32;
// The element count includes server children, because readServer increments the same counter.
constexpr int maxElements = 2000;
// A child text longer than this is dropped: the field is renamed so that no branch in readServer
// matches it.
constexpr qsizetype maxText = 255;

// A port of 0 marks a missing or unusable port, and readServer rejects the whole server for it.
struct Server
{
    QString host;
    quint16 port = 0;
    Encryption encryption = Encryption::None;
    QString userName;
    bool passwordLogin = false; // a password (not only OAuth2) is accepted
};

// Lower is better.
int rank(Encryption encryption)
{
    // Example: rank(Tls) = 0 beats rank(StartTls) = 1.
    switch (encryption) {
    case Encryption::Tls:
        return 0;
    case Encryption::StartTls:
        return 1;
    case Encryption::None:
        break;
    }
    return 2;
}

// Compared case-insensitively. An unknown value yields nullopt, which makes readServer reject the
// server as incomplete.
std::optional<Encryption> encryptionOf(const QString& socketType)
{
    if (socketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
        return Encryption::Tls;
    if (socketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
        return Encryption::StartTls;
    if (socketType.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0)
        return Encryption::None;
    return std::nullopt;
}

// The user name template with the address filled in: %EMAILADDRESS%, %EMAILLOCALPART%,
// %EMAILDOMAIN%.
QString fillIn(QString text, const QString& address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    text.replace(QLatin1String("%EMAILADDRESS%"), address);
    text.replace(QLatin1String("%EMAILLOCALPART%"), address.left(at));
    text.replace(QLatin1String("%EMAILDOMAIN%"), address.mid(at + 1));
    return text;
}

// One <incomingServer> or <outgoingServer>, read to its end tag. nullopt when it is incomplete
// or names something that could never be a server.
std::optional<Server> readServer(QXmlStreamReader& xml, int& elements)
{
    Server server;
    std::optional<Encryption> encryption;
    bool anyAuthentication = false;
    // The reader stands on the server's start tag (level 1); its children are level 2. The loop
    // ends once that tag's end element brings the level below 1.
    const int depth = 1;
    int level = depth;
    QString field;
    QString text;
    while (!xml.atEnd() && level >= depth) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (++elements > maxElements)
                return std::nullopt;
            ++level;
            // Only a direct child names a field; a deeper element clears it, so grandchildren's
            // text is ignored.
            field = level == depth + 1 ? xml.name().toString() : QString();
            text.clear();
        } else if (xml.isCharacters()) {
            // Text may arrive in several pieces; once the total would pass 255 characters, the
            // field becomes unknown and its value is discarded.
            if (!field.isEmpty() && text.size() + xml.text().size() <= maxText)
                text += xml.text();
            else if (!field.isEmpty())
                field = QStringLiteral("-too-long-");
        } else if (xml.isEndElement()) {
            if (level == depth + 1) {
                const QString value = text.trimmed();
                if (field == QLatin1String("hostname")) {
                    server.host = value;
                } else if (field == QLatin1String("port")) {
                    bool ok = false;
                    const uint port = value.toUInt(&ok);
                    // Non-numeric text, 0 or a port above 65535 all become 0, which rejects the
                    // server.
                    server.port = ok && port > 0 && port <= 65535 ? quint16(port) : 0;
                } else if (field == QLatin1String("socketType")) {
                    encryption = encryptionOf(value);
                } else if (field == QLatin1String("username")) {
                    // The user name goes into a protocol command line: no control characters.
                    const bool printable = std::none_of(value.begin(), value.end(), [](QChar c) {
                        // A user name with a control character is replaced by an empty one, which
                        // parse() later turns into the full address.
                        return c.unicode() < 0x20 || c.unicode() == 0x7f;
                    });
                    server.userName = printable ? value : QString();
                } else if (field == QLatin1String("authentication")) {
                    anyAuthentication = true;
                    // Any authentication value starting with "password-" permits a password; a
                    // server that lists only OAuth2 keeps false.
                    if (value.startsWith(QLatin1String("password-")))
                        server.passwordLogin = true;
                }
                field.clear();
            }
            --level;
        }
    }
    // A server that names no authentication at all is taken to accept a password.
    if (!anyAuthentication)
        server.passwordLogin = true;
    if (server.host.isEmpty() || server.port == 0 || !encryption)
        return std::nullopt;
    server.encryption = *encryption;
    return server;
}

// The first of the best-encrypted servers, so the document's own order breaks ties.
void keepBetter(std::optional<Server>& best, const Server& candidate)
{
    // The strict comparison keeps the earlier server on a tie. STARTTLS then SSL keeps SSL; SSL
    // then SSL keeps the first.
    if (!best || rank(candidate.encryption) < rank(best->encryption))
        best = candidate;
}

} // namespace

Result<DetectedAccount> AutoconfigParser::parse(const QByteArray& document, const QString& address,
                                                const QString& source)
{
    auto refused = [&source](const QString& why) {
        return Error{tr("The settings document %1 could not be used: %2.").arg(source, why)};
    };
    if (document.size() > maxDocument)
        return refused(tr("it is larger than %1 KB").arg(maxDocument / 1024));

    QXmlStreamReader xml(document);
    std::optional<Server> pop3;
    std::optional<Server> smtp;
    bool sawRoot = false;
    int servers = 0;
    int elements = 0;
    QStringList skipped;
    while (!xml.atEnd()) {
        xml.readNext();
        // Entities declared in a DTD are the way to make a small document expand without end.
        if (xml.tokenType() == QXmlStreamReader::DTD)
            return refused(tr("it declares a document type"));
        if (!xml.isStartElement())
            continue;
        if (++elements > maxElements)
            return refused(tr("it has too many elements"));
        if (!sawRoot) {
            if (xml.name() != QLatin1String("clientConfig"))
                return refused(tr("it is no mail settings document"));
            sawRoot = true;
            continue;
        }
        const bool incoming = xml.name() == QLatin1String("incomingServer");
        const bool outgoing = xml.name() == QLatin1String("outgoingServer");
        if (!incoming && !outgoing)
            continue;
        // After 32 server elements the rest is not read; servers already kept are still used.
        if (++servers > maxServers)
            break;
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        const bool wanted = (incoming && type == QLatin1String("pop3")) ||
                            (outgoing && type == QLatin1String("smtp"));
        if (!wanted) {
            // Unwanted types, such as an IMAP server, are skipped whole, and their children are
            // not counted.
            xml.skipCurrentElement();
            continue;
        }
        const auto server = readServer(xml, elements);
        if (!server)
            continue;
        const Protocol protocol = incoming ? Protocol::Pop3 : Protocol::Smtp;
        // Only what the settings could hold: a plain host name, no scheme, path or spaces.
        if (server->host.contains(u':') ||
            !ServerAddress::parse(server->host + u':' + QString::number(server->port), protocol)) {
            skipped << server->host.left(64);
            continue;
        }
        keepBetter(incoming ? pop3 : smtp, *server);
    }
    // A document cut off before its closing tags still yields what was read up to that point.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return refused(tr("it is not well-formed XML (%1)").arg(xml.errorString()));
    if (!sawRoot)
        return refused(tr("it is no mail settings document"));

    DetectedAccount account;
    account.address = address;
    if (pop3) {
        account.pop3 =
            DetectedAccount::serverField(Protocol::Pop3, pop3->host, pop3->port, pop3->encryption);
        account.pop3Source = source;
        const QString userName = fillIn(pop3->userName, address);
        account.userName = userName.isEmpty() ? address : userName;
        // The wording follows the template: "%EMAILLOCALPART%" means the local part, while no
        // template or one that fills in to the address means the full address.
        if (pop3->userName == QLatin1String("%EMAILLOCALPART%"))
            account.userNameForm = tr("the part of the address before the \"@\"");
        else if (userName == address || pop3->userName.isEmpty())
            account.userNameForm = tr("the full e-mail address");
        else
            account.userNameForm = tr("as the provider names it: %1").arg(userName);
        if (pop3->encryption == Encryption::None)
            account.notes << tr("The POP3 server offers no encryption: the password would travel "
                                "unprotected.");
        if (!pop3->passwordLogin)
            account.notes << tr("The POP3 server accepts only OAuth2 sign-in, which Quorvex does "
                                "not offer yet.");
    }
    if (smtp) {
        account.smtp =
            DetectedAccount::serverField(Protocol::Smtp, smtp->host, smtp->port, smtp->encryption);
        account.smtpSource = source;
        if (smtp->encryption == Encryption::None)
            account.notes << tr("The SMTP server offers no encryption: the password would travel "
                                "unprotected.");
    }
    for (const QString& host : skipped)
        account.notes << tr("Ignored a server entry with an unusable host name \"%1\".").arg(host);
    return account;
}
