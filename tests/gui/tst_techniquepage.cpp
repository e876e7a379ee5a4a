// The reply limits on the "Technique" page: shown from the settings (defaults when absent) and
// written back at every change, so the next check uses what is on screen. "Start Quorvex when I
// log in" writes and removes the person's own autostart entry.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "core/filter/ReplyThrottle.h"
#include "core/session/AutostartEntry.h"
#include "core/session/Workspace.h"
#include "gui/TechniquePage.h"

#include <QCheckBox>
#include <QDir>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

class TechniquePageTest : public QObject
{
    Q_OBJECT

private slots:
    void replyLimits_data()
    {
        QTest::addColumn<QString>("stored"); // extra settings text
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("daily");
        QTest::newRow("defaults") << QString() << 24 << 200;
        QTest::newRow("stored values")
            << QStringLiteral(
                   "[Technique]\nReply%20Period%20Hours=48\nDaily%20Challenge%20Limit=7\n")
            << 48 << 7;
    }

    void replyLimits()
    {
        QFETCH(QString, stored);
        QFETCH(int, period);
        QFETCH(int, daily);
        TempDataRoot root;
        QFile f(root.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n" + stored.toUtf8());
        f.close();
        Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
        QVERIFY(ws.readDataRoot().ok());
        QVERIFY(ws.loadAll().ok());
        ScriptedPerson person;
        TechniquePage page(ws, person);

        auto* hours = page.findChild<QSpinBox*>("ReplyPeriodHours");
        auto* cap = page.findChild<QSpinBox*>("DailyChallengeLimit");
        QVERIFY(hours && cap);
        QCOMPARE(hours->value(), period);
        QCOMPARE(cap->value(), daily);

        cap->setValue(3);
        hours->setValue(12);
        const auto limits = ReplyThrottle::readLimits(ws.settings());
        QCOMPARE(limits.dailyChallenges, 3);
        QCOMPARE(limits.periodHours, 12);
    }

    void startAtLogin()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        TempDataRoot root;
        Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
        ScriptedPerson person;
        TechniquePage page(ws, person);
        auto* box = page.findChild<QCheckBox*>("StartAtLogin");
        QVERIFY(box);
        QVERIFY(!box->isChecked());

        box->click();
        QVERIFY(AutostartEntry::isOn());
        QFile entry(AutostartEntry::path());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(
            entry.readAll().contains("\nExec=\"" + AutostartEntry::program().toUtf8() + "\"\n"));
        box->click();
        QVERIFY(!QFile::exists(AutostartEntry::path()));
        QVERIFY(person.told.isEmpty());

        // Turned on elsewhere (quorvexctl, the desktop's settings): the page shows it when it
        // is shown again.
        QVERIFY(AutostartEntry::setOn(true, QStringLiteral("/usr/bin/quorvex")).ok());
        page.show();
        QVERIFY(box->isChecked());
        page.hide();
        QVERIFY(AutostartEntry::setOn(false, QStringLiteral("/usr/bin/quorvex")).ok());
        page.show();
        QVERIFY(!box->isChecked());

        // A write that fails is told, and the box shows what is really there.
        QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/autostart")));
        QVERIFY(QFile::link(config.filePath(QStringLiteral("elsewhere")), AutostartEntry::path()));
        box->click();
        QTRY_COMPARE(person.told.size(), 1);
        QVERIFY2(person.told.first().text.contains(AutostartEntry::path()),
                 qPrintable(person.told.first().text));
        QCOMPARE(person.told.first().icon, Person::Icon::Error);
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(config.filePath(QStringLiteral("elsewhere"))));
    }
};

QTEST_MAIN(TechniquePageTest)
#include "tst_techniquepage.moc"
