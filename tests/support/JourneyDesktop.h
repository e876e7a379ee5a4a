// Journeys drive the shipped programs as a person does: a private X display (Xvfb) with a
// notification area (trayer), xdotool as the person's hands, and the built programs found in
// QUORVEX_BINARY_DIR.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

inline QString binary(const QString& name)
{
    return qEnvironmentVariable("QUORVEX_BINARY_DIR") + u'/' + name;
}

// Runs a helper program to its end and returns its standard output.
inline QByteArray run(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// A private X display with a notification area, and the person's hands on it (xdotool).
class Desktop
{
public:
    Desktop()
    {
        // Xvfb picks a free display itself and writes its number once it listens.
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1024x768x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!m_xvfb.canReadLine() && clock.elapsed() < 15000)
            m_xvfb.waitForReadyRead(500);
        const QByteArray number = m_xvfb.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        m_trayer.setProcessEnvironment(env());
        // The panel must be there before a program looks for a notification area. On a busy
        // machine trayer now and then ends before it has mapped its window: it is started
        // again then.
        for (int attempt = 0; attempt < 3 && trayWindow().isEmpty(); ++attempt) {
            if (m_trayer.state() != QProcess::NotRunning) {
                m_trayer.kill();
                m_trayer.waitForFinished(5000);
            }
            m_trayer.start(QStringLiteral("trayer"),
                           {QStringLiteral("--edge"), QStringLiteral("top"),
                            QStringLiteral("--align"), QStringLiteral("left"),
                            QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                            QStringLiteral("--width"), QStringLiteral("120"),
                            QStringLiteral("--height"), QStringLiteral("24")});
            m_trayer.waitForStarted(10000);
            QElapsedTimer waited;
            waited.start();
            while (trayWindow().isEmpty() && waited.elapsed() < 15000 &&
                   m_trayer.state() == QProcess::Running)
                QTest::qWait(200);
        }
        QVERIFY(!trayWindow().isEmpty());
    }
    ~Desktop()
    {
        for (QProcess* p : {&m_trayer, &m_xvfb}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(2000);
        }
    }

    bool isValid() const { return !m_display.isEmpty(); }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return e;
    }

    QByteArray xdotool(const QStringList& arguments) const
    {
        return run(QStringLiteral("xdotool"), arguments, env()).trimmed();
    }

    // The visible windows whose title matches `title` exactly.
    QStringList windows(const QString& title) const
    {
        const QByteArray found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), u'^' + QRegularExpression::escape(title) + u'$'});
        return QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts);
    }
    QString waitForWindow(const QString& title, int ms = 60000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            const QStringList ids = windows(title);
            if (!ids.isEmpty())
                return ids.last();
            QTest::qWait(200);
        }
        return {};
    }
    // Gives `window` the keyboard and types `keys` (xdotool names: Return, alt+n).
    void keys(const QString& window, const QString& keys) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }
    QString trayWindow() const
    {
        const QByteArray found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--class"), QStringLiteral("trayer")});
        return QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts).value(0);
    }
    // Opens the notification-area menu with the right button and picks an item by its
    // underlined letter.
    void trayMenu(const QString& letter) const
    {
        // The only icon in the area sits at its left end.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), trayWindow(),
                 QStringLiteral("10"), QStringLiteral("12")});
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(700);
        xdotool({QStringLiteral("key"), letter});
    }

    // Answers the box captioned "Quorvex" that has just opened: the keys go to every window of
    // that title, and the main window takes none of them.
    void answerQuorvex(const QString& keys) const
    {
        QTest::qWait(1000);
        for (const QString& id : windows(QStringLiteral("Quorvex")))
            this->keys(id, keys);
    }

private:
    QProcess m_xvfb;
    QProcess m_trayer;
    QString m_display;
};
