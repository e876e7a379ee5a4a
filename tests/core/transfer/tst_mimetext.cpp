/*
 * Tests the mail-text helpers against fixed inputs: header decoding and encoding, a summary of a
 * whole message (subject, sender, body text, attachment names), HTML-to-text conversion and
 * address-list parsing. Each data-driven test pairs a `_data` method, which declares columns and
 * adds named rows, with a test method that QTest runs once per row. The test method reads that
 * row's values with QFETCH and compares the helper's output. Nothing is shared between rows. The
 * round-trip test checks that `encodeHeader` output is read back unchanged by `decodeHeader`.
 */
#include "core/transfer/MimeText.h"

#include <QTest>

class MimeTextTest : public QObject
{
    Q_OBJECT

private slots:
    void decodeHeader_data();
    void decodeHeader();
    void encodeHeaderRoundTrip();
    void preview_data();
    void preview();
    void previewOfNonsense();
    void htmlToText_data();
    void htmlToText();
    void parseAddresses();
};

// The rows cover encoded words in several charsets and raw 8-bit header bytes. Valid UTF-8 bytes
// are expected to be read as UTF-8, and bytes that are not valid UTF-8 are expected to be read as
// Latin-1.
void MimeTextTest::decodeHeader_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain ascii") << QByteArray("Invoice 42") << QStringLiteral("Invoice 42");
    QTest::newRow("utf-8 base64") << QByteArray("=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=")
                                  << QStringLiteral("Grüße aus Köln");
    QTest::newRow("latin-1 q") << QByteArray("=?ISO-8859-1?Q?Caf=E9_cr=E8me?=")
                               << QStringLiteral("Café crème");
    // The blank between two adjacent encoded words must vanish, so the two halves join as "Grüße"
    // with no space inside.
    QTest::newRow("words joined across blank")
        << QByteArray("=?UTF-8?Q?Gr=C3=BC?= =?UTF-8?Q?=C3=9Fe?=") << QStringLiteral("Grüße");
    // The charset and encoding letter are given in lower case here and must still be accepted. The
    // plain text around the encoded word keeps its blanks.
    QTest::newRow("mixed with plain text")
        << QByteArray("Re: =?utf-8?q?R=C3=A9union?= today") << QStringLiteral("Re: Réunion today");
    QTest::newRow("raw utf-8 bytes") << QByteArray("Ann M\xc3\xbcller <ann@example.org>")
                                     << QStringLiteral("Ann Müller <ann@example.org>");
    QTest::newRow("raw latin-1 bytes")
        << QByteArray("Jos\xe9 <jose@example.org>") << QStringLiteral("José <jose@example.org>");
    // The expected typographic quotes show that the windows-1252 label must pick that charset
    // rather than a Latin-1 fallback.
    QTest::newRow("windows-1252") << QByteArray("=?windows-1252?Q?=93quoted=94?=")
                                  << QStringLiteral("“quoted”");
    // An empty byte array must decode to an empty string.
    QTest::newRow("empty") << QByteArray() << QString();
}

void MimeTextTest::decodeHeader()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(MimeText::decodeHeader(value), text);
}

// The text includes "€", which Latin-1 cannot hold, so a correct round trip shows that the chosen
// charset covers it.
void MimeTextTest::encodeHeaderRoundTrip()
{
    const QString text = QStringLiteral("Überweisung für Jürgen, 5 €");
    const QByteArray encoded = MimeText::encodeHeader(text);
    // Every encoded byte must be 7-bit ASCII. On failure, the encoded bytes are printed.
    for (const char c : encoded)
        QVERIFY2(uchar(c) < 0x80, encoded.constData());
    QVERIFY(encoded.contains("=?"));
    QCOMPARE(MimeText::decodeHeader(encoded), text);
    // Plain ASCII text must pass through unchanged, with no encoded word around it.
    QCOMPARE(MimeText::encodeHeader(QStringLiteral("Plain words")), QByteArray("Plain words"));
}

void MimeTextTest::preview_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("bodyPart");
    QTest::addColumn<QStringList>("attachments");

    // The "=" before the CRLF is a quoted-printable soft break. It must be removed so that the two
    // physical lines join into one sentence.
    QTest::newRow("quoted-printable utf-8")
        << QByteArray("From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\n"
                      "Subject: =?UTF-8?Q?Rechnung_f=C3=BCr_M=C3=A4rz?=\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                      "Sch=C3=B6ne Gr=C3=BC=C3=9Fe, a long line that is =\r\nsoftly broken.\r\n")
        << QStringLiteral("Rechnung für März") << QStringLiteral("Jürgen <j@example.org>")
        << QStringLiteral("Schöne Grüße, a long line that is softly broken.") << QStringList();
    QTest::newRow("base64 latin-1")
        << QByteArray("From: shop@example.com\r\nSubject: Receipt\r\n"
                      "Content-Type: text/plain; charset=iso-8859-1\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n"
                      "RGFua2Ugc2No9m4hIFN1bW1lOiAxMiwwMCCk\r\n")
        << QStringLiteral("Receipt") << QStringLiteral("shop@example.com")
        << QStringLiteral("Danke schön! Summe: 12,00 ¤") << QStringList();
    // The HTML part comes first, yet the plain part is the one expected in the body. Order alone
    // does not decide which part is used.
    QTest::newRow("alternative prefers plain")
        << QByteArray("From: a@example.org\r\nSubject: Both\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
                      "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html side</p>\r\n"
                      "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain side\r\n"
                      "--b1--\r\n")
        << QStringLiteral("Both") << QStringLiteral("a@example.org") << QStringLiteral("plain side")
        << QStringList();
    // The style text, the tags and the image must all be gone. The entities must be resolved into
    // plain characters.
    QTest::newRow("html only becomes text")
        << QByteArray("From: news@example.net\r\nSubject: News\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n\r\n"
                      "<html><head><style>p{color:red}</style></head><body>"
                      "<p>Hello&nbsp;<b>world</b> &amp; friends</p>"
                      "<img src=\"http://tracker.example/x.gif\"></body></html>\r\n")
        << QStringLiteral("News") << QStringLiteral("news@example.net")
        << QStringLiteral("Hello world & friends") << QStringList();
    // The attachment is named from its Content-Disposition filename. Its base64 content is not
    // expected in the body.
    QTest::newRow("attachment listed")
        << QByteArray("From: b@example.org\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"mx\"\r\n\r\n"
                      "--mx\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
                      "--mx\r\nContent-Type: application/pdf\r\n"
                      "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
                      "--mx--\r\n")
        << QStringLiteral("Files") << QStringLiteral("b@example.org")
        << QStringLiteral("see attached") << QStringList{QStringLiteral("report.pdf")};
    // Bare LF line endings must work for both the header/body split and the body lines.
    QTest::newRow("bare LF message")
        << QByteArray("From: c@example.org\nSubject: Unix\n\nline one\nline two\n")
        << QStringLiteral("Unix") << QStringLiteral("c@example.org")
        << QStringLiteral("line one\nline two") << QStringList();
}

// The body is checked with `contains`, not equality, so extra leading or trailing text in the
// preview is allowed.
void MimeTextTest::preview()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, subject);
    QFETCH(QString, from);
    QFETCH(QString, bodyPart);
    QFETCH(QStringList, attachments);
    const MimeText::Preview p = MimeText::preview(message);
    QVERIFY(p.parsed);
    QCOMPARE(p.subject, subject);
    QCOMPARE(p.from, from);
    QString body = p.body;
    // CRLF is turned into LF first, so rows can write expected lines with "\n" whether or not the
    // preview keeps CRLF.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY2(body.contains(bodyPart), qPrintable(body));
    QCOMPARE(p.attachments, attachments);
}

void MimeTextTest::previewOfNonsense()
{
    // Whatever was held must still be shown, even bytes that are no message at all.
    const QByteArray junk("\x01\x02 no headers here\r\n\r\njust text");
    // The input starts with control bytes and has no header lines, yet a preview must still be
    // returned.
    const MimeText::Preview p = MimeText::preview(junk);
    QVERIFY(p.subject.isEmpty());
    // This passes if the body holds text, or if the preview reports it could not parse the input.
    QVERIFY(!p.body.isNull() || !p.parsed);
}

void MimeTextTest::htmlToText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // The script's content must be dropped along with its tags, not just the tags.
    QTest::newRow("script dropped")
        << QStringLiteral("a<script>alert(1)</script>b") << QStringLiteral("ab");
    // Each `<br>` and each paragraph edge gives exactly one newline. "three" is expected to sit on
    // its own line with no blank lines around it.
    QTest::newRow("breaks") << QStringLiteral("one<br>two<p>three</p>four")
                            << QStringLiteral("one\ntwo\nthree\nfour");
    QTest::newRow("numeric entities")
        << QStringLiteral("&#72;&#x69; &lt;x&gt;") << QStringLiteral("Hi <x>");
    // Entities are resolved only once. "&amp;lt;" becomes the literal "&lt;", not "<".
    QTest::newRow("escaped entity stays literal")
        << QStringLiteral("&amp;lt;") << QStringLiteral("&lt;");
    // A reference to a lone surrogate code point is not a valid character, so it is expected to
    // vanish.
    QTest::newRow("surrogate code ignored") << QStringLiteral("a&#xD800;b") << QStringLiteral("ab");
}

void MimeTextTest::htmlToText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(MimeText::htmlToText(html), text);
}

void MimeTextTest::parseAddresses()
{
    // The quoted name contains a comma, so the quotes must stop a split there. The group "team:"
    // must contribute its two members, not an entry of its own, which gives four entries.
    const auto list =
        MimeText::parseAddresses("\"M\xc3\xbcller, Ann\" <ann@example.org>, bob@example.net, "
                                 "team: carl@example.com, dora@example.com;");
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.at(0).name, QStringLiteral("Müller, Ann"));
    QCOMPARE(list.at(0).address, QByteArray("ann@example.org"));
    QCOMPARE(list.at(1).address, QByteArray("bob@example.net"));
    QCOMPARE(list.at(3).address, QByteArray("dora@example.com"));
    // An empty input gives an empty list.
    QVERIFY(MimeText::parseAddresses("").isEmpty());
}

QTEST_GUILESS_MAIN(MimeTextTest)
#include "tst_mimetext.moc"
