// A shipped program started as a process by a journey, ended when the journey is done.
#pragma once

#include "JourneyDesktop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

// The desktop program as a process.
struct Program
{
    QProcess process;

    void start(const QProcessEnvironment& env, const QString& program = binary("quorvex"),
               const QStringList& arguments = {})
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        process.waitForStarted(10000);
    }
    bool running() const { return process.state() == QProcess::Running; }
    // Waits for the end; false when it did not end or ended by a signal.
    bool endedCleanly(int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (running() && clock.elapsed() < ms)
            QTest::qWait(100);
        return !running() && process.exitStatus() == QProcess::NormalExit;
    }
    ~Program()
    {
        if (running()) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};
