// The programs' memory (the mail password, the SMTP AUTH token) never ends up in a core file.
#include "core/session/CoreDumps.h"

#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class CoreDumpsTest : public QObject
{
    Q_OBJECT

private slots:
    void disabled()
    {
        // In a child, so that this test process keeps its own settings.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const bool done = disableCoreDumps();
            rlimit limit{};
            const bool noCore =
                ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
            const bool undumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
            ::_exit(done && noCore && undumpable ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(CoreDumpsTest)
#include "tst_coredumps.moc"
