/*
 * Checks SettingsStore, the layer that reads and writes typed values in one INI file, and
 * SettingKey, its table of known keys with kinds, defaults and ranges. Tests write raw bytes to a
 * temporary file, open a store on it, and read with ReadInteger, ReadBool or ReadString, each of
 * which returns the given default when the text is missing or does not parse. sync() writes to the
 * file and reports failure through its result. check() turns values that break a key's rules into
 * notes naming the key and the file. Opening a store also tightens the file's permissions, and a
 * file that is not valid INI is reported by status() and left unchanged.
 */
#include "core/config/SettingKey.h"
#include "core/config/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the file's contents; a failed open fails the test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value the key takes, different for every key.
int inRange(const char* section, const char* key, int n)
{
    // SettingKey::find gives null for a key that is not in the table.
    const SettingKey* known = SettingKey::find(section, key);
    // A ranged key gets its maximum, or one less on odd n, so it stays within range; any other key
    // gets -n × 1000, a negative value unique to it. For example, n = 12 on a key whose range tops
    // out at 4 gives 4, and n = 14 on a key without a range gives -14000.
    return known && known->hasRange() ? known->maximum - n % 2 : -n * 1000;
}

// The owner's read and write bits, which the repaired file must keep.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Every group and other bit (read, write and execute); any of them set on the file or its folder
// fails the privacy checks.
constexpr QFileDevice::Permissions othersBits = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void integerRead_data();
    void integerRead();
    void boolRead_data();
    void boolRead();
    void handWrittenValues_data();
    void handWrittenValues();
    void stringsRoundTrip_data();
    void stringsRoundTrip();
    void everyKeyRoundTrips();
    void valuesAreWrittenAsText();
    void missingFileGivesDefaultsAndWritesNothing();
    void newFileAndFolderArePrivate();
    void looseFileIsRepaired_data();
    void looseFileIsRepaired();
    void invalidIniIsReportedAndNeverWritten_data();
    void invalidIniIsReportedAndNeverWritten();
    void unwritableFileIsReported();
};

void SettingsStoreTest::integerRead_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    // Default for every row is 7.
    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("hex lower") << QByteArray("0x0A") << 10;
    QTest::newRow("hex upper prefix") << QByteArray("0X1f") << 31;
    // "0xFFFFFFFF" fills 32 bits and reads as -1, while anything needing more than 32 bits, in
    // decimal or hex, falls back to the default.
    QTest::newRow("hex all bits") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("bare 0x is no number") << QByteArray("0x") << 7;
    // A sign after the prefix, a bare prefix, trailing letters and empty text are all not numbers,
    // so 7 comes back.
    QTest::newRow("hex with sign") << QByteArray("0x-1") << 7;
    QTest::newRow("word") << QByteArray("ten") << 7;
    QTest::newRow("number then word") << QByteArray("5min") << 7;
    QTest::newRow("empty") << QByteArray("") << 7;
    QTest::newRow("too big") << QByteArray("4294967296") << 7;
    QTest::newRow("hex too big") << QByteArray("0x100000000") << 7;
    QTest::newRow("zero") << QByteArray("0") << 0;
}

void SettingsStoreTest::integerRead()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    // A key of no fixed range: only the reading rule for numbers applies.
    writeFile(ini, "[Other]\nNumber=" + stored + "\n");
    SettingsStore store(ini);
    // The status is ok even for a bad number: a hand-written file with an unreadable value is
    // still a valid file.
    QVERIFY(store.status().ok());
    QCOMPARE(store.ReadInteger("Other", "Number", 7), expected);
}

void SettingsStoreTest::boolRead_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("whenDefaultFalse");
    // Two defaults tell recognised text from fallback: a row with the same value in both columns
    // was read from the file, while a row whose columns differ came from the default.
    QTest::addColumn<bool>("whenDefaultTrue");
    QTest::newRow("1") << QByteArray("Check%20Mail=1") << true << true;
    QTest::newRow("0") << QByteArray("Check%20Mail=0") << false << false;
    // Any nonzero number, decimal or hex, is true; only a zero value such as 0x0 is false.
    QTest::newRow("2 is true") << QByteArray("Check%20Mail=2") << true << true;
    QTest::newRow("-1 is true") << QByteArray("Check%20Mail=-1") << true << true;
    QTest::newRow("hex zero") << QByteArray("Check%20Mail=0x0") << false << false;
    QTest::newRow("true") << QByteArray("Check%20Mail=true") << true << true;
    QTest::newRow("Yes") << QByteArray("Check%20Mail=Yes") << true << true;
    // The quotes keep the blanks, which are trimmed before the word is matched.
    QTest::newRow("on with blanks") << QByteArray("Check%20Mail=\" on \"") << true << true;
    QTest::newRow("FALSE") << QByteArray("Check%20Mail=FALSE") << false << false;
    QTest::newRow("no") << QByteArray("Check%20Mail=no") << false << false;
    QTest::newRow("off") << QByteArray("Check%20Mail=off") << false << false;
    QTest::newRow("other word gives default") << QByteArray("Check%20Mail=maybe") << false << true;
    QTest::newRow("empty gives default") << QByteArray("Check%20Mail=") << false << true;
    QTest::newRow("missing gives default") << QByteArray("Other=1") << false << true;
}

void SettingsStoreTest::boolRead()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, whenDefaultFalse);
    QFETCH(bool, whenDefaultTrue);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeFile(ini, "[Servers]\n" + line + "\n");
    SettingsStore store(ini);
    // Each row is read twice from the same store, once with each default.
    QCOMPARE(store.ReadBool("Servers", "Check Mail", false), whenDefaultFalse);
    QCOMPARE(store.ReadBool("Servers", "Check Mail", true), whenDefaultTrue);
}

void SettingsStoreTest::handWrittenValues_data()
{
    // A settings file as a person writes it: keys with plain blanks, words for booleans,
    // numbers out of range. Each row: what the program uses, and what the check says.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("used");     // booleans as 0 or 1
    QTest::addColumn<QString>("told"); // a part of the one note; empty: no note
    // The told column holds a fragment of the one expected note; for 9, the note quotes the value,
    // gives the range 1 to 4 and names 1 as the value used.
    QTest::newRow("technique 9") << QByteArray("[Technique]\nTechnique=9\n")
                                 << "Technique/Technique" << 1 << "is \"9\", outside 1 to 4; 1";
    QTest::newRow("technique -1") << QByteArray("[Technique]\nTechnique=-1\n")
                                  << "Technique/Technique" << 1 << "outside 1 to 4; 1 is used";
    QTest::newRow("technique abc") << QByteArray("[Technique]\nTechnique=abc\n")
                                   << "Technique/Technique" << 1 << "not a whole number; 1";
    QTest::newRow("technique 4") << QByteArray("[Technique]\nTechnique=4\n")
                                 << "Technique/Technique" << 4 << "";
    QTest::newRow("minutes 0 held at 1") << QByteArray("[Servers]\nCheck Minutes=0\n")
                                         << "Servers/Check Minutes" << 1 << "1 to 60; 1 is used";
    QTest::newRow("minutes -5 held at 1") << QByteArray("[Servers]\nCheck Minutes=-5\n")
                                          << "Servers/Check Minutes" << 1 << "; 1 is used";
    // Minutes outside 1 to 60 are held at the nearer end: 0 and -5 give 1, 90 gives 60, and the
    // note names the value used.
    QTest::newRow("minutes 90 held at 60") << QByteArray("[Servers]\nCheck Minutes=90\n")
                                           << "Servers/Check Minutes" << 60 << "; 60 is used";
    QTest::newRow("minutes hex") << QByteArray("[Servers]\nCheck Minutes=0x0A\n")
                                 << "Servers/Check Minutes" << 10 << "";
    // -1 lies below 0 to 3650, and the key's default 30 is used, not the nearest bound 0.
    QTest::newRow("quarantine days -1")
        << QByteArray("[Technique]\nQuarantine Days=-1\n") << "Technique/Quarantine Days" << 30
        << "outside 0 to 3650; 30 is used";
    QTest::newRow("daily limit too big")
        << QByteArray("[Technique]\nDaily Challenge Limit=5000000\n")
        << "Technique/Daily Challenge Limit" << 200 << "; 200 is used";
    // This key takes any integer, so -3 is used as written and no note appears.
    QTest::newRow("clear after negative is allowed")
        << QByteArray("[Log]\nClear After=-3\n") << "Log/Clear After" << -3 << "";
    QTest::newRow("save password yes")
        << QByteArray("[Servers]\nSave Password=yes\n") << "Servers/Save Password" << 1 << "";
    // For a boolean key, a word that is neither 1 nor 0 is noted and the default 0 is used, while
    // "yes" above is accepted without a note.
    QTest::newRow("suspend maybe")
        << QByteArray("[Suspend]\nSuspendOnStart=maybe\n") << "Suspend/SuspendOnStart" << 0
        << "is \"maybe\", which is not 1 or 0";
    QTest::newRow("first time empty")
        << QByteArray("[First Time]\nFirst Time=\n") << "First Time/First Time" << 1 << "1 is used";
}

void SettingsStoreTest::handWrittenValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(int, used);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeFile(ini, file);
    SettingsStore store(ini);
    QVERIFY(store.status().ok());
    // Looks the key up by its "Group/Name" form; each row must name a key in the table.
    const SettingKey* known = SettingKey::find(key);
    QVERIFY(known);
    // Uses the table's default as the read default, so a fallback shows up as that default.
    const int def = known->defaultValue.toInt();
    // Booleans are read with ReadBool and compared as 0 or 1, so one int column serves both kinds.
    if (known->kind == SettingKey::Kind::Boolean)
        QCOMPARE(int(store.ReadBool(known->section, known->name, def != 0)), used);
    else
        QCOMPARE(store.ReadInteger(known->section, known->name, def), used);

    // check() runs after the read and must give exactly one note for a flagged row and none
    // otherwise.
    const QStringList notes = store.check();
    if (told.isEmpty()) {
        QCOMPARE(notes, QStringList());
        return;
    }
    QCOMPARE(notes.size(), 1);
    // The note quotes the key in "Group/Name" form and names the file, so a person can find the
    // line to change.
    QVERIFY2(notes.first().contains(u'"' + key + u'"'), qPrintable(notes.first()));
    QVERIFY2(notes.first().contains(ini), qPrintable(notes.first()));
    QVERIFY2(notes.first().contains(told), qPrintable(notes.first()));
}

void SettingsStoreTest::stringsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("pop.example.com");
    QTest::newRow("blanks kept") << QStringLiteral("  padded  ");
    QTest::newRow("comma") << QStringLiteral("a, b,c");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'there'");
    QTest::newRow("ini syntax") << QStringLiteral("[x] a=b ; c # d");
    // QSettings reads an unquoted comma list as a string list and a leading "@" as a typed value;
    // these rows require the store to keep such text as plain strings.
    QTest::newRow("at sign first") << QStringLiteral("@Variant(0)");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Program Files\\mail.exe");
    QTest::newRow("non-ascii") << QStringLiteral("pässwörd€");
    // An empty value must read back empty, not as the "default" passed to ReadString, so writing
    // empty text must store the key.
    QTest::newRow("empty") << QString();
    QTest::newRow("placeholder") << QStringLiteral("<Please Enter>");
}

void SettingsStoreTest::stringsRoundTrip()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    {
        // The writing store is gone before the second one opens the same file, so the read comes
        // only from disk.
        SettingsStore store(ini);
        store.WriteString("Servers", "MailPassword", text);
        QVERIFY(store.sync().ok());
    }
    SettingsStore reread(ini);
    QCOMPARE(reread.ReadString("Servers", "MailPassword", "default"), text);
}

void SettingsStoreTest::everyKeyRoundTrips()
{
    // One entry per known key with its kind; each is written with a distinct value and read back
    // through a fresh store.
    struct Key
    {
        const char* section;
        const char* key;
        char kind; // s, i, b
    };
    const Key keys[] = {
        {"Directories", "DataRoot", 's'},
        {"First Time", "First Time", 'b'},
        {"Servers", "Mail Program", 's'},
        {"Servers", "SMTP Server", 's'},
        {"Servers", "POP3 Server", 's'},
        {"Servers", "User Name", 's'},
        {"Servers", "Return Address", 's'},
        {"Servers", "MailPassword", 's'},
        {"Servers", "Save Password", 'b'},
        {"Servers", "Check Mail", 'b'},
        {"Servers", "Check Minutes", 'i'},
        {"Technique", "Technique", 'i'},
        {"Passwords", "Disable Override", 'b'},
        {"Log", "Clear After", 'i'},
        {"AutoResponses", "RepeatOffendersNoMessage", 'b'},
        {"MagicNumber", "MagicNumber", 's'},
        {"Suspend", "SuspendOnStart", 'b'},
    };
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    {
        SettingsStore store(ini);
        int n = 0;
        for (const Key& k : keys) {
            // n makes every value unique: the third key gets "value 3", and booleans are true on
            // even n.
            ++n;
            if (k.kind == 's')
                store.WriteString(k.section, k.key, QStringLiteral("value %1").arg(n));
            else if (k.kind == 'i')
                store.WriteInteger(k.section, k.key, inRange(k.section, k.key, n));
            else
                store.WriteBool(k.section, k.key, n % 2 == 0);
        }
        QVERIFY(store.sync().ok());
    }
    SettingsStore reread(ini);
    int n = 0;
    for (const Key& k : keys) {
        ++n;
        // contains() proves each key reached the file; each boolean is also read with the opposite
        // of the written value as its default, so a fallback cannot pass.
        QVERIFY2(reread.contains(k.section, k.key), k.key);
        if (k.kind == 's')
            QCOMPARE(reread.ReadString(k.section, k.key, {}), QStringLiteral("value %1").arg(n));
        else if (k.kind == 'i')
            QCOMPARE(reread.ReadInteger(k.section, k.key, 0), inRange(k.section, k.key, n));
        else
            QCOMPARE(reread.ReadBool(k.section, k.key, n % 2 != 0), n % 2 == 0);
    }
}

void SettingsStoreTest::valuesAreWrittenAsText()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    SettingsStore store(ini);
    store.WriteBool("Servers", "Check Mail", true);
    store.WriteBool("Servers", "Save Password", false);
    store.WriteInteger("Servers", "Check Minutes", -12);
    QVERIFY(store.sync().ok());
    // The raw file shows the stored form: key blanks as %20, booleans as 1 and 0, integers in
    // decimal with their sign.
    const QByteArray text = readFile(ini);
    QVERIFY2(text.contains("[Servers]"), text);
    QVERIFY2(text.contains("Check%20Mail=1\n"), text);
    QVERIFY2(text.contains("Save%20Password=0\n"), text);
    QVERIFY2(text.contains("Check%20Minutes=-12\n"), text);
}

void SettingsStoreTest::missingFileGivesDefaultsAndWritesNothing()
{
    QTemporaryDir dir;
    // The file lies in a folder that does not exist yet.
    const QString ini = dir.filePath("sub/s.ini");
    {
        SettingsStore store(ini);
        QVERIFY(store.status().ok());
        QCOMPARE(store.ReadString("Directories", "DataRoot", "error"), QStringLiteral("error"));
        QCOMPARE(store.ReadInteger("Servers", "Check Minutes", 1), 1);
        QCOMPARE(store.ReadBool("First Time", "First Time", true), true);
    }
    // Reading alone creates neither the folder nor the file.
    QVERIFY(!QFileInfo::exists(ini));
}

void SettingsStoreTest::newFileAndFolderArePrivate()
{
    QTemporaryDir dir;
    // A new folder and file below the temporary directory, both created by sync.
    const QString ini = dir.filePath("Brennick/Quorvex.ini");
    SettingsStore store(ini);
    store.WriteString("Servers", "MailPassword", "secret");
    QVERIFY(store.sync().ok());
    QCOMPARE(QFile::permissions(ini) & othersBits, QFileDevice::Permissions());
    // The folder created for the file must be private as well.
    QCOMPARE(QFile::permissions(dir.filePath("Brennick")) & othersBits, QFileDevice::Permissions());
}

void SettingsStoreTest::looseFileIsRepaired_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0644") << 0644;
    QTest::newRow("0666") << 0666;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0604") << 0604;
}

void SettingsStoreTest::looseFileIsRepaired()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeFile(ini, "[Servers]\nMailPassword=secret\n");
    // Converts the row's octal mode into Qt flags one bit at a time, covering read and write for
    // owner, group and others; 0644, for instance, sets owner read and write, group read and other
    // read.
    QFileDevice::Permissions loose;
    if (mode & 0400)
        loose |= QFileDevice::ReadOwner;
    if (mode & 0200)
        loose |= QFileDevice::WriteOwner;
    if (mode & 0040)
        loose |= QFileDevice::ReadGroup;
    if (mode & 0020)
        loose |= QFileDevice::WriteGroup;
    if (mode & 0004)
        loose |= QFileDevice::ReadOther;
    if (mode & 0002)
        loose |= QFileDevice::WriteOther;
    QVERIFY(QFile::setPermissions(ini, loose));
    SettingsStore store(ini);
    // Repaired on opening, before anything is written.
    QCOMPARE(QFile::permissions(ini) & (othersBits | ownerOnly),
             QFileDevice::Permissions(ownerOnly));
    // Owner read and write survive the repair, so the value is still readable.
    QCOMPARE(store.ReadString("Servers", "MailPassword", {}), QStringLiteral("secret"));
    store.WriteString("Servers", "MailPassword", "other");
    // A write followed by sync rewrites the file, and it must stay private after that as well.
    QVERIFY(store.sync().ok());
    QCOMPARE(QFile::permissions(ini) & othersBits, QFileDevice::Permissions());
}

void SettingsStoreTest::invalidIniIsReportedAndNeverWritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A header without its closing bracket, a line without "=", and bytes that are not text each
    // make the file invalid.
    QTest::newRow("unclosed section") << QByteArray("[Directories\nDataRoot=/x\n");
    QTest::newRow("line without equals") << QByteArray("[Servers]\nthis is not ini\n");
    // The length is given because the data holds a NUL as its third byte.
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01garbage", 11);
}

void SettingsStoreTest::invalidIniIsReportedAndNeverWritten()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeFile(ini, bytes);
    {
        SettingsStore store(ini);
        const auto status = store.status();
        QVERIFY(!status.ok());
        // The error must name the file and say that it is not valid INI.
        QVERIFY2(status.errorText().contains(ini), qPrintable(status.errorText()));
        QVERIFY2(status.errorText().contains("not a valid INI"), qPrintable(status.errorText()));
        // sync must refuse rather than overwrite the file, and the bytes checked below must be
        // unchanged.
        const auto synced = store.sync();
        QVERIFY(!synced.ok());
    }
    QCOMPARE(readFile(ini), bytes);
}

void SettingsStoreTest::unwritableFileIsReported()
{
    QTemporaryDir dir;
    // A regular file where the settings folder should be: nothing can be created under it.
    writeFile(dir.filePath("blocker"), "x");
    // The path runs through a regular file, so no folder can be created for it.
    const QString ini = dir.filePath("blocker/s.ini");
    SettingsStore store(ini);
    store.WriteString("Servers", "POP3 Server", "pop.example.com");
    // The failure shows in sync's result.
    const auto synced = store.sync();
    QVERIFY(!synced.ok());
    // The error must name the blocking path so the person can see what stands in the way.
    QVERIFY2(synced.errorText().contains(dir.filePath("blocker")), qPrintable(synced.errorText()));
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
