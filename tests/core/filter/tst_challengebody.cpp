/*
 * Pins the text that AutoResponder::BuildChallengeBody builds from the text for unknown senders
 * and a request code. The given text comes first, unchanged, followed by three LF breaks. Then
 * comes a box of instructions between rules of 73 dashes, with the code on a line of its own, a
 * line with the web address, and a closing line of spaces. One test compares every byte, one
 * checks each line's width, and one covers empty text.
 */
#include "core/filter/AutoResponder.h"

#include "Version.h"

#include <QTest>

class ChallengeBodyTest : public QObject
{
    Q_OBJECT

private slots:
    void byteForByte()
    {
        const QByteArray unknown = "Hello,\r\nI do not know you yet.\r\n";
        const QByteArray code = "IAKYITTTQEIYJZGI";
        // The rule is as wide as the box, 73 characters.
        const QByteArray rule(73, '-');
        const QByteArray expected =
            unknown + "\n\n\n" + rule +
            "\n"
            "          TO GET UNRESTRICTED E-MAIL ACCESS TO THIS RECIPIENT:           \n"
            "                                                                         \n"
            " 1. Be sure your \"From\" address is your real, preferred e-mail address \n"
            " 2. Hit \"Reply\".                                                       \n"
            " 3. Change the subject to an explanation of who you are.                 \n"
            " 4. Leave the body of the message as it is, being sure that the Request  \n"
            "    Code below remains in the message.  This will ensure your request is \n"
            "    received.  Anything else in the body will be NOT BE READ.            \n"
            " 5. Send the message.                                                    \n"
            "                                                                         \n"
            " Quorvex Request Code: IAKYITTTQEIYJZGI        \n"
            "\n"
            " If your request is accepted, you will be able to correspond normally   \n"
            " from then on.  This request code will only work once, please follow the \n"
            " instructions carefully!                                                 \n" +
            rule +
            "\n"
            "     Protect YOUR mailbox with Quorvex: " QUORVEX_WEB_ADDRESS "      \n" +
            rule +
            "\n"
            "                               ";
        // Trailing spaces are part of the expected text, so changing any padding fails this
        // comparison.
        QCOMPARE(AutoResponder::BuildChallengeBody(unknown, code), expected);
    }

    // Line indexes after the prefix: 0 is a rule, 1 to 10 are the instructions, 11 holds the code,
    // 12 is empty, 13 to 16 close the box, 17 holds the web address, 18 is a rule, and 19 is the
    // trailing spaces.
    void lineLengths()
    {
        // The block's lines have the widths its layout needs to stay a neat box.
        const QByteArray body = AutoResponder::BuildChallengeBody("U", "ABCDEFGHIJKLMNOP");
        QVERIFY(body.startsWith("U\n\n\n"));
        // mid(4) skips the one-letter text and the three breaks.
        const QList<QByteArray> lines = body.mid(4).split('\n');
        const QList<int> widths{73, 73, 73, 71, 71, 73, 73, 73, 73, 73, 73};
        for (int i = 0; i < widths.size(); ++i)
            QCOMPARE(lines.at(i).size(), widths.at(i));
        // The code line is not padded to the box width. Its width follows from the 16-letter code
        // plus eight trailing spaces.
        QCOMPARE(lines.at(11), QByteArray(" Quorvex Request Code: ABCDEFGHIJKLMNOP        "));
        QCOMPARE(lines.at(12), QByteArray());
        const QList<int> tail{72, 73, 73, 73};
        for (int i = 0; i < tail.size(); ++i)
            QCOMPARE(lines.at(13 + i).size(), tail.at(i));
        // The width of this line depends on the web address, so only its end is checked.
        QVERIFY(lines.at(17).endsWith(QByteArray(QUORVEX_WEB_ADDRESS) + "      "));
        QCOMPARE(lines.at(18).size(), 73);
        QCOMPARE(lines.at(19), QByteArray(31, ' '));
        QCOMPARE(lines.size(), 20);
        // The body ends in spaces, not in a line break.
        QVERIFY(!body.endsWith('\n'));
    }

    void emptyUnknownText()
    {
        // With empty text, the body begins directly with the three breaks and the rule.
        QVERIFY(AutoResponder::BuildChallengeBody({}, "ABCDEFGHIJKLMNOP").startsWith("\n\n\n---"));
    }
};

QTEST_GUILESS_MAIN(ChallengeBodyTest)
#include "tst_challengebody.moc"
