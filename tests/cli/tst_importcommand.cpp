/*
 * Tests ImportCommand in process: each case makes a fresh TempDataRoot, calls run() with standard
 * output and error captured into strings, and then compares the exit code, the text and the
 * resulting goodaddr.dat. Input files come from fixture(). The exit codes checked are 0 for
 * success, 1 when an input cannot be read and 2 for wrong arguments. In the cases shown, the
 * accepted-address file is never written on a dry run or on a usage error.
 */
#include "TempDataRoot.h"
#include "cli/CtlContext.h"
#include "cli/ImportCommand.h"

#include <QCoroTask>
#include <QTest>

class ImportCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void importsNewAddressesOnce();
    void unreadableInputIsNamed();
    void dryRunChangesNothing();
    void progressLineOnTerminal();
    void wrongArguments_data();
    void wrongArguments();

private:
    // Uses the source tree named by QUORVEX_SOURCE_DIR when that variable is set; otherwise
    // QFINDTESTDATA searches for the file relative to the test.
    static QString fixture(const QString& name)
    {
        const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
        if (!source.isEmpty())
            return source + "/tests/fixtures/import/" + name;
        return QFINDTESTDATA("fixtures/import/" + name);
    }
    struct Outcome
    {
        int code;
        QString out;
        QString err;
    };
    // QCoro::waitFor blocks until the command's coroutine finishes. The terminal flag turns the
    // progress line on, as a terminal on standard error would.
    static Outcome run(const TempDataRoot& root, const QStringList& args, bool terminal = false)
    {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        CtlContext context(outStream, errStream, root.path(), root.settingsFile());
        ImportCommand command;
        command.setProgressLine(terminal);
        const int code = QCoro::waitFor(command.run(context, args));
        return {code, out, err};
    }
};

// The fixtures give 5 addresses in all: 4 from google.csv and 1 from single.eml. Two of them are
// already known, one through goodaddr.dat and one through the work.example domain in baddom.dat,
// so 3 are added.
void ImportCommandTest::importsNewAddressesOnce()
{
    TempDataRoot root;
    root.write("goodaddr.dat", "hana@ito.example\r\n");
    root.write("baddom.dat", "work.example\r\n");
    const Outcome first = run(root, {fixture("google.csv"), fixture("single.eml")});
    QCOMPARE(first.code, 0);
    QCOMPARE(first.err, QString());
    QCOMPARE(first.out, QString("Added 3 of 5 addresses found to the accepted addresses (2 "
                                "already on a list).\n"));
    // The address that was already there stays first, and the new ones follow in CRLF lines.
    const QByteArray expected = "hana@ito.example\r\ngus@hall.example\r\nhana.ito@corp.example\r\n"
                                "sam@single.example\r\n";
    QCOMPARE(root.read("goodaddr.dat"), expected);

    // The inputs are swapped so that the second run cannot pass merely by repeating the same
    // order. All 5 addresses are now on a list, so the file must stay byte for byte the same.
    const Outcome again = run(root, {fixture("single.eml"), fixture("google.csv")});
    QCOMPARE(again.code, 0);
    QCOMPARE(again.out, QString("Added 0 of 5 addresses found to the accepted addresses (5 "
                                "already on a list).\n"));
    QCOMPARE(root.read("goodaddr.dat"), expected);
}

void ImportCommandTest::unreadableInputIsNamed()
{
    TempDataRoot root;
    const QString bad = fixture("bad/unclosed-quote.csv");
    const Outcome outcome = run(root, {bad, fixture("single.eml")});
    QCOMPARE(outcome.code, 1);
    // The message quotes the path and gives the record's line number.
    QCOMPARE(outcome.err, '"' + bad +
                              "\", line 3: the quoted field that begins in this record "
                              "is never closed\n");
    // The unreadable CSV does not stop the other input: single.eml is still imported, even though
    // the exit code is 1.
    QCOMPARE(root.read("goodaddr.dat"), QByteArray("sam@single.example\r\n"));
}

void ImportCommandTest::dryRunChangesNothing()
{
    TempDataRoot root;
    // The leading empty line in gooddom.dat must not stop hall.example from matching.
    root.write("gooddom.dat", "\r\nhall.example\r\n");
    const Outcome outcome = run(root, {"--dry-run", fixture("google.csv")});
    QCOMPARE(outcome.code, 0);
    // Of the 4 addresses in google.csv, the one on an accepted domain is listed as known and is
    // not counted among the 3 that would be added.
    QCOMPARE(outcome.out, QString("known gus@hall.example  (Gus Hall)  on accepted domains\n"
                                  "new   gus.hall@work.example  (Gus Hall)\n"
                                  "new   hana@ito.example  (Hana Ito)\n"
                                  "new   hana.ito@corp.example  (Hana Ito)\n"
                                  "4 addresses found, 3 would be added to the accepted "
                                  "addresses.\n"));
    QCOMPARE(root.read("goodaddr.dat"), QByteArray());
}

void ImportCommandTest::progressLineOnTerminal()
{
    TempDataRoot root;
    const Outcome outcome = run(root, {fixture("sent.mbox")}, true);
    QCOMPARE(outcome.code, 0);
    // The prefix is a carriage return followed by the ANSI erase-to-end-of-line sequence, so each
    // update overwrites the one before it.
    QVERIFY2(outcome.err.startsWith("\r\033[KReading sent.mbox: "), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains("Reading sent.mbox: 100%"));
    QVERIFY(outcome.err.endsWith("\r\033[K")); // the line is cleared for the summary
}

void ImportCommandTest::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("only dry run") << QStringList{"--dry-run"};
    // An unknown option must fail with a usage error whether or not the named file exists.
    QTest::newRow("unknown option") << QStringList{"--force", "a.vcf"};
}

void ImportCommandTest::wrongArguments()
{
    QFETCH(QStringList, args);
    TempDataRoot root;
    const Outcome outcome = run(root, args);
    QCOMPARE(outcome.code, 2);
    QVERIFY(outcome.err.startsWith("usage: quorvexctl import"));
    // None of the argument errors may create the accepted-address file.
    QCOMPARE(root.read("goodaddr.dat"), QByteArray());
}

QTEST_GUILESS_MAIN(ImportCommandTest)
#include "tst_importcommand.moc"
