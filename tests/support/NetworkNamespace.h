// A test host of the test's own: a network namespace with its loopback up and, when asked, a
// link to this machine (10.213.x.y/30), made by the test and removed when it ends. Tests send
// traffic only to loopback or to such a host; programs run inside it with exec().
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

class NetworkNamespace
{
public:
    explicit NetworkNamespace(bool linked = false)
    {
        static int made = 0;
        const qint64 pid = QCoreApplication::applicationPid();
        const int n = made++ % 4;
        m_name = QStringLiteral("qvx%1n%2").arg(pid).arg(n);
        m_link = QStringLiteral("qvh%1%2").arg(pid % 10000000).arg(n);
        // A /30 of its own, from the process id: tests running side by side do not meet.
        const int index = int((pid * 4 + n) % 16384);
        const QString net = QStringLiteral("10.213.%1.").arg(index / 64);
        const int base = (index % 64) * 4;
        m_hostSide = net + QString::number(base + 1);
        m_address = net + QString::number(base + 2);
        if (ip({QStringLiteral("netns"), QStringLiteral("add"), m_name}) != 0)
            return;
        m_made = true;
        bool ok = ip({QStringLiteral("netns"), QStringLiteral("exec"), m_name, QStringLiteral("ip"),
                      QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                      QStringLiteral("up")}) == 0;
        if (linked && ok) {
            const QString inside = m_link + QStringLiteral("x");
            ok = ip({"link", "add", m_link, "type", "veth", "peer", "name", inside}) == 0 &&
                 ip({"link", "set", inside, "netns", m_name}) == 0 &&
                 ip({"addr", "add", m_hostSide + "/30", "dev", m_link}) == 0 &&
                 ip({"link", "set", m_link, "up"}) == 0 &&
                 ip({"netns", "exec", m_name, "ip", "addr", "add", m_address + "/30", "dev",
                     inside}) == 0 &&
                 ip({"netns", "exec", m_name, "ip", "link", "set", inside, "up"}) == 0;
            m_linked = ok;
        }
        m_valid = ok;
    }
    ~NetworkNamespace()
    {
        for (const auto& process : m_processes) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(2000);
        }
        if (m_linked)
            ip({QStringLiteral("link"), QStringLiteral("del"), m_link});
        if (m_made)
            ip({QStringLiteral("netns"), QStringLiteral("del"), m_name});
    }
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool isValid() const { return m_valid; }
    QString name() const { return m_name; }
    // The namespace's end of the link: the test host's address.
    QString address() const { return m_address; }

    // The command line that runs `program` inside the namespace.
    QStringList exec(const QString& program, const QStringList& arguments) const
    {
        return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name, program} +
               arguments;
    }
    // Starts a server inside and waits for a line starting with `ready` on its output; it is
    // stopped when the namespace goes.
    QProcess* start(const QString& program, const QStringList& arguments,
                    const QByteArray& ready = "READY")
    {
        auto process = std::make_shared<QProcess>();
        process->start(QStringLiteral("ip"), exec(program, arguments));
        m_processes << process;
        QElapsedTimer clock;
        clock.start();
        QByteArray seen;
        while (clock.elapsed() < 30000 && process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(200);
            seen += process->readAllStandardOutput();
            if (seen.startsWith(ready) || seen.contains("\n" + ready))
                return process.get();
        }
        return nullptr;
    }
    // Runs a program inside to its end; its exit status.
    int run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            QByteArray* out = nullptr, QByteArray* err = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("ip"), exec(program, arguments));
        process.waitForFinished(180000);
        if (out)
            *out = process.readAllStandardOutput();
        if (err)
            *err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    static int ip(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("ip"), arguments);
        process.waitForFinished(30000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString m_name;
    QString m_link;
    QString m_hostSide;
    QString m_address;
    bool m_made = false;
    bool m_linked = false;
    bool m_valid = false;
    QList<std::shared_ptr<QProcess>> m_processes;
};
