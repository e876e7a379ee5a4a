/*
 * Exercises SenderList, a list model of raw byte entries backed by a file in the data root. load
 * splits the file into entries at CR, LF or CRLF, and keeps the old entries when it fails. save
 * writes each entry followed by CRLF and leaves the old file in place when it fails. append,
 * removeRowsAt and firstMatchIn work on the entries in memory and report row changes to views.
 * Entries keep their exact bytes, while the display role shows them decoded as UTF-8.
 */
#include "TempDataRoot.h"
#include "core/lists/SenderList.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using Entries = QList<QByteArray>;

class SenderListTest : public QObject
{
    Q_OBJECT

private slots:
    void fileRoundTrip_data();
    void fileRoundTrip();
    void untouchedBytesSurvive();
    void appendKeepsWhatWasGiven_data();
    void appendKeepsWhatWasGiven();
    void removeRowsAt_data();
    void removeRowsAt();
    void removeRowsAtManyScatteredRows();
    void firstMatchIn_data();
    void firstMatchIn();
    void failedLoadKeepsEntries();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
};

void SenderListTest::fileRoundTrip_data()
{
    // Each row gives the file bytes, the entries expected after load, and the bytes save writes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("empty line kept")
        << QByteArray("x\r\n\r\ny") << Entries{"x", "", "y"} << QByteArray("x\r\n\r\ny\r\n");
    QTest::newRow("no final break")
        << QByteArray("a@b\r\nc@d") << Entries{"a@b", "c@d"} << QByteArray("a@b\r\nc@d\r\n");
    QTest::newRow("empty file") << QByteArray() << Entries{} << QByteArray();
    // A file holding only a break gives one empty entry, but a break at the end of text adds no
    // empty entry after it, as "a\rb\r" gives two.
    QTest::newRow("only a break") << QByteArray("\r\n") << Entries{""} << QByteArray("\r\n");
    QTest::newRow("cr only") << QByteArray("a\rb\r") << Entries{"a", "b"}
                             << QByteArray("a\r\nb\r\n");
    QTest::newRow("lf only") << QByteArray("a\nb\n\n") << Entries{"a", "b", ""}
                             << QByteArray("a\r\nb\r\n\r\n");
    // LF followed by CR counts as two breaks here, with an empty entry between them.
    QTest::newRow("lf cr is two breaks")
        << QByteArray("a\n\rb") << Entries{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
    // A NUL inside an entry is kept and does not end the entries after it; the length argument
    // keeps it in the literal.
    QTest::newRow("nul kept with every entry after it")
        << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << Entries{"a", QByteArray("b\0c", 3), "d"}
        << QByteArray("a\r\nb\0c\r\nd\r\n", 11);
    QTest::newRow("spaces and capitals kept")
        << QByteArray(" Ann <ANN@x.org> \r\n") << Entries{" Ann <ANN@x.org> "}
        << QByteArray(" Ann <ANN@x.org> \r\n");
    QTest::newRow("invalid utf-8 kept")
        << QByteArray("caf\xe9\r\n\xff\xfe") << Entries{"caf\xe9", "\xff\xfe"}
        << QByteArray("caf\xe9\r\n\xff\xfe\r\n");
    QTest::newRow("utf-8 kept") << QByteArray("j\xc3\xbcrgen@m\xc3\xbcller.de")
                                << Entries{"j\xc3\xbcrgen@m\xc3\xbcller.de"}
                                << QByteArray("j\xc3\xbcrgen@m\xc3\xbcller.de\r\n");
}

void SenderListTest::fileRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, written);
    TempDataRoot root;
    root.write("goodaddr.dat", bytes);
    SenderList list;
    // A stale entry is set first, so the row also shows that a successful load replaces what was
    // there.
    list.setEntries({"stale"});
    QVERIFY(list.load(root.file("goodaddr.dat")).ok());
    QCOMPARE(list.entries(), entries);
    // count and rowCount must agree with the loaded entries.
    QCOMPARE(list.count(), entries.size());
    QCOMPARE(list.rowCount(), entries.size());
    QVERIFY(list.save(root.file("goodaddr.dat")).ok());
    QCOMPARE(root.read("goodaddr.dat"), written);
}

void SenderListTest::untouchedBytesSurvive()
{
    // Rows are shown as UTF-8, but showing an entry never changes its bytes.
    TempDataRoot root;
    // The first entry is not valid UTF-8 and the second is.
    const QByteArray bytes("Ren\xe9 <r@x.fr>\r\nj\xc3\xbc@x.de\r\n");
    root.write("badaddr.dat", bytes);
    SenderList list;
    QVERIFY(list.load(root.file("badaddr.dat")).ok());
    QCOMPARE(list.data(list.index(1)).toString(), QString::fromUtf8("j\xc3\xbc@x.de"));
    // Only the ASCII start of the invalid entry is checked, since its decoded display text is not
    // fixed here.
    QVERIFY(list.data(list.index(0)).toString().startsWith("Ren"));
    // BytesRole returns the stored bytes unchanged.
    QCOMPARE(list.data(list.index(0), EntryList::BytesRole).toByteArray(),
             QByteArray("Ren\xe9 <r@x.fr>"));
    list.append(QString::fromUtf8("Zoë <z@x>").toUtf8());
    QVERIFY(list.save(root.file("badaddr.dat")).ok());
    // Save writes the loaded entries byte for byte, then the appended one.
    QCOMPARE(root.read("badaddr.dat"), bytes + QString::fromUtf8("Zoë <z@x>\r\n").toUtf8());
}

void SenderListTest::appendKeepsWhatWasGiven_data()
{
    QTest::addColumn<Entries>("before");
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<Entries>("after");
    QTest::newRow("duplicate appended again")
        << Entries{"a@x", "b@x"} << QByteArray("a@x") << Entries{"a@x", "b@x", "a@x"};
    QTest::newRow("blanks and capitals")
        << Entries{} << QByteArray(" Bob@X.COM ") << Entries{" Bob@X.COM "};
    QTest::newRow("empty allowed") << Entries{"a"} << QByteArray() << Entries{"a", ""};
    // A break or NUL inside one entry would turn it into two, or cut the file, on reload.
    QTest::newRow("line break becomes space")
        << Entries{} << QByteArray("Ann\r\n <a@x>") << Entries{"Ann   <a@x>"};
    QTest::newRow("nul becomes space") << Entries{} << QByteArray("a\0b", 3) << Entries{"a b"};
}

void SenderListTest::appendKeepsWhatWasGiven()
{
    QFETCH(Entries, before);
    QFETCH(QByteArray, added);
    QFETCH(Entries, after);
    SenderList list;
    list.setEntries(before);
    // append must emit exactly one rowsInserted, whose first-row argument is the old size, where
    // the new entry goes.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.append(added);
    QCOMPARE(list.entries(), after);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), before.size());

    TempDataRoot root;
    // Saving and reloading give the same entries, which shows the replaced breaks no longer split
    // the entry.
    QVERIFY(list.save(root.file("gooddom.dat")).ok());
    SenderList reread;
    QVERIFY(reread.load(root.file("gooddom.dat")).ok());
    QCOMPARE(reread.entries(), after);
}

void SenderListTest::removeRowsAt_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<Entries>("left");
    const Entries all{"r0", "r1", "r2", "r3", "r4"};
    // Order and repeats in the selection do not matter, and indexes out of range are skipped.
    QTest::newRow("rows 1 and 3") << QList<int>{1, 3} << Entries{"r0", "r2", "r4"};
    QTest::newRow("no selection") << QList<int>{} << all;
    QTest::newRow("unordered, repeated") << QList<int>{4, 0, 4} << Entries{"r1", "r2", "r3"};
    QTest::newRow("out of range ignored")
        << QList<int>{-1, 5, 2} << Entries{"r0", "r1", "r3", "r4"};
    QTest::newRow("a run") << QList<int>{1, 2, 3} << Entries{"r0", "r4"};
    QTest::newRow("everything") << QList<int>{0, 1, 2, 3, 4} << Entries{};
}

void SenderListTest::removeRowsAt()
{
    QFETCH(QList<int>, rows);
    QFETCH(Entries, left);
    SenderList list;
    list.setEntries({"r0", "r1", "r2", "r3", "r4"});
    list.removeRowsAt(rows);
    QCOMPARE(list.entries(), left);
    QCOMPARE(list.rowCount(), left.size());
}

void SenderListTest::removeRowsAtManyScatteredRows()
{
    // Every other row of a large list: the remaining rows keep their order.
    Entries all;
    QList<int> odd;
    Entries even;
    // Odd rows are removed and even rows must remain.
    for (int i = 0; i < 1000; ++i) {
        all.append(QByteArray::number(i));
        if (i % 2)
            odd.append(i);
        else
            even.append(QByteArray::number(i));
    }
    SenderList list;
    list.setEntries(all);
    list.removeRowsAt(odd);
    QCOMPARE(list.entries(), even);
    // 500 of the 1000 rows remain.
    QCOMPARE(list.rowCount(), 500);
}

void SenderListTest::firstMatchIn_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<int>("match");
    // firstMatchIn gives the index of the first entry found as a substring of the sender, or -1;
    // the comparison is case sensitive.
    QTest::newRow("substring") << Entries{"x.org"} << QByteArray("Ann <ann@x.org>") << 0;
    QTest::newRow("case sensitive") << Entries{"ANN@x.org"} << QByteArray("ann@x.org") << -1;
    QTest::newRow("first in list order wins")
        << Entries{"nomatch", "x.org", "ann"} << QByteArray("ann@x.org") << 1;
    // Empty entries are skipped instead of matching every sender.
    QTest::newRow("empty entry never matches")
        << Entries{"", "bob"} << QByteArray("ann@x.org") << -1;
    QTest::newRow("empty entry skipped") << Entries{"", "ann"} << QByteArray("ann@x.org") << 1;
    QTest::newRow("display name counts")
        << Entries{"Ann Smith"} << QByteArray("\"Ann Smith\" <a@x>") << 0;
    QTest::newRow("empty list") << Entries{} << QByteArray("a@x") << -1;
    // 8-bit entries compare as plain bytes.
    QTest::newRow("8-bit bytes") << Entries{"caf\xe9"} << QByteArray("caf\xe9 <c@x>") << 0;
}

void SenderListTest::firstMatchIn()
{
    QFETCH(Entries, entries);
    QFETCH(QByteArray, sender);
    QFETCH(int, match);
    SenderList list;
    list.setEntries(entries);
    QCOMPARE(list.firstMatchIn(sender), match);
}

void SenderListTest::failedLoadKeepsEntries()
{
    TempDataRoot root;
    SenderList list;
    list.setEntries({"keep"});
    // A missing file fails, names the file, and leaves the entries as they were.
    const auto loaded = list.load(root.file("no-such-file.dat"));
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.errorText().contains("no-such-file.dat"));
    QCOMPARE(list.entries(), Entries{"keep"});
}

void SenderListTest::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("file too large for the disk") << "fsize";
    QTest::newRow("data directory removed") << "nodir";
}

void SenderListTest::failedSaveKeepsOldFile()
{
    QFETCH(QString, fault);
    TempDataRoot root;
    const QByteArray old("old@x\r\n");
    root.write("goodaddr.dat", old);
    SenderList list;
    Entries many;
    // 2000 entries come to far more than the 4096-byte limit used below.
    for (int i = 0; i < 2000; ++i)
        many.append("someone" + QByteArray::number(i) + "@example.com");
    list.setEntries(many);

    Result<void> saved;
    if (fault == "fsize") {
        // The kernel refuses to let the file grow past 4 KB, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process; only the soft limit is lowered.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = list.save(root.file("goodaddr.dat"));
        // The limit is restored before the checks, so a failing QVERIFY cannot return with it
        // still in place.
        setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY(!saved.ok());
        // The failed save left the old file's bytes unchanged.
        QCOMPARE(root.read("goodaddr.dat"), old);
    } else {
        // Removing the whole data directory leaves save no place to write.
        QVERIFY(QDir(root.root().dataDir()).removeRecursively());
        saved = list.save(root.file("goodaddr.dat"));
        QVERIFY(!saved.ok());
    }
    // With either fault, the error must name the file.
    QVERIFY2(saved.errorText().contains("goodaddr.dat"), qPrintable(saved.errorText()));
    // The entries in memory survive the failed save.
    QCOMPARE(list.count(), 2000);
}

QTEST_GUILESS_MAIN(SenderListTest)
#include "tst_senderlist.moc"
