// Turning the caller's header lines and body into what goes on the wire: envelope addresses
// cut from address texts, header encoding and folding, and the transfer encoding of the body.
#include "core/transfer/OutgoingMessage.h"

#include <QTest>

class OutgoingMessageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mailboxAddress_data();
    void mailboxAddress();
    void headerLine_data();
    void headerLine();
    void quotedPrintable_data();
    void quotedPrintable();
    void standardHeadersNotDoubled();
};

// When the expected address is empty, `mailboxAddress` must return no value at all. The rows range
// from the usual forms to texts that must be rejected outright.
void OutgoingMessageTest::mailboxAddress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("address"); // empty: none usable

    QTest::newRow("bare") << QByteArray("ann@example.org") << QByteArray("ann@example.org");
    QTest::newRow("blanks around")
        << QByteArray("  ann@example.org ") << QByteArray("ann@example.org");
    QTest::newRow("name and brackets")
        << QByteArray("Ann Example <ann@example.org>") << QByteArray("ann@example.org");
    QTest::newRow("quoted name with comma")
        << QByteArray("\"Doe, Jane\" <jane@example.org>") << QByteArray("jane@example.org");
    QTest::newRow("brackets only")
        << QByteArray("<ann@example.org>") << QByteArray("ann@example.org");
    QTest::newRow("comment form") << QByteArray("ann@example.org (Ann)")
                                  << QByteArray("ann@example.org");
    QTest::newRow("encoded name") << QByteArray("=?utf-8?q?J=C3=BCrgen?= <j@example.org>")
                                  << QByteArray("j@example.org");
    // The display name is ignored. The domain's non-ASCII label is expected in its IDNA ACE form,
    // so the envelope address stays ASCII.
    QTest::newRow("utf-8 name, international domain")
        << QByteArray("Jürgen <j@bücher.example>") << QByteArray("j@xn--bcher-kva.example");
    QTest::newRow("latin-1 name") << QByteArray("Jos\xe9 <jose@example.org>")
                                  << QByteArray("jose@example.org");
    // Only the first mailbox of a list counts.
    QTest::newRow("two mailboxes: only the first")
        << QByteArray("Ann <ann@example.org>, Bob <bob@example.org>")
        << QByteArray("ann@example.org");
    // A group counts as its first member, and the group name is skipped.
    QTest::newRow("group") << QByteArray("friends: a@x.example, b@y.example;")
                           << QByteArray("a@x.example");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("blank") << QByteArray("   ") << QByteArray();
    QTest::newRow("name only") << QByteArray("Jane Doe") << QByteArray();
    QTest::newRow("bracket not closed") << QByteArray("Jane <jane@") << QByteArray();
    QTest::newRow("empty brackets") << QByteArray("Jane <>") << QByteArray();
    QTest::newRow("no local part") << QByteArray("@example.org") << QByteArray();
    QTest::newRow("no domain") << QByteArray("ann@") << QByteArray();
    // A CR LF inside the text rejects the whole text. The part before it is not kept as an
    // address.
    QTest::newRow("line break") << QByteArray("ann@example.org\r\nRCPT TO:<x@y.example>")
                                << QByteArray();
    // The explicit length 17 keeps the NUL and the "x" after the 15-character address. Without it,
    // the literal would stop at the NUL and the row would test a clean address.
    QTest::newRow("NUL") << QByteArray("ann@example.org\0x", 17) << QByteArray();
    // A blank inside the domain rejects the text. Compare row 245, where blanks only surround the
    // address inside the brackets and are trimmed.
    QTest::newRow("domain with blank") << QByteArray("<ann@exa mple.org>") << QByteArray();
    // Quoting must be honoured, so the brackets inside the quoted name are not taken. The address
    // comes from the brackets after it.
    QTest::newRow("brackets inside a quoted name")
        << QByteArray("\"x <evil@bad.example>\" <ann@example.org>")
        << QByteArray("ann@example.org");
    QTest::newRow("quoted name with @ and brackets")
        << QByteArray("\"ann@home <x>\" <ann@x.org>") << QByteArray("ann@x.org");
    // The parenthesised comment is skipped, including the "@" it contains.
    QTest::newRow("comment first") << QByteArray("(Ann a@b) ann@x.org") << QByteArray("ann@x.org");
    QTest::newRow("blanks inside brackets") << QByteArray("A < a@x.org >") << QByteArray("a@x.org");
    // Two addresses inside one pair of brackets give no address rather than the first one.
    QTest::newRow("two addresses in brackets")
        << QByteArray("<a@x.example b@y.example>") << QByteArray();
}

void OutgoingMessageTest::mailboxAddress()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, address);
    const auto found = OutgoingMessage::mailboxAddress(text);
    if (address.isEmpty()) {
        // If an address was wrongly found, it is printed.
        QVERIFY2(!found, found ? found->constData() : "");
    } else {
        QVERIFY(found);
        QCOMPARE(*found, address);
    }
}

// `headerLine` returns the whole line: name, colon, blank, value and a closing CRLF.
void OutgoingMessageTest::headerLine_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("ascii unchanged") << QByteArray("X-Quorvex") << QByteArray("ABCDEFGHIJKLMNOP")
                                     << QByteArray("X-Quorvex: ABCDEFGHIJKLMNOP\r\n");
    QTest::newRow("display name kept as written")
        << QByteArray("To") << QByteArray("\"Doe, Jane\" <jane@example.org>")
        << QByteArray("To: \"Doe, Jane\" <jane@example.org>\r\n");
    QTest::newRow("empty value") << QByteArray("From") << QByteArray() << QByteArray("From: \r\n");
    // "Subject: " (9 characters) plus 60 letters gives 69. Adding the blank and 30 more letters
    // would make 100, so the line is folded at that blank into CRLF plus a leading space.
    QTest::newRow("folded at a blank")
        << QByteArray("Subject") << QByteArray(60, 'a') + ' ' + QByteArray(30, 'b')
        << QByteArray("Subject: " + QByteArray(60, 'a') + "\r\n " + QByteArray(30, 'b') + "\r\n");
    // 9 + 120 = 129 characters with no blank to fold at, so the line is expected whole.
    QTest::newRow("one long word is not broken")
        << QByteArray("Subject") << QByteArray(120, 'c')
        << QByteArray("Subject: " + QByteArray(120, 'c') + "\r\n");
    // Only the display name becomes a UTF-8 encoded word. The bracketed address stays as written.
    QTest::newRow("non-ASCII name, address kept")
        << QByteArray("To") << QByteArray("Jürgen Groß <j@example.org>")
        << QByteArray("To: =?UTF-8?b?SsO8cmdlbiBHcm/Dnw==?= <j@example.org>\r\n");
    QTest::newRow("non-ASCII subject") << QByteArray("Subject") << QByteArray("café")
                                       << QByteArray("Subject: =?UTF-8?b?Y2Fmw6k=?=\r\n");
    // This raw Latin-1 input gives the very same line as the UTF-8 "café" row above. Bytes that
    // are not valid UTF-8 are taken as Latin-1 and then sent as UTF-8.
    QTest::newRow("latin-1 subject") << QByteArray("Subject") << QByteArray("caf\xe9")
                                     << QByteArray("Subject: =?UTF-8?b?Y2Fmw6k=?=\r\n");
}

void OutgoingMessageTest::headerLine()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, line);
    QCOMPARE(OutgoingMessage::headerLine(name, value), line);
}

void OutgoingMessageTest::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << QByteArray("abc\r\n") << QByteArray("abc\r\n");
    // "=" must itself be escaped as =3D. Each 8-bit byte becomes "=" plus two upper-case hex
    // digits, while the blank inside the line stays literal.
    QTest::newRow("equals and 8-bit")
        << QByteArray("a=b \xc3\xa9\r\n") << QByteArray("a=3Db =C3=A9\r\n");
    // A blank or tab at a line end or at the end of the data is escaped (=20, =09), because
    // trailing whitespace may be stripped in transport.
    QTest::newRow("blank at line end") << QByteArray("end \r\nx\t") << QByteArray("end=20\r\nx=09");
    // A dot opening a line is escaped. A lone "." line would otherwise end an SMTP DATA section.
    QTest::newRow("dot at line start") << QByteArray(".\r\n.x") << QByteArray("=2E\r\n=2Ex");
    // 75 letters plus "=" makes 76 characters, the quoted-printable line limit. The other 25
    // letters follow on the next line.
    QTest::newRow("soft breaks") << QByteArray(100, 'z')
                                 << QByteArray(75, 'z') + "=\r\n" + QByteArray(25, 'z');
}

void OutgoingMessageTest::quotedPrintable()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(OutgoingMessage::quotedPrintable(text), encoded);
}

void OutgoingMessageTest::standardHeadersNotDoubled()
{
    // The caller already gives a Date header. `build` must keep that one, add no second Date, and
    // add exactly one Message-ID.
    const auto message = OutgoingMessage::build({{"From", "me@home.example"},
                                                 {"To", "you@far.example"},
                                                 {"Date", "Mon, 1 Jan 2024 00:00:00 +0000"}},
                                                "x", "me@home.example", true);
    QVERIFY(message.ok());
    QCOMPARE(message->headerBlock().count("Date:"), 1);
    QVERIFY(message->headerBlock().contains("Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n"));
    QCOMPARE(message->headerBlock().count("Message-ID:"), 1);
    // The envelope sender comes from the return-address argument, and the recipient from the To
    // header.
    QCOMPARE(message->envelopeSender(), QByteArray("me@home.example"));
    QCOMPARE(message->recipient(), QByteArray("you@far.example"));
    // The section must end with the blank line after the headers, the body with a CRLF added, and
    // the "." line that ends SMTP DATA.
    QVERIFY(message->dataSection().endsWith("\r\n\r\nx\r\n.\r\n"));

    // An empty return address gives the null sender, never a made-up one.
    const auto anonymous = OutgoingMessage::build({{"To", "you@far.example"}}, "x", "", true);
    QVERIFY(anonymous.ok());
    QCOMPARE(anonymous->envelopeSender(), QByteArray());
    const auto broken =
        OutgoingMessage::build({{"To", "you@far.example"}}, "x", "not an address", true);
    // A return address that yields no mailbox makes the whole build fail. The message is not sent
    // with some other sender.
    QVERIFY(!broken.ok());
}

QTEST_GUILESS_MAIN(OutgoingMessageTest)
#include "tst_outgoingmessage.moc"
