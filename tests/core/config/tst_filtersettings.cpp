/*
 * Tests how FilterSettings reads, bounds and writes its values through a SettingsStore over a
 * temporary INI file. Each test writes a file by hand or starts with none, then loads one group
 * (Technique, MagicNumber or Suspend) with the matching Load call and checks the getters. Where a
 * test saves, it reads the result back with a separate QSettings. Setters are given out-of-range
 * values to show that the bounds still hold after loading, not only while reading. Load must come
 * before the getters are read, and Save before the file is read back.
 */
#include "core/config/FilterSettings.h"
#include "core/config/SettingsStore.h"
#include "core/filter/CodeGenerator.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the whole file, so the caller passes complete INI text including the group line.
void writeIni(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads with a fresh QSettings, so it sees only what has reached the disk, keyed as "Group/Key"
// with plain blanks.
QString stored(const QString& ini, const QString& key)
{
    return QSettings(ini, QSettings::IniFormat).value(key).toString();
}

} // namespace

class FilterSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void technique_data();
    void technique();
    void forgedSendersAndExpiry_data();
    void forgedSendersAndExpiry();
    void magicNumberIsGeneratedOnce();
    void storedMagicNumberIsUsedUnchanged();
    void magicNumbersDiffer();
    void suspend_data();
    void suspend();
};

void FilterSettingsTest::technique_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QString>("written");
    // An empty lines column writes only the group header, so the key is missing: the default 1 is
    // used and is also written on save.
    QTest::newRow("missing") << QByteArray() << 1 << "1";
    QTest::newRow("1") << QByteArray("Technique=1") << 1 << "1";
    QTest::newRow("2") << QByteArray("Technique=2") << 2 << "2";
    QTest::newRow("3") << QByteArray("Technique=3") << 3 << "3";
    QTest::newRow("4") << QByteArray("Technique=4") << 4 << "4";
    // Out of range never means "accept everything": the default, written back as such.
    QTest::newRow("0 means default") << QByteArray("Technique=0") << 1 << "1";
    QTest::newRow("9 means default") << QByteArray("Technique=9") << 1 << "1";
    QTest::newRow("negative means default") << QByteArray("Technique=-1") << 1 << "1";
    QTest::newRow("abc means default") << QByteArray("Technique=abc") << 1 << "1";
    // A 0x prefix is read as hexadecimal, so "0x3" loads as 3 and is written back in decimal.
    QTest::newRow("hex 3") << QByteArray("Technique=0x3") << 3 << "3";
    QTest::newRow("word means default") << QByteArray("Technique=stealth") << 1 << "1";
}

void FilterSettingsTest::technique()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, loaded);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[Technique]\n" + lines + "\n");
    SettingsStore store(ini);
    FilterSettings filter(store);
    QVERIFY(filter.LoadTechnique().ok());
    QCOMPARE(filter.technique(), loaded);
    // Each of 0, 5, 9 and -1 lies outside 1 to 4; the unchanged value afterwards shows that
    // setTechnique drops such a value rather than clamping or storing it.
    for (int outside : {0, 5, 9, -1})
        filter.setTechnique(outside); // ignored, never "accept everything"
    QCOMPARE(filter.technique(), loaded);
    QVERIFY(filter.SaveTechnique().ok());
    QCOMPARE(stored(ini, "Technique/Technique"), written);
}

void FilterSettingsTest::forgedSendersAndExpiry_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<int>("days");
    QTest::newRow("nothing stored: nothing trusted, 30 days") << QByteArray() << QByteArray() << 30;
    QTest::newRow("stored") << QByteArray("Trusted%20Authentication%20Server=mx.google.com\n"
                                          "Expire%20Days=7")
                            << QByteArray("mx.google.com") << 7;
    // The quotes keep the blanks inside the INI value, yet the trusted server comes back trimmed;
    // 0 days is accepted as a real value, not replaced by the default.
    QTest::newRow("blanks around the server, 0 days: never")
        << QByteArray("Trusted%20Authentication%20Server=\" mx.google.com \"\nExpire%20Days=0")
        << QByteArray("mx.google.com") << 0;
    // -3 lies outside the allowed days, so the default 30 is used and written.
    QTest::newRow("days out of range read as the default")
        << QByteArray("Expire%20Days=-3") << QByteArray() << 30;
    QTest::newRow("days not a number") << QByteArray("Expire%20Days=soon") << QByteArray() << 30;
}

void FilterSettingsTest::forgedSendersAndExpiry()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, server);
    QFETCH(int, days);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[Technique]\n" + lines + "\n");
    SettingsStore store(ini);
    FilterSettings filter(store);
    QVERIFY(filter.LoadTechnique().ok());
    QCOMPARE(filter.trustedAuthServer(), server);
    QCOMPARE(filter.expireDays(), days);
    // Never more than the table allows, whoever sets it.
    filter.setExpireDays(100000);
    QCOMPARE(filter.expireDays(), FilterSettings::maxExpireDays);
    // Restores the loaded days after the clamp check, so the saved file must match what was
    // loaded: 7 in gives 7 out.
    filter.setExpireDays(days);
    QVERIFY(filter.SaveTechnique().ok());
    QCOMPARE(stored(ini, "Technique/Trusted Authentication Server"), QString::fromUtf8(server));
    QCOMPARE(stored(ini, "Technique/Expire Days"), QString::number(days));
}

void FilterSettingsTest::magicNumberIsGeneratedOnce()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    QByteArray first;
    {
        SettingsStore store(ini);
        FilterSettings filter(store);
        QVERIFY(filter.LoadMagicNumber().ok());
        first = filter.magicNumber();
        // Requires exactly 25 capital letters; the value is passed as the failure message so a bad
        // one is shown.
        QVERIFY2(QRegularExpression("^[A-Z]{25}$").match(QString::fromLatin1(first)).hasMatch(),
                 first.constData());
        // Not stored until saved.
        QVERIFY(!QFile::exists(ini) || stored(ini, "MagicNumber/MagicNumber").isEmpty());
        // Saving here lets the second store below read the value from the file; equality there
        // shows the number is reused, not generated again.
        QVERIFY(filter.SaveMagicNumber().ok());
    }
    SettingsStore store(ini);
    FilterSettings filter(store);
    QVERIFY(filter.LoadMagicNumber().ok());
    QCOMPARE(filter.magicNumber(), first);
}

void FilterSettingsTest::storedMagicNumberIsUsedUnchanged()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[MagicNumber]\nMagicNumber=not 25 letters\n");
    SettingsStore store(ini);
    FilterSettings filter(store);
    QVERIFY(filter.LoadMagicNumber().ok());
    // A stored value is used as it stands even though it breaks the 25-letter pattern; only a
    // missing value leads to a new one.
    QCOMPARE(filter.magicNumber(), QByteArray("not 25 letters"));
}

void FilterSettingsTest::magicNumbersDiffer()
{
    // Two installations set up in the same second must not share a number.
    QTemporaryDir dir;
    // Two separate files, so each store finds no number and generates its own, one right after the
    // other.
    SettingsStore a(dir.filePath("a.ini"));
    SettingsStore b(dir.filePath("b.ini"));
    FilterSettings first(a);
    FilterSettings second(b);
    QVERIFY(first.LoadMagicNumber().ok());
    QVERIFY(second.LoadMagicNumber().ok());
    QVERIFY(first.magicNumber() != second.magicNumber());
}

void FilterSettingsTest::suspend_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("SuspendOnStart=1") << true;
    // Any nonzero number reads as true, as 2 shows, while a missing key reads as false.
    QTest::newRow("2") << QByteArray("SuspendOnStart=2") << true;
    QTest::newRow("0") << QByteArray("SuspendOnStart=0") << false;
}

void FilterSettingsTest::suspend()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[Suspend]\n" + lines + "\n");
    SettingsStore store(ini);
    FilterSettings filter(store);
    QVERIFY(filter.LoadSuspend().ok());
    QCOMPARE(filter.suspendOnStart(), loaded);
    // Flipping the value before saving makes the written text differ from the file's old one, so
    // the check proves the save wrote it: true is written as "1", false as "0".
    filter.setSuspendOnStart(!loaded);
    QVERIFY(filter.SaveSuspend().ok());
    QCOMPARE(stored(ini, "Suspend/SuspendOnStart"),
             loaded ? QStringLiteral("0") : QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(FilterSettingsTest)
#include "tst_filtersettings.moc"
