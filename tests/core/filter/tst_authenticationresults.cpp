// The provider's verdict on a message, read from real-looking Authentication-Results headers of
// the big providers and of a small Postfix server with OpenDKIM and OpenDMARC: the parsed form,
// which header counts (only the trusted server's topmost one), and when a sender is forged.
#include "core/filter/AuthenticationResults.h"
#include "core/filter/ForgedSender.h"
#include "core/filter/MessageHeader.h"

#include <QTest>

namespace {

// One line per result: "method=result reason=... type.name=value ... (comment)".
QByteArray summary(const AuthenticationResults& ar)
{
    // Each result becomes one line in a fixed order: method=result, then the reason, then the
    // properties, then the comments. A comment therefore always lands at the end of its line,
    // wherever it stood in the header. For example, the spf comment in `gmailPass` comes before
    // smtp.mailfrom in the header but after it in the summary.
    QList<QByteArray> lines;
    for (const auto& r : ar.results) {
        QByteArray line = r.method + '=' + r.result;
        if (!r.reason.isEmpty())
            line += " reason=" + r.reason;
        for (const auto& p : r.properties)
            line += ' ' + (p.type.isEmpty() ? QByteArray() : p.type + '.') + p.name + '=' + p.value;
        for (const auto& c : r.comments)
            line += " (" + c + ')';
        lines << line;
    }
    // The lines are joined with '\n' and no trailing break. A value with zero results, like
    // "none", gives an empty array, which is what the "none" row expects.
    return lines.join('\n');
}

// All three methods pass here, and dmarc's comment names p=REJECT. The verdict rows use it as the
// passing baseline, and topmostAuthservId uses it as a well-formed header.
const QByteArray gmailPass =
    "mx.google.com;\r\n"
    "       dkim=pass header.i=@example.com header.s=20230601 header.b=Ab1+/Cd2;\r\n"
    "       spf=pass (google.com: domain of alice@example.com designates 192.0.2.10 as "
    "permitted sender) smtp.mailfrom=alice@example.com;\r\n"
    "       dmarc=pass (p=REJECT sp=REJECT dis=NONE) header.from=example.com";
// This header has no dkim result, and spf and dmarc both fail. Its dmarc comment names p=REJECT,
// and the verdict rows expect "policy reject" from it, so the policy is read from the comment and
// lowercased.
const QByteArray gmailForged =
    "mx.google.com;\r\n"
    "       spf=fail (google.com: domain of bob@example.org does not designate 203.0.113.5 "
    "as permitted sender) smtp.mailfrom=bob@example.org;\r\n"
    "       dmarc=fail (p=REJECT sp=REJECT dis=REJECT) header.from=example.org";
// The value starts straight with a method result and names no authserv-id before the first
// semicolon. The parse rows expect it to be rejected as a whole.
const QByteArray microsoft = "spf=fail (sender IP is 203.0.113.5)\r\n"
                             " smtp.mailfrom=example.org; dkim=none (message not signed)\r\n"
                             " header.d=none;dmarc=fail action=oreject "
                             "header.from=example.org;compauth=fail\r\n"
                             " reason=000";
// This header mixes typed properties with bare name=value items and policy.* properties. Its dmarc
// result names quarantine both in the policy properties and in the comment.
const QByteArray fastmail =
    "mx3.messagingengine.com;\r\n"
    "    dkim=pass (2048-bit rsa key sha256) header.d=example.com\r\n"
    "      header.i=@example.com header.b=Qx1aB2c3 header.a=rsa-sha256\r\n"
    "      header.s=fm2 x-bits=2048;\r\n"
    "    dmarc=fail policy.published-domain-policy=quarantine\r\n"
    "      policy.applied-disposition=quarantine\r\n"
    "      (p=quarantine,d=quarantine,d.eval=quarantine) policy.policy-from=p\r\n"
    "      header.from=example.com;\r\n"
    "    iprev=pass smtp.remote-ip=192.0.2.10 (mail.example.com);\r\n"
    "    spf=pass smtp.mailfrom=bounce@example.com smtp.helo=mail.example.com;\r\n"
    "    x-aligned-from=pass (Address match);\r\n"
    "    x-me-sender=none";
// A one-line value whose dmarc comment spells the policy in lower case.
const QByteArray openDmarc = "mail.example.net; dmarc=fail (p=reject dis=none) "
                             "header.from=example.com";
// The lines here are folded with tabs, header.b is a quoted value, and the second method name
// contains a hyphen. The parse row expects the quotes to be stripped from header.b.
const QByteArray openDkim = "mail.example.net;\r\n"
                            "\tdkim=pass (2048-bit key; unprotected) header.d=example.com "
                            "header.i=@example.com header.b=\"AbCd1234\";\r\n"
                            "\tdkim-atps=neutral";

// Builds a whole header block: the Authentication-Results fields appear in list order with the
// first on top, set between a Return-Path and a Received field. The final empty line ends the
// header. The verdict rows depend on this order, because only the topmost field with the trusted
// id is read.
QByteArray block(const QList<QByteArray>& authResults, const QByteArray& from)
{
    QByteArray text = "Return-Path: <x@example.org>\r\n";
    for (const QByteArray& value : authResults)
        text += "Authentication-Results: " + value + "\r\n";
    return text + "Received: from mail.example.org by mx.example.net\r\nFrom: " + from +
           "\r\nSubject: hello\r\n\r\n";
}

} // namespace

class AuthenticationResultsTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void verdict_data();
    void verdict();
    void topmostAuthservId_data();
    void topmostAuthservId();
};

// In the version column, -1 means the value names no version. The results column holds the
// summary() text, which is empty for "none" and for malformed values.
void AuthenticationResultsTest::parse_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QByteArray>("authservId");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("results");

    QTest::newRow("gmail") << gmailPass << true << QByteArray("mx.google.com") << -1
                           << QByteArray("dkim=pass header.i=@example.com header.s=20230601 "
                                         "header.b=Ab1+/Cd2\n"
                                         "spf=pass smtp.mailfrom=alice@example.com (google.com: "
                                         "domain of alice@example.com designates 192.0.2.10 as "
                                         "permitted sender)\n"
                                         "dmarc=pass header.from=example.com (p=REJECT "
                                         "sp=REJECT dis=NONE)");
    QTest::newRow("fastmail, bare name=value items beside the typed properties")
        << fastmail << true << QByteArray("mx3.messagingengine.com") << -1
        << QByteArray("dkim=pass header.d=example.com header.i=@example.com header.b=Qx1aB2c3 "
                      "header.a=rsa-sha256 header.s=fm2 x-bits=2048 (2048-bit rsa key sha256)\n"
                      "dmarc=fail policy.published-domain-policy=quarantine "
                      "policy.applied-disposition=quarantine policy.policy-from=p "
                      "header.from=example.com (p=quarantine,d=quarantine,d.eval=quarantine)\n"
                      "iprev=pass smtp.remote-ip=192.0.2.10 (mail.example.com)\n"
                      "spf=pass smtp.mailfrom=bounce@example.com smtp.helo=mail.example.com\n"
                      "x-aligned-from=pass (Address match)\n"
                      "x-me-sender=none");
    QTest::newRow("opendmarc") << openDmarc << true << QByteArray("mail.example.net") << -1
                               << QByteArray("dmarc=fail header.from=example.com (p=reject "
                                             "dis=none)");
    QTest::newRow("opendkim, quoted value")
        << openDkim << true << QByteArray("mail.example.net") << -1
        << QByteArray("dkim=pass header.d=example.com "
                      "header.i=@example.com header.b=AbCd1234 "
                      "(2048-bit key; unprotected)\n"
                      "dkim-atps=neutral");
    // The authserv-id keeps its letter case. The method, result, type and name come out
    // lowercased, the "/1" method version is dropped, and the version 1 after the id is read. The
    // quoted reason loses its quotes, and the semicolon inside the quotes does not end the result.
    QTest::newRow("version, method version, reason, letter case")
        << QByteArray("Example.COM 1; DKIM/1=Fail reason=\"signature; bad\" HEADER.D=example.com")
        << true << QByteArray("Example.COM") << 1
        << QByteArray("dkim=fail reason=signature; bad header.d=example.com");
    // The comments (x), (y) and (z) sit inside the method=result pair or inside the property, and
    // all three are dropped. The leading comment and the nested one next to the id are skipped as
    // well.
    QTest::newRow("comments anywhere, nested, with quoted characters")
        << QByteArray("(first) mx.example.net (a (nested \\) one)) ; spf (x) = (y) pass "
                      "smtp (z) . mailfrom = a@b.example")
        << true << QByteArray("mx.example.net") << -1
        << QByteArray("spf=pass smtp.mailfrom=a@b.example");
    // "none" with a version is well formed and yields zero results.
    QTest::newRow("none") << QByteArray("mx.example.net 1; none") << true
                          << QByteArray("mx.example.net") << 1 << QByteArray();
    // A single trailing semicolon is accepted. Compare the "two semicolons" row below, where an
    // empty item between semicolons is rejected.
    QTest::newRow("closing semicolon")
        << QByteArray("mx.example.net; spf=pass;") << true << QByteArray("mx.example.net") << -1
        << QByteArray("spf=pass");
    QTest::newRow("quoted authserv-id")
        << QByteArray("\"mx.example.net\"; spf=neutral") << true << QByteArray("mx.example.net")
        << -1 << QByteArray("spf=neutral");

    // Malformed rows expect no value at all. The other columns are never compared, because parse()
    // returns early.
    const auto bad = [](const char* name, const QByteArray& value) {
        QTest::newRow(name) << value << false << QByteArray() << -1 << QByteArray();
    };
    bad("microsoft: no authserv-id", microsoft);
    bad("empty", "");
    bad("authserv-id only", "mx.example.net");
    bad("no result", "mx.example.net; spf");
    bad("empty result", "mx.example.net; spf=");
    bad("unclosed comment", "mx.example.net; spf=pass (open");
    bad("unclosed quote", "mx.example.net; dkim=pass header.b=\"abc");
    bad("property without value name", "mx.example.net; spf=pass smtp.=x");
    // "none" is accepted only as the sole item. After a real result it makes the whole value
    // malformed.
    bad("none among results", "mx.example.net; spf=pass; none");
    bad("junk after a result", "mx.example.net; spf=pass @@@");
    bad("two semicolons", "mx.example.net;; spf=pass");
}

void AuthenticationResultsTest::parse()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, wellFormed);
    QFETCH(QByteArray, authservId);
    QFETCH(int, version);
    QFETCH(QByteArray, results);
    // Through the header reader, as the run sees it: folded lines joined.
    const MessageHeader header("Authentication-Results: " + value + "\r\n\r\n");
    const auto parsed =
        AuthenticationResults::parse(header.field("Authentication-Results").value());
    // A malformed value must yield an empty optional rather than a partial parse, so the test
    // stops there.
    QCOMPARE(parsed.has_value(), wellFormed);
    if (!parsed)
        return;
    QCOMPARE(parsed->authservId, authservId);
    QCOMPARE(parsed->version, version);
    QCOMPARE(summary(*parsed), results);
}

// Each row pairs a header block with the trusted authserv-id. The expected verdict text has the
// form "<id>: <reason>".
void AuthenticationResultsTest::verdict_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("trusted");
    QTest::addColumn<QByteArray>("verdict"); // empty: not forged

    const QByteArray bob = "Bob <bob@example.org>";
    const QByteArray alice = "Alice <alice@example.com>";
    QTest::newRow("gmail, pass") << block({gmailPass}, alice) << QByteArray("mx.google.com")
                                 << QByteArray();
    // A dmarc fail whose comment names p=REJECT is reported as a forgery with policy reject.
    QTest::newRow("gmail, dmarc fails under p=reject")
        << block({gmailForged}, bob) << QByteArray("mx.google.com")
        << QByteArray("mx.google.com: dmarc=fail, policy reject");
    // With an empty trusted id, no Authentication-Results field is read.
    QTest::newRow("nothing trusted: nothing read")
        << block({gmailForged}, bob) << QByteArray() << QByteArray();
    QTest::newRow("another server trusted")
        << block({gmailForged}, bob) << QByteArray("mx.example.net") << QByteArray();
    // The trusted id matches case-insensitively. The verdict prints the id as the header writes
    // it, not as it was trusted.
    QTest::newRow("authserv-id in another letter case")
        << block({gmailForged}, bob) << QByteArray("MX.Google.com")
        << QByteArray("mx.google.com: dmarc=fail, policy reject");
    // A dmarc fail under p=NONE, together with an spf softfail, is not a forgery.
    QTest::newRow("dmarc fails under p=none: delivered as ever")
        << block({"mx.google.com; spf=softfail smtp.mailfrom=bob@example.org; dmarc=fail "
                  "(p=NONE sp=NONE dis=NONE) header.from=example.org"},
                 bob)
        << QByteArray("mx.google.com") << QByteArray();
    // A dmarc fail with no policy named anywhere gives no verdict.
    QTest::newRow("dmarc fail without a policy named")
        << block({"mx.example.net; dmarc=fail header.from=example.org"}, bob)
        << QByteArray("mx.example.net") << QByteArray();
    QTest::newRow("fastmail, policy property quarantine")
        << block({fastmail}, alice) << QByteArray("mx3.messagingengine.com")
        << QByteArray("mx3.messagingengine.com: dmarc=fail, policy quarantine");
    // Both fields carry mail.example.net. Only the upper one, from `openDmarc`, is read, and its
    // p=reject decides the verdict.
    QTest::newRow("postfix with opendmarc on top, opendkim below")
        << block({openDmarc, openDkim}, alice) << QByteArray("mail.example.net")
        << QByteArray("mail.example.net: dmarc=fail, policy reject");
    // An spf fail counts as forgery unless some dkim pass covers the From domain. The verdict then
    // names that domain.
    QTest::newRow("spf hard fail, no signature")
        << block({"mx.example.net; spf=fail smtp.mailfrom=bob@example.org; dkim=none"}, bob)
        << QByteArray("mx.example.net")
        << QByteArray("mx.example.net: spf=fail, no dkim=pass for example.org");
    // A passing signature with header.d equal to the From domain outweighs the spf fail.
    QTest::newRow("spf hard fail, the From domain's signature passes (forwarded)")
        << block({"mx.example.net; spf=fail smtp.mailfrom=bob@example.org; dkim=pass "
                  "header.d=example.org"},
                 bob)
        << QByteArray("mx.example.net") << QByteArray();
    QTest::newRow("spf hard fail, a parent domain's signature by header.i passes")
        << block({"mx.example.net; spf=fail; dkim=pass header.i=@example.org"},
                 "bob@mail.example.org")
        << QByteArray("mx.example.net") << QByteArray();
    // A pass for an unrelated signer domain does not rescue the message.
    QTest::newRow("spf hard fail, only another domain's signature passes")
        << block({"mx.example.net; spf=fail; dkim=pass header.d=bulk-sender.example"}, bob)
        << QByteArray("mx.example.net")
        << QByteArray("mx.example.net: spf=fail, no dkim=pass for example.org");
    QTest::newRow("spf hard fail, the signature failed")
        << block({"mx.example.net; spf=fail; dkim=fail header.d=example.org"}, bob)
        << QByteArray("mx.example.net")
        << QByteArray("mx.example.net: spf=fail, no dkim=pass for example.org");
    // Only spf=fail leads to the spf verdict. Each of these weaker results passes, even without a
    // signature.
    for (const char* result : {"softfail", "neutral", "temperror", "permerror", "none"})
        QTest::addRow("spf %s is no forgery", result)
            << block({"mx.example.net; spf=" + QByteArray(result) + "; dkim=none"}, bob)
            << QByteArray("mx.example.net") << QByteArray();
    // Fields of other servers are ignored, even when they sit above the trusted one.
    QTest::newRow("forged header of another server above the trusted one")
        << block({"evil.example; dmarc=pass header.from=example.org", gmailForged}, bob)
        << QByteArray("mx.google.com") << QByteArray("mx.google.com: dmarc=fail, policy reject");
    QTest::newRow("forged header of another server that says fail is not read")
        << block({gmailPass, "evil.example; dmarc=fail (p=reject) header.from=example.com"}, alice)
        << QByteArray("mx.google.com") << QByteArray();
    QTest::newRow("a pass with the trusted name below the real fail changes nothing")
        << block({gmailForged, "mx.google.com; spf=pass; dkim=pass header.d=example.org; "
                               "dmarc=pass header.from=example.org"},
                 bob)
        << QByteArray("mx.google.com") << QByteArray("mx.google.com: dmarc=fail, policy reject");
    // Only the topmost field with the trusted id counts, so a lower fail cannot turn the top pass
    // into a forgery.
    QTest::newRow("a fail with the trusted name below the real pass is not read")
        << block({gmailPass, gmailForged}, alice) << QByteArray("mx.google.com") << QByteArray();
    // A malformed topmost trusted field yields no verdict. The parser does not fall back to the
    // next field with the same id.
    QTest::newRow("a malformed trusted header counts as absent, the next one is not read")
        << block({"mx.google.com; dmarc=pass (open", gmailForged}, bob)
        << QByteArray("mx.google.com") << QByteArray();
    // The header cannot be parsed, so even trusting the word in front of its first '=' gives
    // nothing.
    QTest::newRow("microsoft writes no authserv-id: nothing to trust")
        << block({microsoft}, bob) << QByteArray("spf") << QByteArray();
}

void AuthenticationResultsTest::verdict()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, trusted);
    QFETCH(QByteArray, verdict);
    // value_or(empty) lets rows for mail that is not forged compare against an empty array.
    QCOMPARE(ForgedSender::verdict(MessageHeader(header), trusted).value_or(QByteArray()), verdict);
}

void AuthenticationResultsTest::topmostAuthservId_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("id"); // empty: none
    QTest::newRow("gmail") << block({gmailPass, openDkim}, "a@example.com")
                           << QByteArray("mx.google.com");
    QTest::newRow("no header") << block({}, "a@example.com") << QByteArray();
    // When the top field cannot be parsed, no id is returned, even though a valid field lies below
    // it.
    QTest::newRow("microsoft on top")
        << block({microsoft, gmailPass}, "a@example.com") << QByteArray();
}

void AuthenticationResultsTest::topmostAuthservId()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, id);
    QCOMPARE(AuthenticationResults::topmostAuthservId(MessageHeader(header)).value_or(QByteArray()),
             id);
}

QTEST_GUILESS_MAIN(AuthenticationResultsTest)
#include "tst_authenticationresults.moc"
