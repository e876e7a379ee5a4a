/*
 * Tests how MessageHeader pulls sender text, subject, date and a magic value out of a raw header
 * block. values_data supplies one row per parsing rule and values() runs each row through QFETCH.
 * The rules covered include: Reply-To beats From unless it is blank, names match whole and ignore
 * case, folded lines are joined without line breaks, the first From wins, and the scan stops at
 * the first blank line. Bytes are kept raw. Two more tests cover a header over 2 MiB and
 * line-break stripping in folded values.
 */
#include "core/filter/MessageHeader.h"

#include <QTest>

class MessageHeaderTest : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("sender"); // "<none>" when there is no sender
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("magic");

        // Stands for an absent sender in the single QByteArray column, so a missing sender can be
        // told apart from an empty one.
        const QByteArray none = "<none>";
        QTest::newRow("plain from")
            << QByteArray("From: Ann Smith <ann@example.org>\r\nSubject: Hello\r\nDate: Fri, 11 "
                          "Dec 2026 10:00:00 +0000\r\n\r\n")
            << QByteArray("Ann Smith <ann@example.org>") << QByteArray("Hello")
            << QByteArray("Fri, 11 Dec 2026 10:00:00 +0000") << QByteArray();
        // Reply-To is chosen even though From comes first, so the choice depends on which fields
        // exist, not on their order.
        QTest::newRow("reply-to wins over from")
            << QByteArray("From: a@x.org\r\nReply-To: b@y.org\r\n") << QByteArray("b@y.org")
            << QByteArray() << QByteArray() << QByteArray();
        // Names must match in full, so In-Reply-To, whose name ends in Reply-To, must not be taken
        // as Reply-To.
        QTest::newRow("in-reply-to is not reply-to")
            << QByteArray("In-Reply-To: <123@mail.x.org>\r\nFrom: a@x.org\r\n")
            << QByteArray("a@x.org") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("in-reply-to before reply-to")
            << QByteArray("In-Reply-To: <1@x>\r\nFrom: a@x.org\r\nReply-To: list@x.org\r\n")
            << QByteArray("list@x.org") << QByteArray() << QByteArray() << QByteArray();
        // A Reply-To with no value, or one that is only spaces and tabs, falls back to From.
        QTest::newRow("empty reply-to counts as absent")
            << QByteArray("Reply-To:\r\nFrom: a@x.org\r\n") << QByteArray("a@x.org") << QByteArray()
            << QByteArray() << QByteArray();
        QTest::newRow("blank reply-to counts as absent")
            << QByteArray("Reply-To:   \t\r\nFrom: a@x.org\r\n") << QByteArray("a@x.org")
            << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("lower-case names")
            << QByteArray("from: a@x.org\r\nsubject: hi\r\ndate: today\r\n")
            << QByteArray("a@x.org") << QByteArray("hi") << QByteArray("today") << QByteArray();
        QTest::newRow("upper-case names")
            << QByteArray("FROM: a@x.org\r\nSUBJECT: HI\r\n") << QByteArray("a@x.org")
            << QByteArray("HI") << QByteArray() << QByteArray();
        // The line breaks are dropped but the tab that starts the second continuation stays.
        // Leading blanks are trimmed: the joined " Ann Smith\t<...>" becomes "Ann Smith\t<...>".
        QTest::newRow("folded from")
            << QByteArray("From:\r\n Ann Smith\r\n\t<ann@example.org>\r\nSubject: x\r\n")
            << QByteArray("Ann Smith\t<ann@example.org>") << QByteArray("x") << QByteArray()
            << QByteArray();
        // The h= lists inside the signature values contain names such as From and Subject, but
        // they sit inside folded values and must not be read as header lines.
        QTest::newRow("dkim h= list is not a header")
            << QByteArray("DKIM-Signature: v=1; a=rsa-sha256; d=x.org; s=s1;\r\n"
                          "\th=From:Subject:Date:Reply-To:To; bh=abc=;\r\n"
                          "ARC-Message-Signature: i=1; h=from:reply-to:subject:date;\r\n"
                          "From: real@x.org\r\nSubject: real subject\r\nDate: real date\r\n")
            << QByteArray("real@x.org") << QByteArray("real subject") << QByteArray("real date")
            << QByteArray();
        QTest::newRow("first of two from headers")
            << QByteArray("From: one@x.org\r\nFrom: two@x.org\r\n") << QByteArray("one@x.org")
            << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("no headers")
            << QByteArray() << none << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("no from") << QByteArray("Subject: s\r\nDate: d\r\n") << none
                                 << QByteArray("s") << QByteArray("d") << QByteArray();
        // A From holding only a space yields no sender at all, while an absent subject or date
        // just compares equal to an empty QByteArray.
        QTest::newRow("empty from")
            << QByteArray("From: \r\n") << none << QByteArray() << QByteArray() << QByteArray();
        // A name only counts at the start of a line, so text inside the Subject value is ignored.
        QTest::newRow("sender text in a value is not a header")
            << QByteArray("Subject: From: evil@x.org\r\n") << none << QByteArray("From: evil@x.org")
            << QByteArray() << QByteArray();
        // The blank line ends the header, and anything after it is never parsed.
        QTest::newRow("body after blank line is not examined")
            << QByteArray("Subject: s\r\n\r\nFrom: body@x.org\r\n") << none << QByteArray("s")
            << QByteArray() << QByteArray();
        QTest::newRow("LF only") << QByteArray("From: a@x.org\nX-Quorvex-Magic: MAGIC\n")
                                 << QByteArray("a@x.org") << QByteArray() << QByteArray()
                                 << QByteArray("MAGIC");
        // A bare CR on its own ends a line, just as CRLF and LF do.
        QTest::newRow("lone CR ends a line")
            << QByteArray("From: a@x.org\rSubject: s\r") << QByteArray("a@x.org") << QByteArray("s")
            << QByteArray() << QByteArray();
        QTest::newRow("magic lower-case name")
            << QByteArray("x-quorvex-magic: ABC\r\nFrom: a@x\r\n") << QByteArray("a@x")
            << QByteArray() << QByteArray() << QByteArray("ABC");
        QTest::newRow("no blank after colon")
            << QByteArray("From:a@x.org\r\nSubject:s\r\n") << QByteArray("a@x.org")
            << QByteArray("s") << QByteArray() << QByteArray();
        // The mbox separator has no colon after From, so it must not be read as the From field.
        QTest::newRow("mbox From_ line is skipped")
            << QByteArray("From a@x.org Fri Dec 11 10:00:00 2026\r\nFrom: b@y.org\r\n")
            << QByteArray("b@y.org") << QByteArray() << QByteArray() << QByteArray();
        // Encoded words and UTF-8 bytes come back undecoded.
        QTest::newRow("encoded and 8-bit kept raw")
            << QByteArray("From: =?UTF-8?B?w6lsaWU=?= <e@x.org>\r\nSubject: caf\xc3\xa9\r\n")
            << QByteArray("=?UTF-8?B?w6lsaWU=?= <e@x.org>") << QByteArray("caf\xc3\xa9")
            << QByteArray() << QByteArray();
        // QByteArrayLiteral keeps the embedded NUL, whereas QByteArray built from a const char*
        // would stop at it. The expected value shows that the parser keeps bytes past a NUL.
        QTest::newRow("NUL bytes inside values")
            << QByteArrayLiteral("From: a\0b@x.org\r\nSubject: s\r\n")
            << QByteArrayLiteral("a\0b@x.org") << QByteArray("s") << QByteArray() << QByteArray();
        // A continuation line with no header before it has nothing to attach to and is dropped.
        QTest::newRow("continuation before any header ignored")
            << QByteArray(" stray\r\nFrom: a@x\r\n") << QByteArray("a@x") << QByteArray()
            << QByteArray() << QByteArray();
    }

    void values()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, sender);
        QFETCH(QByteArray, subject);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, magic);

        const MessageHeader h(header);
        // senderText returns an optional, and value_or maps the absent case onto the sentinel used
        // in the data rows.
        QCOMPARE(h.senderText().value_or("<none>"), sender);
        QCOMPARE(h.subject(), subject);
        QCOMPARE(h.date(), date);
        QCOMPARE(h.magic(), magic);
    }

    void hugeHeaderIsExaminedWhole()
    {
        QByteArray header;
        // Appends Received lines until the block reaches 2 MiB and puts From last, so any size cap
        // on the scan would make this comparison fail.
        for (int i = 0; header.size() < 2 * 1024 * 1024; ++i)
            header += "Received: from relay" + QByteArray::number(i) + ".example.org by mx\r\n";
        header += "From: late@x.org\r\n";
        const MessageHeader h(header);
        QCOMPARE(h.senderText().value_or(""), QByteArray("late@x.org"));
    }

    void valuesNeverHoldLineBreaks()
    {
        // Folds with both CRLF and a bare LF, and expects every line break gone while the
        // whitespace that starts each continuation is kept.
        const MessageHeader h("From: a@x.org\r\n  (comment)\n\tmore\r\n");
        const QByteArray sender = h.senderText().value_or("");
        QVERIFY(!sender.contains('\r'));
        QVERIFY(!sender.contains('\n'));
        QCOMPARE(sender, QByteArray("a@x.org  (comment)\tmore"));
    }
};

QTEST_GUILESS_MAIN(MessageHeaderTest)
#include "tst_messageheader.moc"
