/*
 * Checks how PasswordList orders entries, round-trips passwords.dat, matches entries against
 * message lines and the sender, keeps the "Disable Override" setting, and removes rows. Entries
 * are kept sorted ignoring case, and entries equal ignoring case stay in insertion order. load
 * reads passwords.dat from the data root and the setting from SettingsStore, and save writes both
 * back, so each file test loads, saves and compares the bytes written.
 */
#include "TempDataRoot.h"
#include "core/config/SettingsStore.h"
#include "core/lists/PasswordList.h"

#include <QSignalSpy>
#include <QTest>

using Entries = QList<QByteArray>;

class PasswordListTest : public QObject
{
    Q_OBJECT

private slots:
    void insertSorted_data();
    void insertSorted();
    void loadSortsAndSaveWritesSorted_data();
    void loadSortsAndSaveWritesSorted();
    void equalIgnoringCaseStableAcrossRestarts();
    void foundIn_data();
    void foundIn();
    void disableOverrideSetting_data();
    void disableOverrideSetting();
    void removeRowsAt();
};

void PasswordListTest::insertSorted_data()
{
    QTest::addColumn<Entries>("added");
    QTest::addColumn<Entries>("shown");
    // Case is ignored when sorting, so "Mango" lands between "apple" and "zebra" instead of before
    // both.
    QTest::newRow("capitals do not sort first")
        << Entries{"zebra", "Mango", "apple"} << Entries{"apple", "Mango", "zebra"};
    QTest::newRow("duplicates kept") << Entries{"b", "a", "b"} << Entries{"a", "b", "b"};
    // Entries equal ignoring case go after the ones already there, keeping insertion order.
    QTest::newRow("equal ignoring case keep their order")
        << Entries{"Kiwi", "kiwi", "KIWI", "apple"} << Entries{"apple", "Kiwi", "kiwi", "KIWI"};
    QTest::newRow("typed text kept")
        << Entries{" open sesame ", "Abc"} << Entries{" open sesame ", "Abc"};
    // A prefix sorts before the longer entries that begin with it.
    QTest::newRow("prefix first") << Entries{"abcd", "ABC", "ab"} << Entries{"ab", "ABC", "abcd"};
    // The two non-ASCII entries count as equal ignoring case, so they keep insertion order, and
    // both are expected after "zz".
    QTest::newRow("non-ascii folded") << Entries{"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", "zz"}
                                      << Entries{"zz", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"};
}

void PasswordListTest::insertSorted()
{
    QFETCH(Entries, added);
    QFETCH(Entries, shown);
    PasswordList list;
    for (const QByteArray& p : added)
        list.insertSorted(p);
    QCOMPARE(list.entries(), shown);
    // The model's display text is each entry decoded as UTF-8, in the same order.
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(list.data(list.index(i)).toString(), QString::fromUtf8(shown.at(i)));
}

void PasswordListTest::loadSortsAndSaveWritesSorted_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Entries>("shown");
    QTest::addColumn<QByteArray>("written");
    // LF and CRLF breaks and a last line without a break all read the same; save writes CRLF after
    // every entry.
    QTest::newRow("out of order") << QByteArray("zebra\nMango\r\napple")
                                  << Entries{"apple", "Mango", "zebra"}
                                  << QByteArray("apple\r\nMango\r\nzebra\r\n");
    // The empty line is an entry of its own, sorts first, and is written back as a bare CRLF.
    QTest::newRow("empty line sorts first")
        << QByteArray("b\r\n\r\na\r\n") << Entries{"", "a", "b"} << QByteArray("\r\na\r\nb\r\n");
    QTest::newRow("empty file") << QByteArray() << Entries{} << QByteArray();
    // Bytes that are not valid UTF-8 are kept unchanged on load and save, and sort after "z" here.
    QTest::newRow("8-bit bytes kept")
        << QByteArray("z\r\n\xe9t\xe9\r\n") << Entries{"z", "\xe9t\xe9"}
        << QByteArray("z\r\n\xe9t\xe9\r\n");
}

void PasswordListTest::loadSortsAndSaveWritesSorted()
{
    QFETCH(QByteArray, file);
    QFETCH(Entries, shown);
    QFETCH(QByteArray, written);
    TempDataRoot root;
    root.write("passwords.dat", file);
    SettingsStore settings(root.settingsFile());
    PasswordList list;
    QVERIFY(list.load(root.root(), settings).ok());
    QCOMPARE(list.entries(), shown);
    QVERIFY(list.save(root.root(), settings).ok());
    QCOMPARE(root.read("passwords.dat"), written);
}

void PasswordListTest::equalIgnoringCaseStableAcrossRestarts()
{
    // The order chosen for equal-ignoring-case entries must not shuffle on every restart.
    TempDataRoot root;
    SettingsStore settings(root.settingsFile());
    PasswordList first;
    // Three spellings of pear, one repeated, which all count as equal ignoring case.
    for (const QByteArray& p : Entries{"PEAR", "pear", "Pear", "apple", "Pear"})
        first.insertSorted(p);
    QVERIFY(first.save(root.root(), settings).ok());
    const QByteArray once = root.read("passwords.dat");
    PasswordList second;
    QVERIFY(second.load(root.root(), settings).ok());
    QCOMPARE(second.entries(), first.entries());
    QVERIFY(second.save(root.root(), settings).ok());
    // Save, reload and save again must give identical bytes, so load keeps the saved order of
    // entries equal ignoring case.
    QCOMPARE(root.read("passwords.dat"), once);
}

void PasswordListTest::foundIn_data()
{
    QTest::addColumn<Entries>("passwords");
    QTest::addColumn<Entries>("lines");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<bool>("found");
    QTest::newRow("in a line") << Entries{"swordfish"}
                               << Entries{"Subject: hi", "the swordfish swims"} << QByteArray("a@x")
                               << true;
    QTest::newRow("in the sender")
        << Entries{"Granny"} << Entries{"nothing"} << QByteArray("Granny Smith <g@x>") << true;
    QTest::newRow("case sensitive")
        << Entries{"Swordfish"} << Entries{"swordfish"} << QByteArray("a@x") << false;
    // An empty password is skipped instead of matching every text, and a later non-empty one is
    // still tried.
    QTest::newRow("empty password never matches")
        << Entries{""} << Entries{"anything"} << QByteArray("a@x") << false;
    QTest::newRow("empty then real")
        << Entries{"", "key"} << Entries{"a key"} << QByteArray("a@x") << true;
    // Each line is searched on its own, so a password split over two lines is not found.
    QTest::newRow("not across lines")
        << Entries{"ab"} << Entries{"a", "b"} << QByteArray("x") << false;
    QTest::newRow("no passwords") << Entries{} << Entries{"x"} << QByteArray("x") << false;
}

void PasswordListTest::foundIn()
{
    QFETCH(Entries, passwords);
    QFETCH(Entries, lines);
    QFETCH(QByteArray, sender);
    QFETCH(bool, found);
    PasswordList list;
    for (const QByteArray& p : passwords)
        list.insertSorted(p);
    QCOMPARE(list.foundIn(lines, sender), found);
}

void PasswordListTest::disableOverrideSetting_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<bool>("disabled");
    QTest::newRow("missing means off") << QString() << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
}

void PasswordListTest::disableOverrideSetting()
{
    QFETCH(QString, stored);
    QFETCH(bool, disabled);
    TempDataRoot root;
    {
        SettingsStore settings(root.settingsFile());
        // With nothing to store the key is left out entirely, so load sees it missing.
        if (!stored.isEmpty())
            settings.WriteString("Passwords", "Disable Override", stored);
        QVERIFY(settings.sync().ok());
    }
    SettingsStore settings(root.settingsFile());
    PasswordList list;
    // Starting from the opposite value ensures load changes it, so exactly one change signal is
    // expected.
    list.setDisableOverride(!disabled);
    QSignalSpy spy(&list, &PasswordList::disableOverrideChanged);
    QVERIFY(list.load(root.root(), settings).ok());
    QCOMPARE(list.disableOverride(), disabled);
    QCOMPARE(spy.count(), 1);

    // Flipping again before save means the written value is the opposite of the stored one: "0"
    // when it was disabled, "1" otherwise.
    list.setDisableOverride(!disabled);
    QVERIFY(list.save(root.root(), settings).ok());
    QVERIFY(settings.sync().ok());
    SettingsStore reread(root.settingsFile());
    // The reread store opens the synced file fresh, and its default "missing" would show a key
    // save never wrote.
    QCOMPARE(reread.ReadString("Passwords", "Disable Override", "missing"),
             disabled ? QString("0") : QString("1"));
}

void PasswordListTest::removeRowsAt()
{
    PasswordList list;
    for (const QByteArray& p : Entries{"d", "c", "b", "a"})
        list.insertSorted(p);
    // After sorting, rows 0 and 2 hold "a" and "c", which leaves b and d; the later insert still
    // lands in sorted place.
    list.removeRowsAt({0, 2});
    QCOMPARE(list.entries(), (Entries{"b", "d"}));
    list.insertSorted("c");
    QCOMPARE(list.entries(), (Entries{"b", "c", "d"}));
}

QTEST_GUILESS_MAIN(PasswordListTest)
#include "tst_passwordlist.moc"
