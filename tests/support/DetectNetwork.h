// A private network for account detection tests (tests/support/detectnet): a network namespace
// with its own hosts file and DNS server (dnsmasq), an HTTPS server whose certificate comes
// from the test CA, and POP3 and SMTP greetings on ports 110 and 587. A test names the hosts,
// the SRV records and the documents, then runs programs inside with command().
#pragma once

#include "TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class DetectNetwork
{
public:
    // Hosts mapped to the namespace's 127.0.0.1.
    void addHost(const QString& host) { m_hosts << host; }
    // A dnsmasq line, e.g. "srv-host=_pop3s._tcp.srv.test,pop.srv.test,995,0,0".
    void addDnsLine(const QString& line) { m_dns << line; }
    // A document served at https://HOST/PATH.
    bool addDocument(const QString& host, const QString& path, const QByteArray& bytes)
    {
        const QString file = m_dir.path() + QStringLiteral("/www/") + host + u'/' + path;
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            return false;
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Connections to https://HOST are taken and never answered.
    bool stall(const QString& host) { return addDocument(host, QStringLiteral("stall"), "1"); }

    // Starts the namespace and its servers; the text of what went wrong, or empty.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile names(m_dir.path() + QStringLiteral("/names"));
        QFile dns(m_dir.path() + QStringLiteral("/dnsmasq.conf"));
        if (!names.open(QIODevice::WriteOnly) || !dns.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the network's files");
        names.write((m_hosts.join(u'\n') + u'\n').toUtf8());
        dns.write((m_dns.join(u'\n') + u'\n').toUtf8());
        names.close();
        dns.close();
        const QString ca = QFileInfo(TestServers::instance().caFile()).absolutePath();
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.start(script(), {QStringLiteral("start"), m_dir.path(), ca,
                               QString::number(QCoreApplication::applicationPid())});
        if (!start.waitForFinished(60000) || start.exitCode() != 0)
            return QString::fromLocal8Bit(start.readAll());
        QFile netns(m_dir.path() + QStringLiteral("/netns"));
        if (!netns.open(QIODevice::ReadOnly))
            return QStringLiteral("the network has no name");
        m_name = QString::fromLatin1(netns.readAll().trimmed());
        return {};
    }
    ~DetectNetwork()
    {
        if (!m_name.isEmpty())
            QProcess::execute(script(), {QStringLiteral("stop"), m_dir.path()});
    }

    QString name() const { return m_name; }
    // The program and arguments that run `program arguments` inside the namespace.
    QString launcher() const { return QStringLiteral("ip"); }
    QStringList command(const QString& program, const QStringList& arguments) const
    {
        return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name, program} +
               arguments;
    }

private:
    static QString script()
    {
        return qEnvironmentVariable("QUORVEX_SOURCE_DIR") +
               QStringLiteral("/tests/support/detectnet");
    }

    QTemporaryDir m_dir;
    QStringList m_hosts;
    QStringList m_dns;
    QString m_name;
};
