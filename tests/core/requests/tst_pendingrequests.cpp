/*
 * Tests PendingRequests, a list of requests that each hold sender, subject and date bytes, both as
 * a file and as a three-column read-only table. The file stores three lines per request. Reading
 * accepts LF, CR or CRLF line ends and a missing final line end, pads a short last group with
 * empty fields, and keeps NUL and 8-bit bytes. Saving always writes CRLF. Added fields have NUL,
 * CR and LF turned into spaces, so each field stays on one line. Sender lookup is exact, and
 * countChanged fires once for each change.
 */
#include "core/requests/PendingRequests.h"

#include "TempDataRoot.h"

#include <QSignalSpy>
#include <QTest>

using Requests = QList<PendingRequest>;
// Lets PendingRequest serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(PendingRequest)

class PendingRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Requests>("expected");
        QTest::addColumn<QByteArray>("savedAgain");

        // An empty file loads as no requests and saves back as an empty file.
        QTest::newRow("empty file") << QByteArray() << Requests{} << QByteArray();
        QTest::newRow("two requests")
            << QByteArray("Ann <a@x.org>\r\nHi\r\nMon\r\nb@y.org\r\nQuestion\r\nTue\r\n")
            << Requests{{"Ann <a@x.org>", "Hi", "Mon"}, {"b@y.org", "Question", "Tue"}}
            << QByteArray("Ann <a@x.org>\r\nHi\r\nMon\r\nb@y.org\r\nQuestion\r\nTue\r\n");
        QTest::newRow("last line without ending")
            << QByteArray("a@x\r\ns\r\nd") << Requests{{"a@x", "s", "d"}}
            << QByteArray("a@x\r\ns\r\nd\r\n");
        // LF, a bare CR and LF each end a line, giving three fields; saving rewrites them as CRLF.
        QTest::newRow("LF and CR line ends")
            << QByteArray("a@x\ns\rd\n") << Requests{{"a@x", "s", "d"}}
            << QByteArray("a@x\r\ns\r\nd\r\n");
        QTest::newRow("empty subject and date")
            << QByteArray("a@x\r\n\r\n\r\n") << Requests{{"a@x", "", ""}}
            << QByteArray("a@x\r\n\r\n\r\n");
        // The fourth line opens a second request with empty subject and date; saving writes those
        // empty lines, adding two CRLFs.
        QTest::newRow("four lines: short last group")
            << QByteArray("a@x\r\ns\r\nd\r\nb@y\r\n")
            << Requests{{"a@x", "s", "d"}, {"b@y", "", ""}}
            << QByteArray("a@x\r\ns\r\nd\r\nb@y\r\n\r\n\r\n");
        QTest::newRow("five lines: short last group")
            << QByteArray("a@x\r\ns\r\nd\r\nb@y\r\nt")
            << Requests{{"a@x", "s", "d"}, {"b@y", "t", ""}}
            << QByteArray("a@x\r\ns\r\nd\r\nb@y\r\nt\r\n\r\n");
        // Nothing after a NUL is lost: the byte stays in its field.
        QTest::newRow("NUL byte kept with all after it")
            << QByteArrayLiteral("a@x\r\ns\r\nd\r\n\0b@y\r\nt\r\nu\r\n")
            << Requests{{"a@x", "s", "d"}, {QByteArrayLiteral("\0b@y"), "t", "u"}}
            << QByteArrayLiteral("a@x\r\ns\r\nd\r\n\0b@y\r\nt\r\nu\r\n");
        // 8-bit bytes pass through unchanged in both directions; no text decoding happens in the
        // file.
        QTest::newRow("8-bit bytes kept") << QByteArray("\xe9lise <e@x>\r\ncaf\xe9\r\nd\r\n")
                                          << Requests{{"\xe9lise <e@x>", "caf\xe9", "d"}}
                                          << QByteArray("\xe9lise <e@x>\r\ncaf\xe9\r\nd\r\n");
    }

    // Each file is loaded, saved back, compared with savedAgain, then loaded again, so the round
    // trip must reproduce the same requests.
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(Requests, expected);
        QFETCH(QByteArray, savedAgain);

        TempDataRoot root;
        root.write("requests.dat", file);
        PendingRequests requests;
        QVERIFY(requests.load(root.file("requests.dat")));
        QCOMPARE(requests.requests(), expected);
        QCOMPARE(requests.rowCount(), expected.size());
        QCOMPARE(requests.PendingRequestCount(), expected.size());

        QVERIFY(requests.save(root.file("requests.dat")));
        QCOMPARE(root.read("requests.dat"), savedAgain);
        PendingRequests again;
        QVERIFY(again.load(root.file("requests.dat")));
        QCOMPARE(again.requests(), expected);
    }

    // Each NUL, CR or LF becomes one space: "a\r\nb" becomes "a  b", and the NUL and LF in the
    // sender give "S  <s@x> more".
    void headerFieldsStayOneLine_data()
    {
        // What a stranger's header can put into a field; every request after it must survive.
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<PendingRequest>("kept");
        QTest::newRow("NUL in the subject")
            << QByteArray("s@x") << QByteArrayLiteral("code\0rest") << QByteArray("Mon")
            << PendingRequest{"s@x", "code rest", "Mon"};
        QTest::newRow("CR LF in the subject")
            << QByteArray("s@x") << QByteArray("a\r\nb") << QByteArray("Mon")
            << PendingRequest{"s@x", "a  b", "Mon"};
        QTest::newRow("bare CR in the date")
            << QByteArray("s@x") << QByteArray("hi") << QByteArray("Mon\r1")
            << PendingRequest{"s@x", "hi", "Mon 1"};
        QTest::newRow("LF and NUL in the sender")
            << QByteArrayLiteral("S\0 <s@x>\nmore") << QByteArray("hi") << QByteArray("Mon")
            << PendingRequest{"S  <s@x> more", "hi", "Mon"};
    }

    // The odd request sits between two clean ones. The saved file must hold exactly 9 CRLFs (3
    // requests × 3 lines), showing that no field added a line, and reloading must give back all
    // three requests.
    void headerFieldsStayOneLine()
    {
        QFETCH(QByteArray, sender);
        QFETCH(QByteArray, subject);
        QFETCH(QByteArray, date);
        QFETCH(PendingRequest, kept);
        TempDataRoot root;
        PendingRequests requests;
        requests.AddPendingRequest("first@x", "one", "Sun");
        requests.AddPendingRequest(sender, subject, date);
        requests.AddPendingRequest("last@x", "three", "Tue");
        QCOMPARE(requests.at(1), kept);
        // The stranger is still found by the sender text the message gave.
        QCOMPARE(requests.FindPendingRequest(sender), 1);
        QVERIFY(requests.save(root.file("requests.dat")));
        QCOMPARE(root.read("requests.dat").count("\r\n"), 9);
        PendingRequests again;
        QVERIFY(again.load(root.file("requests.dat")));
        QCOMPARE(again.requests(), requests.requests());
    }

    void missingFileIsReported()
    {
        TempDataRoot root;
        // Must succeed, so the temporary root starts with a requests.dat.
        QVERIFY(QFile::remove(root.file("requests.dat")));
        PendingRequests requests;
        const auto loaded = requests.load(root.file("requests.dat"));
        QVERIFY(!loaded);
        QVERIFY(loaded.errorText().contains("requests.dat"));
    }

    // Lookup returns the first row whose sender matches byte for byte, so the duplicate Ann gives
    // 0. Case, a bare address, another name, a trailing space and empty text all miss.
    void findIsExact()
    {
        PendingRequests requests;
        requests.AddPendingRequest("Ann <a@x.org>", "s", "d");
        requests.AddPendingRequest("b@y.org", "t", "e");
        requests.AddPendingRequest("Ann <a@x.org>", "again", "f");

        QCOMPARE(requests.FindPendingRequest("Ann <a@x.org>"), 0);
        QCOMPARE(requests.FindPendingRequest("b@y.org"), 1);
        QCOMPARE(requests.FindPendingRequest("B@y.org"), -1);
        QCOMPARE(requests.FindPendingRequest("a@x.org"), -1);
        QCOMPARE(requests.FindPendingRequest("Annie <a@x.org>"), -1);
        QCOMPARE(requests.FindPendingRequest("b@y.org "), -1);
        QCOMPARE(requests.FindPendingRequest(""), -1);
    }

    void emptySenderInFileMatchesNothing()
    {
        PendingRequests requests;
        requests.setRequests({{"", "s", "d"}});
        // Even a stored empty sender is not found by an empty search.
        QCOMPARE(requests.FindPendingRequest(""), -1);
    }

    void countFollowsChangesAtOnce()
    {
        PendingRequests requests;
        // Expects 5 signals: three adds, one removeAt, and one for the whole removeRowsAt.
        QSignalSpy counts(&requests, &PendingRequests::countChanged);
        requests.AddPendingRequest("a@x", "s", "d");
        requests.AddPendingRequest("b@x", "s", "d");
        requests.AddPendingRequest("c@x", "s", "d");
        QCOMPARE(requests.PendingRequestCount(), 3);
        requests.removeAt(1);
        QCOMPARE(requests.PendingRequestCount(), 2);
        // Removing row 1 (b@x) moves c@x up into row 1.
        QCOMPARE(requests.at(1).sender, QByteArray("c@x"));
        // The repeated 1 still removes only the two remaining rows, with one signal.
        requests.removeRowsAt({1, 0, 1});
        QCOMPARE(requests.PendingRequestCount(), 0);
        requests.removeAt(0); // nothing left: no change, no signal
        QCOMPARE(counts.size(), 5);
        QCOMPARE(counts.last().at(0).toInt(), 0);
    }

    void tableShowsThreeColumns()
    {
        PendingRequests requests;
        // The bytes are UTF-8, and the table shows them decoded.
        requests.AddPendingRequest("\xc3\x89lise <e@x.org>", "Caf\xc3\xa9", "Fri, 11 Dec 2026");
        QCOMPARE(requests.columnCount(), 3);
        QCOMPARE(requests.headerData(0, Qt::Horizontal).toString(), QString("From:"));
        QCOMPARE(requests.headerData(1, Qt::Horizontal).toString(), QString("Message:"));
        QCOMPARE(requests.headerData(2, Qt::Horizontal).toString(), QString("Date:"));
        QCOMPARE(requests.data(requests.index(0, 0)).toString(),
                 QString::fromUtf8("\xc3\x89lise <e@x.org>"));
        QCOMPARE(requests.data(requests.index(0, 1)).toString(), QString::fromUtf8("Caf\xc3\xa9"));
        QCOMPARE(requests.data(requests.index(0, 2)).toString(), QString("Fri, 11 Dec 2026"));
        // Cells are read-only.
        QVERIFY(!(requests.flags(requests.index(0, 0)) & Qt::ItemIsEditable));
    }
};

QTEST_GUILESS_MAIN(PendingRequestsTest)
#include "tst_pendingrequests.moc"
