/*
 * Tests CodeBook, which keeps request codes in reqcodes.dat and return codes in retcodes.dat under
 * a data root. It issues new codes from CodeGenerator, retires codes by index, and finds which
 * stored code appears in a message's lines. Each test gets a fresh TempDataRoot, points a book at
 * it with setDataRoot, and loads a list before using it. Issuing and retiring write the file at
 * once, and the tests expect the list in memory to change only when that write succeeds. FindCode
 * is checked against naiveFind. Lines that are not codes stay in the file and are reported once
 * when it is loaded.
 */
#include "core/filter/CodeBook.h"
#include "core/filter/CodeGenerator.h"

#include "TempDataRoot.h"
#include "core/data/LoadNotes.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The search the way a person would do it by hand: every code (a line of exactly 16 capitals;
// anything else is no code) in list order against every line; the first code found anywhere
// wins.
std::optional<int> naiveFind(const QList<QByteArray>& codes, const QList<QByteArray>& lines)
{
    // The pattern is anchored at both ends. fromLatin1 maps each byte to one character, so a NUL
    // or an 8-bit byte can never satisfy [A-Z].
    static const QRegularExpression form(QStringLiteral("^[A-Z]{16}$"));
    // Codes form the outer loop and lines the inner one, so the lowest matching list index wins
    // whatever the order of the text. For example, codes {a, b, c} against the lines {"c b",
    // "later a"} give 0.
    for (int i = 0; i < codes.size(); ++i) {
        if (!form.match(QString::fromLatin1(codes.at(i))).hasMatch())
            continue;
        for (const QByteArray& line : lines)
            if (line.contains(codes.at(i)))
                return i;
    }
    return std::nullopt;
}

} // namespace

class CodeBookTest : public QObject
{
    Q_OBJECT

private slots:
    // With seed 1 the generator's sequence is fixed. Request and return codes draw from that one
    // sequence in the order they are issued, and each issued code reaches its file at once,
    // followed by CRLF.
    void issuesTheGeneratorSequenceAndWritesAtOnce()
    {
        TempDataRoot root;
        CodeBook book;
        book.setDataRoot(root.root());
        // TempDataRoot supplies both files, empty here, so loading succeeds. missingFileIsReported
        // removes one of them to see the failure.
        QVERIFY(book.LoadRequestCodes());
        QVERIFY(book.LoadReturnCodes());
        CodeGenerator::instance().seed(1);

        const auto request = book.IssueRequestCode();
        QVERIFY(request);
        QCOMPARE(*request, QByteArray("IAKYITTTQEIYJZGI"));
        QCOMPARE(root.read("reqcodes.dat"), QByteArray("IAKYITTTQEIYJZGI\r\n"));
        QCOMPARE(root.read("retcodes.dat"), QByteArray());

        const auto ret = book.IssueReturnCode();
        QVERIFY(ret);
        QCOMPARE(*ret, QByteArray("ETZJBHOXOBOZLEXV"));
        QCOMPARE(root.read("retcodes.dat"), QByteArray("ETZJBHOXOBOZLEXV\r\n"));

        const auto second = book.IssueRequestCode();
        QVERIFY(second);
        QCOMPARE(root.read("reqcodes.dat"), "IAKYITTTQEIYJZGI\r\n" + *second + "\r\n");
        QCOMPARE(book.RequestCodes(), (QList<QByteArray>{"IAKYITTTQEIYJZGI", *second}));
    }

    void retireWritesThenReloads()
    {
        TempDataRoot root;
        // Loading accepts CRLF, a bare LF, and a last line without a break. The rewrite ends every
        // line with CRLF.
        root.write("reqcodes.dat", "AAAAAAAAAAAAAAAA\r\nBBBBBBBBBBBBBBBB\nCCCCCCCCCCCCCCCC");
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadRequestCodes());
        QCOMPARE(book.RequestCodes().size(), 3);

        // Retiring index 1 shifts the later codes down, so C moves from index 2 to index 1.
        QVERIFY(book.RetireRequestCode(1));
        QCOMPARE(root.read("reqcodes.dat"), QByteArray("AAAAAAAAAAAAAAAA\r\nCCCCCCCCCCCCCCCC\r\n"));
        QCOMPARE(book.RequestCodes(), (QList<QByteArray>{"AAAAAAAAAAAAAAAA", "CCCCCCCCCCCCCCCC"}));

        QVERIFY(book.RetireRequestCode(1));
        QVERIFY(book.RetireRequestCode(0));
        // Retiring the last code leaves an empty file, not a lone line break.
        QCOMPARE(root.read("reqcodes.dat"), QByteArray());
        QVERIFY(book.RequestCodes().isEmpty());

        // An index past the end fails and writes nothing.
        QVERIFY(!book.RetireRequestCode(0));
    }

    void findCode_data()
    {
        QTest::addColumn<QList<QByteArray>>("codes");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("expected"); // -1: none

        const QByteArray a = "AAAABBBBCCCCDDDD";
        const QByteArray b = "QWERTYUIOPASDFGH";
        const QByteArray c = "ZZZZYYYYXXXXWWWW";
        QTest::newRow("no codes") << QList<QByteArray>{} << QList<QByteArray>{a} << -1;
        QTest::newRow("no lines") << QList<QByteArray>{a} << QList<QByteArray>{} << -1;
        QTest::newRow("alone on a line")
            << QList<QByteArray>{b, a} << QList<QByteArray>{"x", a} << 1;
        QTest::newRow("inside a sentence")
            << QList<QByteArray>{a, b}
            << QList<QByteArray>{" Quorvex Request Code: " + b + "        "} << 1;
        QTest::newRow("list order beats text order")
            << QList<QByteArray>{a, b, c} << QList<QByteArray>{c + " " + b, "later " + a} << 0;
        // A code is found inside a longer run of capitals. The match is a substring match, not a
        // whole word.
        QTest::newRow("inside a longer run of capitals")
            << QList<QByteArray>{a} << QList<QByteArray>{"XYZ" + a + "QQ"} << 0;
        // The line holds the first half of a, then b, then the start of c. The b window is found
        // even though capitals run on around it.
        QTest::newRow("overlapping windows")
            << QList<QByteArray>{b, c} << QList<QByteArray>{a.left(8) + b + c.left(3)} << 0;
        QTest::newRow("lower case is not a code")
            << QList<QByteArray>{a} << QList<QByteArray>{a.toLower()} << -1;
        QTest::newRow("broken across lines")
            << QList<QByteArray>{a} << QList<QByteArray>{a.left(8), a.mid(8)} << -1;
        QTest::newRow("one letter short")
            << QList<QByteArray>{a} << QList<QByteArray>{a.left(15)} << -1;
        // With a duplicated code, the lowest index is returned.
        QTest::newRow("duplicate codes give the first copy")
            << QList<QByteArray>{b, a, a} << QList<QByteArray>{a} << 1;
        QTest::newRow("empty code matches nothing")
            << QList<QByteArray>{"", a} << QList<QByteArray>{"hello", ""} << -1;
        QTest::newRow("empty code skipped, later code found")
            << QList<QByteArray>{"", a} << QList<QByteArray>{"hello " + a} << 1;
        // A line that is not 16 capitals is kept in the file but is no code: a one-letter line
        // would turn almost any message into a request.
        QTest::newRow("one-letter line is no code")
            << QList<QByteArray>{"A"} << QList<QByteArray>{"A spam message", "A"} << -1;
        QTest::newRow("hand-edited short line is no code")
            << QList<QByteArray>{a, "SHORT"} << QList<QByteArray>{"a SHORT line"} << -1;
        // "odd code" at index 0 is not 16 capitals, so the real code at index 1 wins, although
        // both appear in the line.
        QTest::newRow("an odd line never wins by list order")
            << QList<QByteArray>{"odd code", a} << QList<QByteArray>{a + " odd code"} << 1;
        // Seventeen capitals in the list are no code, even though the exact same bytes appear in
        // the line.
        QTest::newRow("seventeen capitals are no code of their own")
            << QList<QByteArray>{a + "Q"} << QList<QByteArray>{a + "Q"} << -1;
        QTest::newRow("a NUL in a line makes it no code")
            << QList<QByteArray>{QByteArray("AAAABBBB\0CCCDDDD", 16)}
            << QList<QByteArray>{QByteArray("AAAABBBB\0CCCDDDD", 16)} << -1;
        QTest::newRow("regular code wins over later odd code")
            << QList<QByteArray>{b, "x"} << QList<QByteArray>{"x " + b} << 0;
        QTest::newRow("lower-case line from a file is no code")
            << QList<QByteArray>{"abcdefghijklmnop"} << QList<QByteArray>{"abcdefghijklmnop"} << -1;
        // '@' and '[' are the bytes just before A and just after Z. The third line puts an 8-bit
        // byte inside the code.
        QTest::newRow("the bytes next to A and Z break a code")
            << QList<QByteArray>{a}
            << QList<QByteArray>{"@" + a.mid(1), a.left(15) + "[", a.left(7) + "\xc1" + a.mid(8)}
            << -1;
        QTest::newRow("at the very end of a long line")
            << QList<QByteArray>{a} << QList<QByteArray>{QByteArray(100, 'x') + a} << 0;
        // The code is found even when 15 capitals of the same run precede it.
        QTest::newRow("after fifteen capitals in the same run")
            << QList<QByteArray>{a} << QList<QByteArray>{"QWERTYUIOPASDFG" + a} << 0;
        QTest::newRow("NUL and 8-bit bytes around it")
            << QList<QByteArray>{a} << QList<QByteArray>{QByteArray("\0\xff", 2) + a + "\xe9"} << 0;
    }

    // Writes the codes into the file with CRLF after each one. It then checks that loading returns
    // them unchanged, including empty and odd lines, and that the book and naiveFind both give the
    // expected index.
    void findCode()
    {
        QFETCH(QList<QByteArray>, codes);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, expected);

        TempDataRoot root;
        QByteArray file;
        for (const QByteArray& code : codes)
            file += code + "\r\n";
        root.write("retcodes.dat", file);
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadReturnCodes());
        QCOMPARE(book.ReturnCodes(), codes);

        const auto found = book.FindCode(CodeBook::Kind::Return, lines);
        QCOMPARE(found.value_or(-1), expected);
        QCOMPARE(naiveFind(codes, lines).value_or(-1), expected);
        // The other list is not consulted.
        QVERIFY(!book.FindCode(CodeBook::Kind::Request, lines));
    }

    // Codes over just A and B make hits likely among 300 random codes. "AB" and "" go at indexes
    // 300 and 301 and must never be chosen. The fixed seed makes a failing round repeatable.
    void agreesWithTheOrderedScan()
    {
        // Random codes over a small alphabet so that messages hit several of them.
        QRandomGenerator random(20261212);
        const auto code = [&random] {
            QByteArray c(16, 'A');
            for (char& ch : c)
                ch = static_cast<char>('A' + random.bounded(2));
            return c;
        };
        TempDataRoot root;
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadRequestCodes());
        QList<QByteArray> codes;
        for (int i = 0; i < 300; ++i)
            codes << code();
        codes << "AB"
              << "";
        QByteArray file;
        for (const QByteArray& c : codes)
            file += c + "\r\n";
        root.write("reqcodes.dat", file);
        QVERIFY(book.LoadRequestCodes());
        for (int round = 0; round < 300; ++round) {
            QList<QByteArray> lines;
            // Zero lines is possible, so empty messages are covered too.
            const int count = random.bounded(4);
            // Mostly the two letters of the codes, now and then a byte just outside A to Z.
            static const char others[] = {' ', '@', '[', '\xc1', '\x81', 'a'};
            for (int l = 0; l < count; ++l) {
                QByteArray line;
                // Odd rounds allow lines up to 159 bytes and even rounds up to 39, so short and
                // long texts alternate.
                const int length = random.bounded(round % 2 ? 160 : 40);
                // About one byte in ten comes from others: a space, the neighbours of A and Z,
                // 8-bit bytes and a lower-case letter.
                for (int k = 0; k < length; ++k)
                    line.append(random.bounded(10) == 0
                                    ? others[random.bounded(6)]
                                    : static_cast<char>('A' + random.bounded(2)));
                lines << line;
            }
            QCOMPARE(book.FindCode(CodeBook::Kind::Request, lines), naiveFind(codes, lines));
        }
    }

    void aCodeWorksOnce()
    {
        TempDataRoot root;
        // The first code appears twice in the file, at indexes 0 and 2.
        root.write("reqcodes.dat", "AAAABBBBCCCCDDDD\r\nQWERTYUIOPASDFGH\r\nAAAABBBBCCCCDDDD\r\n");
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadRequestCodes());
        const QList<QByteArray> reply{"> Quorvex Request Code: AAAABBBBCCCCDDDD"};

        QCOMPARE(book.FindCode(CodeBook::Kind::Request, reply), std::optional<int>(0));
        // Retiring index 0 shifts the list, so the duplicate moves from index 2 to index 1.
        QVERIFY(book.RetireRequestCode(0));
        // The second copy of the same code still answers once more.
        QCOMPARE(book.FindCode(CodeBook::Kind::Request, reply), std::optional<int>(1));
        QVERIFY(book.RetireRequestCode(1));
        QCOMPARE(book.FindCode(CodeBook::Kind::Request, reply), std::nullopt);
        QCOMPARE(root.read("reqcodes.dat"), QByteArray("QWERTYUIOPASDFGH\r\n"));

        // A new book reading the same file agrees: codes outlive the program.
        CodeBook again;
        again.setDataRoot(root.root());
        QVERIFY(again.LoadRequestCodes());
        QCOMPARE(again.FindCode(CodeBook::Kind::Request, reply), std::nullopt);
        // After both retirements, the one remaining code sits at index 0.
        QCOMPARE(again.FindCode(CodeBook::Kind::Request, {"QWERTYUIOPASDFGH"}),
                 std::optional<int>(0));
    }

    void secureSeedingGivesDistinctChallenges()
    {
        TempDataRoot root;
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadRequestCodes());
        QVERIFY(book.LoadReturnCodes());
        // Challenges issued back to back (well within one second) all differ.
        QSet<QByteArray> seen;
        for (int i = 0; i < 20; ++i) {
            // The generator is reseeded before each pair of codes, and every code must still be
            // new.
            CodeBook::SeedCodeGenerator();
            const auto request = book.IssueRequestCode();
            const auto ret = book.IssueReturnCode();
            QVERIFY(request && ret);
            QVERIFY(!seen.contains(*request));
            seen.insert(*request);
            QVERIFY(!seen.contains(*ret));
            seen.insert(*ret);
        }
        // The 20 request codes all stay in the list, and each is exactly 16 letters from A to Z.
        QCOMPARE(book.RequestCodes().size(), 20);
        for (const QByteArray& code : book.RequestCodes()) {
            QCOMPARE(code.size(), 16);
            for (char c : code)
                QVERIFY(c >= 'A' && c <= 'Z');
        }
    }

    void failedWriteChangesNothing()
    {
        TempDataRoot root;
        root.write("reqcodes.dat", "AAAABBBBCCCCDDDD\r\n");
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadRequestCodes());
        // A directory where the file should be replaced: the atomic rename cannot succeed.
        const QString path = root.file("reqcodes.dat");
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + "/blocker"));

        const auto issued = book.IssueRequestCode();
        QVERIFY(!issued);
        // The error text names the file that could not be written.
        QVERIFY(issued.errorText().contains("reqcodes.dat"));
        // The failed issue left the list in memory as it was.
        QCOMPARE(book.RequestCodes(), QList<QByteArray>{"AAAABBBBCCCCDDDD"});

        const auto retired = book.RetireRequestCode(0);
        QVERIFY(!retired);
        QCOMPARE(book.RequestCodes(), QList<QByteArray>{"AAAABBBBCCCCDDDD"});
        // The code that could not be retired is still found and still answers.
        QCOMPARE(book.FindCode(CodeBook::Kind::Request, {"AAAABBBBCCCCDDDD"}),
                 std::optional<int>(0));
    }

    void newCodesKeepTheFileReadable_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("written by us") << QByteArray("AAAABBBBCCCCDDDD\r\n");
        QTest::newRow("empty") << QByteArray();
        // Files edited by hand: a new code must not be glued to the last line or hidden
        // behind a NUL.
        QTest::newRow("no final break") << QByteArray("AAAABBBBCCCCDDDD");
        QTest::newRow("unix line breaks") << QByteArray("AAAABBBBCCCCDDDD\nQWERTYUIOPASDFGH\n");
        // The length 26 is passed explicitly so that the array keeps the bytes after the NUL.
        QTest::newRow("nul inside") << QByteArray("AAAABBBBCCCCDDDD\r\n\0junk\r\n", 26);
    }

    void newCodesKeepTheFileReadable()
    {
        QFETCH(QByteArray, before);
        TempDataRoot root;
        root.write("reqcodes.dat", before);
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadRequestCodes());
        for (int i = 0; i < 3; ++i)
            QVERIFY(book.IssueRequestCode());

        // What a restart reads is what the book holds, and every issued code is found.
        CodeBook again;
        again.setDataRoot(root.root());
        QVERIFY(again.LoadRequestCodes());
        // A second book reading the file sees exactly the list the first one holds.
        QCOMPARE(again.RequestCodes(), book.RequestCodes());
        const QByteArray newest = book.RequestCodes().last();
        // The newest code is found at the last index, not merged into the line before it.
        QCOMPARE(again.FindCode(CodeBook::Kind::Request, {"Code: " + newest}),
                 std::optional<int>(int(book.RequestCodes().size()) - 1));
    }

    void oddLinesKeptAndToldOnce()
    {
        TempDataRoot root;
        root.write("reqcodes.dat",
                   "A\r\nAAAABBBBCCCCDDDD\r\n\r\nnot a code\r\nQWERTYUIOPASDFGH\r\n");
        CodeBook book;
        book.setDataRoot(root.root());
        QStringList told;
        {
            LoadNotes notes;
            QVERIFY(book.LoadRequestCodes());
            told = notes.notes();
        }
        // Empty lines harm nothing and are not mentioned.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains("\"" + root.file("reqcodes.dat") +
                                       "\" holds 2 lines "
                                       "that are not request codes"),
                 qPrintable(told.first()));
        QVERIFY2(told.first().contains(": lines 1, 4."), qPrintable(told.first()));
        // Retiring a code rewrites the file: the odd lines stay in it.
        const auto found = book.FindCode(CodeBook::Kind::Request, {"A AAAABBBBCCCCDDDD"});
        QCOMPARE(found, std::optional<int>(1));
        QVERIFY(book.RetireRequestCode(*found));
        // The rewrite drops only the retired code. Odd and empty lines stay where they were.
        QCOMPARE(root.read("reqcodes.dat"),
                 QByteArray("A\r\n\r\nnot a code\r\nQWERTYUIOPASDFGH\r\n"));
    }

    void aFileChangedBehindItsBackIsRewrittenWhole()
    {
        TempDataRoot root;
        root.write("retcodes.dat", "AAAABBBBCCCCDDDD\r\n");
        CodeBook book;
        book.setDataRoot(root.root());
        QVERIFY(book.LoadReturnCodes());
        // The file changes on disk after loading and now ends in a partial line.
        root.write("retcodes.dat", "AAAABBBBCCCCDDDD\r\nhalf a li");
        const auto issued = book.IssueReturnCode();
        QVERIFY(issued);
        // Issuing rewrites the file from the list in memory, so the partial line written on disk
        // is gone.
        QCOMPARE(root.read("retcodes.dat"), "AAAABBBBCCCCDDDD\r\n" + *issued + "\r\n");
    }

    void missingFileIsReported()
    {
        TempDataRoot root;
        QVERIFY(QFile::remove(root.file("retcodes.dat")));
        CodeBook book;
        book.setDataRoot(root.root());
        // Loading fails when the file is missing, and the error names it.
        const auto loaded = book.LoadReturnCodes();
        QVERIFY(!loaded);
        QVERIFY(loaded.errorText().contains("retcodes.dat"));
    }
};

QTEST_GUILESS_MAIN(CodeBookTest)
#include "tst_codebook.moc"
