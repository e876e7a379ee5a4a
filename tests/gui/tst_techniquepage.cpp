// The reply limits on the "Technique" page: shown from the settings (defaults when absent) and
// written back at every change, so the next check uses what is on screen.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "core/filter/ReplyThrottle.h"
#include "core/session/Workspace.h"
#include "gui/TechniquePage.h"

#include <QSpinBox>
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
};

QTEST_MAIN(TechniquePageTest)
#include "tst_techniquepage.moc"
