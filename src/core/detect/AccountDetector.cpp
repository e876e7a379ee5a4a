/*
 * Finds POP3 and SMTP settings for an address by asking sources in a fixed order: the built-in
 * provider table, which answers alone, then the autoconfig document, SRV records and port probes.
 * Each later source runs only while a server is still missing and no cancel came. merge() fills
 * only empty servers, so the earlier source wins. m_running and m_cancelled are shared by every
 * step, and cancelRequested aborts whichever reply, lookup or socket is waiting. After each
 * co_await a QPointer is checked, because the detector may have been deleted while the coroutine
 * was suspended.
 */
#include "core/detect/AccountDetector.h"

#include "core/detect/AutoconfigParser.h"
#include "core/detect/MailProvider.h"
#include "core/transfer/MailSocket.h"
#include "core/transfer/TlsTrust.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDnsLookup>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Protocol = ServerAddress::Protocol;
using Encryption = DetectedAccount::Encryption;

// Takes what `part` found for the servers still missing in `into`.
void merge(DetectedAccount& into, const DetectedAccount& part)
{
    // The user name is taken only together with the POP3 server, because it belongs to that login.
    // Example: autoconfig gave only SMTP and SRV gives both, so POP3 and its user name come from
    // SRV while SMTP stays autoconfig's.
    if (into.pop3.isEmpty() && !part.pop3.isEmpty()) {
        into.pop3 = part.pop3;
        into.pop3Source = part.pop3Source;
        into.userName = part.userName;
        into.userNameForm = part.userNameForm;
    }
    if (into.smtp.isEmpty() && !part.smtp.isEmpty()) {
        into.smtp = part.smtp;
        into.smtpSource = part.smtpSource;
    }
    // Notes are kept without repeats, in the order they first appeared.
    for (const QString& note : part.notes) {
        if (!into.notes.contains(note))
            into.notes << note;
    }
}

// Both servers present is the point at which detect() stops asking further sources.
bool complete(const DetectedAccount& account)
{
    return !account.pop3.isEmpty() && !account.smtp.isEmpty();
}

} // namespace

AccountDetector::AccountDetector(QObject* parent) : QObject(parent)
{
    // Nothing fetched here is worth keeping, and no cookie may follow the person around.
    m_network.setCookieJar(nullptr);
    // Refuses redirects from HTTPS to HTTP; fetch() also checks the scheme of the final URL.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString AccountDetector::cancelledText()
{
    return tr("The detection was cancelled.");
}

Result<QString> AccountDetector::domainOf(const QString& address)
{
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.lastIndexOf(u'@');
    // at <= 0 means there is no '@' or nothing before it; at == size - 1 means nothing follows it.
    if (at <= 0 || at == trimmed.size() - 1)
        return Error{tr("\"%1\" is not an e-mail address: it needs a name, \"@\" and a domain, "
                        "like anna@example.com.")
                         .arg(trimmed)};
    const QString domain = trimmed.mid(at + 1).toLower();
    // The same rule as a server field's host name: a domain must be able to be one.
    const bool hostLike = !domain.contains(u':') && !domain.startsWith(u'.') &&
                          !domain.endsWith(u'.') && !domain.contains(QLatin1String("..")) &&
                          ServerAddress::parse(domain, Protocol::Pop3).ok();
    // A single label such as "anna@localhost" is refused because it has no dot.
    if (!hostLike || !domain.contains(u'.'))
        return Error{tr("\"%1\" in the address %2 is not a mail domain.").arg(domain, trimmed)};
    return domain;
}

void AccountDetector::cancel()
{
    // Outside a run there is nothing to abort, and setting the flag would be cleared by the next
    // detect() anyway.
    if (!m_running)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

QCoro::Task<Result<DetectedAccount>> AccountDetector::detect(QString address)
{
    address = address.trimmed();
    const auto domain = domainOf(address);
    if (!domain)
        co_return domain.error();
    // The address is checked before the running test, so a bad address gets its own error even
    // during a run.
    if (m_running)
        co_return Error{tr("A detection is already running.")};
    m_running = true;
    m_cancelled = false;
    // Checked after every co_await: when it is null the detector is gone and no member may be
    // touched.
    QPointer<AccountDetector> self(this);

    DetectedAccount found;
    found.address = address;
    // A known provider is answered from the table alone, without any network access.
    if (const MailProvider* provider = MailProvider::forDomain(*domain)) {
        const QString source = tr("the built-in provider table (%1)").arg(provider->name);
        found.pop3 = provider->pop3;
        found.smtp = provider->smtp;
        // For a provider without POP3 the table is also where that answer came from.
        found.pop3Source = source;
        // Without an SMTP server in the table the SMTP source stays empty, so the report does not
        // name the table as its source.
        found.smtpSource = found.smtp.isEmpty() ? QString() : source;
        found.userName = address;
        found.userNameForm = tr("the full e-mail address");
        found.authservId = provider->authservId;
        if (provider->oauth.required)
            found.oauthProvider = provider->oauth.provider;
        found.notes = provider->notes();
        found.noPop3 = !provider->offersPop3();
        // Cleared on this early return too; otherwise every later detect() would fail as already
        // running.
        m_running = false;
        co_return found;
    }

    // The whole autoconfig step runs first; its result is merged into an empty account, so
    // anything it found wins.
    const DetectedAccount fromDocument = co_await fromAutoconfig(address, *domain);
    if (!self)
        co_return Error{cancelledText()};
    merge(found, fromDocument);
    if (!complete(found) && !m_cancelled) {
        const DetectedAccount fromDns = co_await fromSrv(address, *domain);
        if (!self)
            co_return Error{cancelledText()};
        merge(found, fromDns);
    }
    if (!complete(found) && !m_cancelled) {
        // Only the missing protocols are probed, which the two flags tell fromProbes().
        const DetectedAccount probed =
            co_await fromProbes(address, *domain, found.pop3.isEmpty(), found.smtp.isEmpty());
        if (!self)
            co_return Error{cancelledText()};
        merge(found, probed);
    }
    // Cleared before the cancel check, so a new detection can start even after a cancelled one.
    m_running = false;
    if (m_cancelled)
        co_return Error{cancelledText()};
    if (!found.found())
        co_return Error{tr("No settings were found for %1: the built-in provider table does not "
                           "know it, it publishes no autoconfig document and no SRV records, and "
                           "no POP3 or SMTP server answered at pop.%1, smtp.%1 or mail.%1. Ask "
                           "your provider for the POP3 and SMTP server names.")
                            .arg(*domain)};
    // No source named a user name, so the full address is offered with a hint that some providers
    // want less.
    if (found.userName.isEmpty()) {
        found.userName = address;
        found.userNameForm = tr("the full e-mail address, the usual form; some providers want "
                                "only the part before the \"@\"");
    }
    if (found.pop3.isEmpty())
        found.notes << tr("No POP3 server was found; Quorvex needs one to guard the mailbox.");
    co_return found;
}

// Tries the autoconfig subdomain (with the percent-encoded address in the query) and then the
// well-known path on the domain itself. It stops at the first document that yields either server.
QCoro::Task<DetectedAccount> AccountDetector::fromAutoconfig(QString address, QString domain)
{
    QPointer<AccountDetector> self(this);
    const QList<QUrl> urls{
        QUrl(QStringLiteral("https://autoconfig.%1/mail/config-v1.1.xml?emailaddress=%2")
                 .arg(domain, QString::fromLatin1(QUrl::toPercentEncoding(address)))),
        QUrl(QStringLiteral("https://%1/.well-known/autoconfig/mail/config-v1.1.xml").arg(domain)),
    };
    DetectedAccount found;
    for (const QUrl& url : urls) {
        // Without the query, the address does not appear in the progress text or the source name.
        const QString shown = url.toString(QUrl::RemoveQuery);
        Q_EMIT progress(tr("Reading %1").arg(shown));
        const std::optional<QByteArray> document = co_await fetch(url);
        if (!self || m_cancelled)
            co_return found;
        // A failed download is passed over silently; a document that parses badly leaves its
        // reason as a note.
        if (!document)
            continue;
        const auto parsed = AutoconfigParser::parse(*document, address, shown);
        if (!parsed) {
            found.notes << parsed.errorText();
            continue;
        }
        merge(found, *parsed);
        if (!found.pop3.isEmpty() || !found.smtp.isEmpty())
            break;
    }
    co_return found;
}

// Yields nullopt for no TLS configuration, a timeout, a network error, any status but 200, or a
// redirect chain that ends off HTTPS.
QCoro::Task<std::optional<QByteArray>> AccountDetector::fetch(QUrl url)
{
    const auto tls = TlsTrust::clientConfiguration();
    if (!tls)
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setSslConfiguration(*tls);
    request.setTransferTimeout(m_timeout);
    request.setMaximumRedirectsAllowed(3);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvex"));
    // Owns the reply, so it is deleted when the coroutine ends on any path, including after
    // abort().
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    QNetworkReply* raw = reply.get();
    // A document larger than any real one is not taken in: the download stops at the bound.
    auto tooLarge = [raw](qint64 received, qint64) {
        if (received > AutoconfigParser::maxDocument)
            raw->abort();
    };
    // The reply is the context object, so this connection ends with the reply. An aborted download
    // then has an error and yields nullopt.
    connect(raw, &QNetworkReply::downloadProgress, raw, tooLarge);
    connect(this, &AccountDetector::cancelRequested, raw, &QNetworkReply::abort);
    // The transfer timeout ends a silent server; this ends one that trickles.
    const bool finished =
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(m_timeout * 2));
    if (!finished) {
        raw->abort();
        co_return std::nullopt;
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // url() is the final URL after redirects, so a chain ending on HTTP is refused here.
    if (raw->error() != QNetworkReply::NoError || status != 200 ||
        raw->url().scheme() != QLatin1String("https"))
        co_return std::nullopt;
    // One byte more than the bound is read, so a body of exactly maxDocument + 1 bytes still
    // reaches parse(), which refuses it by size.
    const QByteArray body = raw->read(AutoconfigParser::maxDocument + 1);
    co_return body;
}

// Looks up the four SRV names in order; once a protocol has a server, its remaining names are
// skipped, so _pop3s wins over _pop3 when both exist.
QCoro::Task<DetectedAccount> AccountDetector::fromSrv(QString address, QString domain)
{
    QPointer<AccountDetector> self(this);
    DetectedAccount found;
    found.address = address;
    const QString source = tr("the DNS SRV records of %1").arg(domain);
    struct Service
    {
        const char* name;
        Protocol protocol;
        Encryption encryption;
    };
    // Implicit TLS first where the domain offers both (RFC 8314).
    const Service services[] = {
        {"_pop3s._tcp.", Protocol::Pop3, Encryption::Tls},
        {"_pop3._tcp.", Protocol::Pop3, Encryption::StartTls},
        {"_submissions._tcp.", Protocol::Smtp, Encryption::Tls},
        {"_submission._tcp.", Protocol::Smtp, Encryption::StartTls},
    };
    for (const Service& service : services) {
        if (!found.server(service.protocol).isEmpty())
            continue;
        const QString name = QLatin1String(service.name) + domain;
        Q_EMIT progress(tr("Looking up %1").arg(name));
        const auto target = co_await srvTarget(name);
        if (!self || m_cancelled)
            co_return found;
        // Both "no answer" and "." (service not offered) move on to the next name. A "." on _pop3s
        // still lets _pop3 be tried.
        if (target.first.isEmpty() || target.first == QLatin1String("."))
            continue;
        const QString field = DetectedAccount::serverField(service.protocol, target.first,
                                                           target.second, service.encryption);
        // A target that ServerAddress cannot parse is dropped, and the next name for that protocol
        // is tried.
        if (ServerAddress::parse(field, service.protocol))
            found.setServer(service.protocol, field, source);
    }
    co_return found;
}

QCoro::Task<std::pair<QString, quint16>> AccountDetector::srvTarget(QString name)
{
    // The lookup lives on this frame; it is aborted when the wait times out or when cancel() emits
    // cancelRequested.
    QDnsLookup lookup(QDnsLookup::SRV, name);
    connect(this, &AccountDetector::cancelRequested, &lookup, &QDnsLookup::abort);
    lookup.lookup();
    const auto done =
        co_await qCoro(&lookup, &QDnsLookup::finished, std::chrono::milliseconds(m_timeout));
    if (!done.has_value()) {
        lookup.abort();
        co_return std::pair<QString, quint16>();
    }
    if (lookup.error() != QDnsLookup::NoError)
        co_return std::pair<QString, quint16>();
    QList<QDnsServiceRecord> records = lookup.serviceRecords();
    if (records.isEmpty())
        co_return std::pair<QString, quint16>();
    // The lowest priority wins; among equals, the heaviest (no random pick: the person sees
    // one answer and the same one each time).
    std::stable_sort(records.begin(), records.end(),
                     [](const QDnsServiceRecord& a, const QDnsServiceRecord& b) {
                         if (a.priority() != b.priority())
                             return a.priority() < b.priority();
                         return a.weight() > b.weight();
                     });
    QString target = records.first().target();
    // RFC 6186: a target of "." says the service is not offered at all.
    if (target.isEmpty() || target == QLatin1String("."))
        co_return std::pair<QString, quint16>(QStringLiteral("."), 0);
    // A trailing root dot is removed and the name lower-cased: "Pop.Example.com." gives
    // "pop.example.com".
    if (target.endsWith(u'.'))
        target.chop(1);
    co_return std::pair<QString, quint16>(target.toLower(), records.first().port());
}

// Candidates run implicit TLS ports before STARTTLS ones, and pop./smtp. before mail.; the first
// host that greets correctly wins for its protocol.
QCoro::Task<DetectedAccount> AccountDetector::fromProbes(QString address, QString domain, bool pop3,
                                                         bool smtp)
{
    QPointer<AccountDetector> self(this);
    DetectedAccount found;
    found.address = address;
    const QString source = tr("a server that answered on its usual port");
    struct Candidate
    {
        Protocol protocol;
        const char* prefix;
        quint16 port;
        Encryption encryption;
    };
    const Candidate candidates[] = {
        {Protocol::Pop3, "pop.", 995, Encryption::Tls},
        {Protocol::Pop3, "mail.", 995, Encryption::Tls},
        {Protocol::Pop3, "pop.", 110, Encryption::StartTls},
        {Protocol::Pop3, "mail.", 110, Encryption::StartTls},
        {Protocol::Smtp, "smtp.", 465, Encryption::Tls},
        {Protocol::Smtp, "mail.", 465, Encryption::Tls},
        {Protocol::Smtp, "smtp.", 587, Encryption::StartTls},
        {Protocol::Smtp, "mail.", 587, Encryption::StartTls},
    };
    for (const Candidate& candidate : candidates) {
        const bool wanted = candidate.protocol == Protocol::Pop3 ? pop3 : smtp;
        if (!wanted || !found.server(candidate.protocol).isEmpty())
            continue;
        const QString field = DetectedAccount::serverField(candidate.protocol,
                                                           QLatin1String(candidate.prefix) + domain,
                                                           candidate.port, candidate.encryption);
        Q_EMIT progress(tr("Trying %1").arg(field));
        const bool answered = co_await probe(field, candidate.protocol);
        if (!self || m_cancelled)
            co_return found;
        if (answered)
            found.setServer(candidate.protocol, field, source);
    }
    // The warning is added only when a guessed host was kept.
    if (!found.pop3.isEmpty() || !found.smtp.isEmpty())
        found.notes << tr("Found by trying the usual host names: check them with your provider "
                          "if the login fails.");
    co_return found;
}

// A port counts as a mail server only when its first line, read up to 1024 bytes, is "+OK" for
// POP3 or "220" for SMTP. QUIT is sent only after such a greeting, and its result does not change
// the answer. The socket is closed on every path after it opened.
QCoro::Task<bool> AccountDetector::probe(QString field, ServerAddress::Protocol protocol)
{
    const auto address = ServerAddress::parse(field, protocol);
    if (!address)
        co_return false;
    MailSocket socket;
    socket.setTimeout(m_timeout);
    connect(this, &AccountDetector::cancelRequested, &socket, &MailSocket::abort);
    const bool pop3 = protocol == Protocol::Pop3;
    const auto opened =
        co_await socket.open(*address, pop3 ? QStringLiteral("POP3") : QStringLiteral("SMTP"));
    if (!opened)
        co_return false;
    // The greeting tells a mail server from anything else that listens on the port.
    const auto greeting = co_await socket.readLine(1024);
    const bool answered = greeting && greeting->startsWith(pop3 ? "+OK" : "220");
    if (answered) {
        const auto written = co_await socket.write("QUIT\r\n");
        Q_UNUSED(written);
    }
    co_await socket.close();
    co_return answered;
}
