#include "core/filter/ForgedSender.h"

#include "core/filter/AuthenticationResults.h"
#include "core/filter/MessageHeader.h"
#include "core/filter/SenderKey.h"

namespace {

using Result = AuthenticationResults::Result;

// The policy the From domain publishes, as the server wrote it beside a DMARC result: the
// registered property, or "p=" in a comment ("(p=REJECT sp=NONE dis=NONE)",
// "(p=none,d=none)").
QByteArray publishedPolicy(const Result& r)
{
    if (const auto policy = r.property("policy", "published-domain-policy"))
        return policy->toLower();
    for (const QByteArray& comment : r.comments) {
        QByteArray words = comment;
        words.replace(',', ' ');
        for (const QByteArray& word : words.split(' ')) {
            if (word.size() > 2 && word.first(2).compare("p=", Qt::CaseInsensitive) == 0)
                return word.mid(2).toLower();
        }
    }
    return {};
}

// The domain a DKIM result names as its signer: header.d, else the part of header.i after
// its "@".
QByteArray signerOf(const Result& r)
{
    if (const auto d = r.property("header", "d"))
        return *d;
    if (const auto i = r.property("header", "i"))
        return i->mid(i->lastIndexOf('@') + 1);
    return {};
}

QByteArray fromDomainOf(const MessageHeader& header)
{
    const auto from = header.field("From");
    if (!from)
        return {};
    if (!SenderKey::address(*from).contains('@'))
        return {};
    return SenderKey::domain(*from).trimmed().toLower();
}

} // namespace

bool ForgedSender::aligned(QByteArrayView signer, QByteArrayView fromDomain)
{
    const QByteArray a = signer.toByteArray().toLower();
    const QByteArray b = fromDomain.toByteArray().toLower();
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.endsWith('.' + b) || b.endsWith('.' + a);
}

std::optional<QByteArray> ForgedSender::verdict(const MessageHeader& header,
                                                QByteArrayView trustedServer)
{
    const auto results = AuthenticationResults::fromServer(header, trustedServer);
    if (!results)
        return std::nullopt;
    const QByteArray server = results->authservId + ": ";
    for (const Result& r : results->results) {
        if (r.method != "dmarc" || r.result != "fail")
            continue;
        // p=none asks receivers to deliver anyway; only a domain that asks for mail that
        // fails to be set aside makes the failure mean forgery.
        const QByteArray policy = publishedPolicy(r);
        if (policy == "quarantine" || policy == "reject")
            return server + "dmarc=fail, policy " + policy;
    }
    bool spfFailed = false;
    for (const Result& r : results->results)
        spfFailed =
            spfFailed || (r.method == "spf" && (r.result == "fail" || r.result == "hardfail"));
    if (!spfFailed)
        return std::nullopt;
    const QByteArray fromDomain = fromDomainOf(header);
    for (const Result& r : results->results) {
        // A passing signature of the From domain vouches for the message wherever it was
        // relayed from (forwarding breaks SPF, not DKIM).
        if (r.method == "dkim" && r.result == "pass" && aligned(signerOf(r), fromDomain))
            return std::nullopt;
    }
    return server + "spf=fail, no dkim=pass for " +
           (fromDomain.isEmpty() ? QByteArray("the From domain") : fromDomain);
}
