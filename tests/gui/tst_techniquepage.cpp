// The reply limits on the "Technique" page: shown from the settings (defaults when absent) and
// written back at every change, so the next check uses what is on screen. The trusted
// authentication server and the expiry days: shown from the filter settings, edited there,
// stored by the save; a server a check proposes is offered, and trusted only on the click.
// "Start Quorvex when I log in" writes and removes the person's own autostart entry.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "core/config/SettingKey.h"
#include "core/filter/ReplyThrottle.h"
#include "core/session/AutostartEntry.h"
#include "core/session/Workspace.h"
#include "gui/TechniquePage.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A loaded workspace whose settings hold the data root and `stored`.
std::unique_ptr<Workspace> workspaceWith(const TempDataRoot& root, const QString& stored)
{
    QFile f(root.settingsFile());
    if (!f.open(QIODevice::WriteOnly))
        return nullptr;
    f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n" + stored.toUtf8());
    f.close();
    auto ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
    if (!ws->readDataRoot().ok() || !ws->loadAll().ok())
        return nullptr;
    return ws;
}

} // namespace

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
        const auto opened = workspaceWith(root, stored);
        QVERIFY(opened);
        Workspace& ws = *opened;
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

    void forgedSendersAndExpiry_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("days");
        QTest::newRow("defaults") << QString() << QString() << 30;
        QTest::newRow("stored values")
            << QStringLiteral("[Technique]\nTrusted%20Authentication%20Server=mx.google.com\n"
                              "Expire%20Days=0\n")
            << QStringLiteral("mx.google.com") << 0;
    }

    void forgedSendersAndExpiry()
    {
        QFETCH(QString, stored);
        QFETCH(QString, server);
        QFETCH(int, days);
        TempDataRoot root;
        const auto opened = workspaceWith(root, stored);
        QVERIFY(opened);
        Workspace& ws = *opened;
        ScriptedPerson person;
        TechniquePage page(ws, person);
        page.show();

        auto* field = page.findChild<QLineEdit*>("TrustedAuthServer");
        auto* expire = page.findChild<QSpinBox*>("ExpireDays");
        auto* proposal = page.findChild<QLabel*>("TrustedAuthProposal");
        auto* trust = page.findChild<QPushButton*>("TrustProposedServer");
        QVERIFY(field && expire && proposal && trust);
        QCOMPARE(field->text(), server);
        QCOMPARE(expire->value(), days);
        QVERIFY(!proposal->isVisible() && !trust->isVisible());
        QCOMPARE(expire->text(), days == 0 ? QStringLiteral("never") : QStringLiteral("30 days"));

        // Typed, with stray blanks: the filter holds the bare name, and the save stores it.
        field->clear();
        QTest::keyClicks(field, " mx.example.net ");
        QCOMPARE(ws.filter().trustedAuthServer(), QByteArray("mx.example.net"));
        expire->setValue(45);
        QCOMPARE(ws.filter().expireDays(), 45);
        QVERIFY(ws.SaveAll().ok());
        QCOMPARE(ws.settings().read(SettingKey::TrustedAuthServer),
                 QStringLiteral("mx.example.net"));
        QCOMPARE(ws.settings().readInteger(SettingKey::ExpireDays), 45);

        // A check proposes a server only while none is trusted; the click trusts it.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(ws.filter().trustedAuthServer(), QByteArray());
        ws.filter().setProposedAuthServer("mx.google.com");
        QVERIFY(proposal->isVisible() && trust->isVisible());
        QVERIFY2(proposal->text().contains("mx.google.com"), qPrintable(proposal->text()));
        QCOMPARE(ws.filter().trustedAuthServer(), QByteArray());
        QTest::mouseClick(trust, Qt::LeftButton);
        QCOMPARE(ws.filter().trustedAuthServer(), QByteArray("mx.google.com"));
        QCOMPARE(field->text(), QStringLiteral("mx.google.com"));
        QVERIFY(!proposal->isVisible() && !trust->isVisible());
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
