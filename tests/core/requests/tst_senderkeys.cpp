/*
 * Tests two static key functions of RequestResponder on raw sender text. AddressOfSender takes
 * what lies inside the first angle brackets, or the whole text when there are none, while
 * DomainOfSender takes what follows the last "@" of that address. The rows pin down the edges:
 * nothing is trimmed or case-folded, an unclosed bracket runs to the end of the text, and empty or
 * blank brackets fall back to the whole text. The address serves as its own domain when it has no
 * "@", or nothing but blanks after it, and a blank sender gives empty keys.
 */
#include "core/requests/RequestResponder.h"

#include <QTest>

class SenderKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
};

void SenderKeysTest::keys_data()
{
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("domain");

    QTest::newRow("name and brackets")
        << QByteArray("Ann Lee <ann@example.org>") << QByteArray("ann@example.org")
        << QByteArray("example.org");
    QTest::newRow("bare address") << QByteArray("bob@example.org") << QByteArray("bob@example.org")
                                  << QByteArray("example.org");
    QTest::newRow("quoted name") << QByteArray("\"Lee, Ann\" <ann@mail.example.org>")
                                 << QByteArray("ann@mail.example.org")
                                 << QByteArray("mail.example.org");
    // The domain is cut from the address, so the name's "@" stays out of the key.
    QTest::newRow("at-sign in the name")
        << QByteArray("ann@home <ann@example.org>") << QByteArray("ann@example.org")
        << QByteArray("example.org");
    // Only the first "<…>" pair counts.
    QTest::newRow("first bracket pair wins") << QByteArray("<a@one.test> <b@two.test>")
                                             << QByteArray("a@one.test") << QByteArray("one.test");
    // With no ">", everything after "<" is the address.
    QTest::newRow("open bracket without close runs to the end")
        << QByteArray("Ann <ann@example.org") << QByteArray("ann@example.org")
        << QByteArray("example.org");
    // Without brackets the whole text, comment included, is the address, and the domain keeps "
    // (Bob)" as well.
    QTest::newRow("comment after a bare address stays")
        << QByteArray("bob@example.org (Bob)") << QByteArray("bob@example.org (Bob)")
        << QByteArray("example.org (Bob)");
    // Spaces inside the brackets and mixed case are kept, so the domain ends in a space.
    QTest::newRow("nothing trimmed or folded")
        << QByteArray("X < Ann@Example.ORG >") << QByteArray(" Ann@Example.ORG ")
        << QByteArray("Example.ORG ");
    // The split happens at the last "@", not the first.
    QTest::newRow("last at-sign of the address")
        << QByteArray("<odd@relay@example.org>") << QByteArray("odd@relay@example.org")
        << QByteArray("example.org");
    QTest::newRow("8-bit bytes kept") << QByteArray("J\xfcrgen <j@m\xfcller.de>")
                                      << QByteArray("j@m\xfcller.de") << QByteArray("m\xfcller.de");
    // No "@": the address is its own domain key.
    QTest::newRow("local name only")
        << QByteArray("postmaster") << QByteArray("postmaster") << QByteArray("postmaster");
    QTest::newRow("bracketed local name")
        << QByteArray("Root <root>") << QByteArray("root") << QByteArray("root");
    // Nothing follows the "@", so the address doubles as the domain.
    QTest::newRow("nothing after the at-sign")
        << QByteArray("Ann <ann@>") << QByteArray("ann@") << QByteArray("ann@");
    // Only blanks follow the "@", which is treated like nothing.
    QTest::newRow("blank after the at-sign")
        << QByteArray("ann@  ") << QByteArray("ann@  ") << QByteArray("ann@  ");
    // Empty or blank brackets: the whole sender text is the key, never a blank one.
    QTest::newRow("empty brackets")
        << QByteArray("Ann <>") << QByteArray("Ann <>") << QByteArray("Ann <>");
    QTest::newRow("blank brackets")
        << QByteArray("Ann < >") << QByteArray("Ann < >") << QByteArray("Ann < >");
    QTest::newRow("open bracket at the end")
        << QByteArray("Ann <") << QByteArray("Ann <") << QByteArray("Ann <");
    // The null sender "<>" has empty brackets, so the whole text is the key.
    QTest::newRow("null sender") << QByteArray("<>") << QByteArray("<>") << QByteArray("<>");
    // Nothing at all to key on.
    QTest::newRow("empty sender") << QByteArray() << QByteArray() << QByteArray();
    // Unlike blank brackets, an all-blank sender gives empty keys rather than the text itself.
    QTest::newRow("blank sender") << QByteArray("   ") << QByteArray() << QByteArray();
    // The address of more than 80 bytes is returned in full; no length limit is applied to either
    // key.
    QTest::newRow("long sender cut whole")
        << QByteArray("A very long display name that runs well past sixty-four bytes <x@" +
                      QByteArray(80, 'd') + ".test>")
        << QByteArray("x@" + QByteArray(80, 'd') + ".test")
        << QByteArray(QByteArray(80, 'd') + ".test");
}

// Both functions run on the same sender text, and each key is compared exactly.
void SenderKeysTest::keys()
{
    QFETCH(QByteArray, sender);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, domain);
    QCOMPARE(RequestResponder::AddressOfSender(sender), address);
    QCOMPARE(RequestResponder::DomainOfSender(sender), domain);
}

QTEST_GUILESS_MAIN(SenderKeysTest)
#include "tst_senderkeys.moc"
