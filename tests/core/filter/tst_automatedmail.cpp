/*
 * Checks AutomatedMail::reason, which reads a message header and returns a short reason when the
 * mail looks machine-sent, or an empty array when it looks like mail from a person. Each row
 * passes raw header text through MessageHeader and compares the reason byte for byte. The rows
 * therefore fix both the exact wording of every reason and which sign wins when several are
 * present.
 */
#include "core/filter/AutomatedMail.h"
#include "core/filter/MessageHeader.h"

#include <QTest>

class AutomatedMailTest : public QObject
{
    Q_OBJECT

private slots:
    void reason_data();
    void reason();
};

void AutomatedMailTest::reason_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("person") << QByteArray("From: Ann <ann@example.org>\r\nSubject: hi\r\n")
                            << QByteArray();
    QTest::newRow("list post")
        << QByteArray(
               "From: Dev List <dev@lists.example.org>\r\nList-Id: <dev.lists.example.org>\r\n")
        << QByteArray("List-Id header");
    // The field name matches in any letter case.
    QTest::newRow("unsubscribe only")
        << QByteArray("From: shop@example.com\r\nlist-unsubscribe: <mailto:u@example.com>\r\n")
        << QByteArray("List-Unsubscribe header");
    // The Precedence value matches in any case and is reported in lower case, so "Bulk" becomes
    // "bulk".
    QTest::newRow("receipt bulk")
        << QByteArray("From: Shop <noreply@shop.example>\r\nPrecedence: Bulk\r\n")
        << QByteArray("Precedence: bulk");
    // Precedence counts only for certain values. first-class leaves the mail with a person.
    QTest::newRow("precedence first-class is a person")
        << QByteArray("From: a@b.example\r\nPrecedence: first-class\r\n") << QByteArray();
    // This row carries three signs: an empty Return-Path, a MAILER-DAEMON sender and a
    // multipart/report type. The expected reason is the empty return path, so that check comes
    // first.
    QTest::newRow("dsn") << QByteArray(
                                "Return-Path: <>\r\nFrom: MAILER-DAEMON@mx.example\r\n"
                                "Content-Type: multipart/report; report-type=delivery-status;\r\n"
                                "\tboundary=\"x\"\r\n")
                         << QByteArray("empty return path");
    // The mail-system local part matches in any letter case.
    QTest::newRow("mailer-daemon any case")
        << QByteArray("From: Mail Delivery System <Mailer-Daemon@mx.example>\r\n")
        << QByteArray("sent by a mail system");
    QTest::newRow("postmaster") << QByteArray("From: postmaster@example.net\r\n")
                                << QByteArray("sent by a mail system");
    // The content type matches in any case, whatever the report-type parameter says.
    QTest::newRow("report without other signs")
        << QByteArray("From: x@y.example\r\nContent-Type: Multipart/Report; report-type=x\r\n")
        << QByteArray("delivery report");
    QTest::newRow("out of office")
        << QByteArray("From: Bob <bob@example.org>\r\nAuto-Submitted: auto-replied\r\n")
        << QByteArray("Auto-Submitted: auto-replied");
    // The value "No" in any case means the mail is not automated.
    QTest::newRow("auto-submitted no")
        << QByteArray("From: bob@example.org\r\nAuto-Submitted: No\r\n") << QByteArray();
    // The reason repeats the full Auto-Submitted value, comment included. A code header next to it
    // does not change the answer.
    QTest::newRow("our own challenge bounced back by a responder")
        << QByteArray("From: Ann <ann@example.org>\r\nAuto-Submitted: auto-replied (vacation)\r\n"
                      "X-Quorvex: ABCDEFGHIJKLMNOP\r\n")
        << QByteArray("Auto-Submitted: auto-replied (vacation)");
    // A Return-Path that names a real address is no sign of automation.
    QTest::newRow("return path of a person") << QByteArray("Return-Path: <ann@example.org>\r\n"
                                                           "From: ann@example.org\r\n")
                                             << QByteArray();
}

void AutomatedMailTest::reason()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, reason);
    QCOMPARE(AutomatedMail::reason(MessageHeader(header)), reason);
}

QTEST_GUILESS_MAIN(AutomatedMailTest)
#include "tst_automatedmail.moc"
