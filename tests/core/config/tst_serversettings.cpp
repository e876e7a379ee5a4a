/*
 * Checks ServerSettings, which loads the Servers group of a SettingsStore into properties, keeps
 * the check interval within bounds, and writes the group back. Tests write a raw INI file, call
 * LoadServers, then read values through getters or through QObject::property by name, so each
 * property name in load_data must be a declared property. Saves are checked by reading the file
 * with a separate QSettings. Whether the password reaches the file depends on the Save Password
 * flag at save time, while the password in memory stays either way, and change signals fire only
 * when a value actually changes.
 */
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the whole file with the given bytes.
void writeIni(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads back through a new QSettings on the same file; keys are given with plain blanks even
// though the file stores them as %20.
QString stored(const QString& ini, const QString& key)
{
    return QSettings(ini, QSettings::IniFormat).value(key).toString();
}

} // namespace

class ServerSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyStoreGivesDefaults();
    void load_data();
    void load();
    void saveWritesEveryKey();
    void handWrittenSavePasswordKeepsPassword();
    void passwordRule_data();
    void passwordRule();
    void minutes_data();
    void minutes();
    void signalsOnlyOnChange();
};

void ServerSettingsTest::emptyStoreGivesDefaults()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("s.ini"));
    ServerSettings servers(store);
    // With no file at all, loading is still ok and every value takes its default.
    QVERIFY(servers.LoadServers().ok());
    for (const QString& text : {servers.mailProgram(), servers.smtpServer(), servers.pop3Server(),
                                servers.userName(), servers.returnAddress()})
        QCOMPARE(text, QStringLiteral("<Please Enter>"));
    QCOMPARE(servers.password(), QString());
    QVERIFY(!servers.savePassword());
    QVERIFY(!servers.checkMail());
    // One minute by default, so intervalMs is 1 × 60000.
    QCOMPARE(servers.checkMinutes(), 1);
    QCOMPARE(servers.intervalMs(), 60000);
}

void ServerSettingsTest::load_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    // "0x0A" is hexadecimal for 10, while "ten" is not a number, so the default 1 stands.
    QTest::newRow("minutes hex") << QByteArray("Check%20Minutes=0x0A") << "checkMinutes"
                                 << QVariant(10);
    QTest::newRow("minutes word") << QByteArray("Check%20Minutes=ten") << "checkMinutes"
                                  << QVariant(1);
    // Zero or less would silently stop the timed checks: held within 1..60 as the page holds it.
    QTest::newRow("minutes zero") << QByteArray("Check%20Minutes=0") << "checkMinutes"
                                  << QVariant(1);
    QTest::newRow("minutes negative")
        << QByteArray("Check%20Minutes=-5") << "checkMinutes" << QVariant(1);
    // 600 lies above 60 and is held at 60, not thrown out in favour of the default.
    QTest::newRow("minutes too many")
        << QByteArray("Check%20Minutes=600") << "checkMinutes" << QVariant(60);
    QTest::newRow("check mail 2") << QByteArray("Check%20Mail=2") << "checkMail" << QVariant(true);
    // Written by hand, as people write booleans (the key with a plain blank, too).
    QTest::newRow("save password yes")
        << QByteArray("Save%20Password=yes") << "savePassword" << QVariant(true);
    QTest::newRow("save password On, key by hand")
        << QByteArray("Save Password= On ") << "savePassword" << QVariant(true);
    QTest::newRow("check mail true")
        << QByteArray("Check Mail=true") << "checkMail" << QVariant(true);
    QTest::newRow("check mail off")
        << QByteArray("Check Mail=off") << "checkMail" << QVariant(false);
    QTest::newRow("check mail nonsense gives default")
        << QByteArray("Check Mail=sometimes") << "checkMail" << QVariant(false);
    // With Save Password 0, the stored password is still loaded into memory; only the next save
    // decides whether it stays in the file.
    QTest::newRow("password shown without save")
        << QByteArray("MailPassword=hunter2\nSave%20Password=0") << "password"
        << QVariant(QStringLiteral("hunter2"));
    // An empty value stays empty rather than being replaced by the "<Please Enter>" placeholder
    // that a missing key gives.
    QTest::newRow("empty server kept empty")
        << QByteArray("POP3%20Server=") << "pop3Server" << QVariant(QString());
    // Quoted so the INI keeps the leading and trailing blanks; unlike the trusted server in the
    // filter settings, the program line comes back exactly, blanks included.
    QTest::newRow("mail program with blanks")
        << QByteArray("Mail%20Program=\"  claws-mail --online \"") << "mailProgram"
        << QVariant(QStringLiteral("  claws-mail --online "));
}

void ServerSettingsTest::load()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    writeIni(dir.filePath("s.ini"), "[Servers]\n" + lines + "\n");
    SettingsStore store(dir.filePath("s.ini"));
    ServerSettings servers(store);
    QVERIFY(servers.LoadServers().ok());
    // property() looks the value up by name; a misspelt name in a row gives an invalid QVariant,
    // which fails the comparison.
    QCOMPARE(servers.property(property.toLatin1()), value);
}

void ServerSettingsTest::saveWritesEveryKey()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    // The Other group is there to show that saving the Servers group leaves other groups alone.
    writeIni(ini, "[Servers]\nCheck%20Mail=2\nCheck%20Minutes=0x0A\n[Other]\nKeep=me\n");
    SettingsStore store(ini);
    ServerSettings servers(store);
    QVERIFY(servers.LoadServers().ok());
    servers.setPop3Server("pop3s://mail.example.com:995");
    // A bracketed IPv6 address with a port, and a URL with a scheme, must be stored as the given
    // text.
    servers.setSmtpServer("[2001:db8::1]:587");
    servers.setUserName("alice");
    servers.setReturnAddress("Alice <alice@example.com>");
    servers.setMailProgram("thunderbird -mail");
    QVERIFY(servers.SaveServers().ok());
    QCOMPARE(stored(ini, "Servers/POP3 Server"), QStringLiteral("pop3s://mail.example.com:995"));
    QCOMPARE(stored(ini, "Servers/SMTP Server"), QStringLiteral("[2001:db8::1]:587"));
    QCOMPARE(stored(ini, "Servers/User Name"), QStringLiteral("alice"));
    QCOMPARE(stored(ini, "Servers/Return Address"), QStringLiteral("Alice <alice@example.com>"));
    QCOMPARE(stored(ini, "Servers/Mail Program"), QStringLiteral("thunderbird -mail"));
    QCOMPARE(stored(ini, "Servers/Check Mail"), QStringLiteral("1")); // 2 written back as 1
    QCOMPARE(stored(ini, "Servers/Check Minutes"), QStringLiteral("10"));
    // Save Password was never set, so it is written as 0 and the password key is left empty.
    QCOMPARE(stored(ini, "Servers/Save Password"), QStringLiteral("0"));
    QCOMPARE(stored(ini, "Servers/MailPassword"), QString());
    QCOMPARE(stored(ini, "Other/Keep"), QStringLiteral("me"));
}

void ServerSettingsTest::handWrittenSavePasswordKeepsPassword()
{
    // The stored password survives the save right after the start when the person wrote
    // "yes" by hand.
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[Servers]\nMailPassword=hunter2\nSave Password=yes\n");
    SettingsStore store(ini);
    ServerSettings servers(store);
    QVERIFY(servers.LoadServers().ok());
    // Saving right after loading uses the flag read from "yes", which is true. The password is
    // therefore written again and the flag becomes "1", rather than the flag being taken as false
    // and the password erased.
    QVERIFY(servers.SaveServers().ok());
    QCOMPARE(stored(ini, "Servers/MailPassword"), QStringLiteral("hunter2"));
    QCOMPARE(stored(ini, "Servers/Save Password"), QStringLiteral("1"));
}

void ServerSettingsTest::passwordRule_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("expected");
    // A blank, an equals sign and a non-ASCII letter check that the password survives the INI
    // format.
    QTest::newRow("kept when saving") << true << "pa ss=wörd";
    QTest::newRow("erased when not") << false << "";
}

void ServerSettingsTest::passwordRule()
{
    QFETCH(bool, save);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[Servers]\nMailPassword=earlier\nSave%20Password=1\n");
    SettingsStore store(ini);
    ServerSettings servers(store);
    QVERIFY(servers.LoadServers().ok());
    QCOMPARE(servers.password(), QStringLiteral("earlier"));
    // The new password replaces the loaded "earlier" before saving, so the row that keeps it must
    // show the new one.
    servers.setPassword(QStringLiteral("pa ss=wörd"));
    servers.setSavePassword(save);
    QVERIFY(servers.SaveServers().ok());
    QCOMPARE(stored(ini, "Servers/MailPassword"), expected);
    // In memory the password stays for the rest of the session either way.
    QCOMPARE(servers.password(), QStringLiteral("pa ss=wörd"));
}

void ServerSettingsTest::minutes_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("interval");
    // stepMinutes adds the steps to the held value and keeps the result within 1 to 60; intervalMs
    // is minutes × 60000, so 6 gives 360000 and 60 gives 3600000.
    QTest::newRow("5 up") << 5 << 1 << 6 << 6 * 60000;
    QTest::newRow("1 down stays") << 1 << -1 << 1 << 60000;
    QTest::newRow("60 up stays") << 60 << 1 << 60 << 3600000;
    // The start is held first, so 0 becomes 1 and one step up gives 2.
    QTest::newRow("0 held at 1, up") << 0 << 1 << 2 << 2 * 60000;
    QTest::newRow("100 held at 60, down") << 100 << -1 << 59 << 59 * 60000;
    QTest::newRow("negative held at 1, no step") << -7 << 0 << 1 << 60000;
    // The largest int is held at 60 with no step, showing that the bound applies before any
    // conversion to milliseconds.
    QTest::newRow("largest held at 60") << std::numeric_limits<int>::max() << 0 << 60 << 3600000;
}

void ServerSettingsTest::minutes()
{
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(int, after);
    QFETCH(int, interval);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("s.ini"));
    ServerSettings servers(store);
    // Called without LoadServers; the setters work on the defaults alone.
    servers.setCheckMinutes(start);
    servers.stepMinutes(steps);
    QCOMPARE(servers.checkMinutes(), after);
    QCOMPARE(servers.intervalMs(), interval);
}

void ServerSettingsTest::signalsOnlyOnChange()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    writeIni(ini, "[Servers]\nPOP3%20Server=pop.example.com\n");
    SettingsStore store(ini);
    ServerSettings servers(store);
    // The spies are attached before loading, so changes made by LoadServers itself count.
    QSignalSpy pop(&servers, &ServerSettings::pop3ServerChanged);
    QSignalSpy smtp(&servers, &ServerSettings::smtpServerChanged);
    QVERIFY(servers.LoadServers().ok());
    QCOMPARE(pop.size(), 1);
    QCOMPARE(pop.at(0).at(0).toString(), QStringLiteral("pop.example.com"));
    QCOMPARE(smtp.size(), 0); // "<Please Enter>" both before and after
    // The file sets no minutes, so after the load the interval is still the default one minute.
    QCOMPARE(servers.intervalMs(), 60000);
    QSignalSpy minutes(&servers, &ServerSettings::checkMinutesChanged);
    servers.setCheckMinutes(0); // held at 1, which it already is
    QCOMPARE(minutes.size(), 0);
    QCOMPARE(servers.intervalMs(), 60000);
}

QTEST_GUILESS_MAIN(ServerSettingsTest)
#include "tst_serversettings.moc"
