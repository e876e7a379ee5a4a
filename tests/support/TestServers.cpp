/*
 * Finds or starts the local mail servers and hands tests mailboxes on them. The singleton's
 * constructor starts a set of its own through the servers script when QUORVEX_TEST_SERVERS_DIR is
 * unset, copies the variables of the env file the script writes into this process, then reads
 * every port from the environment. Any setup failure ends the process with status 2. Mailboxes are
 * Maildirs under the servers' home folder with one passwd file each; messages are written into
 * tmp, renamed into new, and read back from new and cur in the order of the number that starts
 * their names. Messages the SMTP sink received are found through a JSON envelope file beside each
 * .eml file.
 */
#include "TestServers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Ends the whole test process instead of returning, so no test goes on against servers that are
// not there.
[[noreturn]] void fatal(const QString& text)
{
    std::fprintf(stderr, "TestServers: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::exit(2);
}

// Unset, non-numeric, zero, negative or above 65535 is fatal, so the cast to quint16 cannot wrap;
// e.g. "70000" fails while "1143" gives 1143.
quint16 portFrom(const char* name)
{
    bool ok = false;
    const int port = qEnvironmentVariable(name).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        fatal(QStringLiteral("%1 is not set to a port").arg(QLatin1String(name)));
    return quint16(port);
}

// QUORVEX_SOURCE_DIR wins when set; otherwise the script is looked for beside this source file, by
// the path recorded when it was compiled.
QString scriptPath()
{
    const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/support/servers");
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/servers");
}

// Run as any other user this changes nothing and the path keeps this process's owner.
void giveToMailUser(const QString& path)
{
    // Dovecot reads and writes the Maildir as uid 65534; only root can hand it over.
    if (::geteuid() == 0) {
        if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            fatal(QStringLiteral("cannot hand %1 to the mail user").arg(path));
    }
}

// Dovecot numbers new messages by the number that starts the file name.
quint64 nextMessageNumber()
{
    // Seeded once from the clock, milliseconds times 1000, then one more per call; e.g.
    // 1,700,000,000,000 ms gives 1,700,000,000,000,001 first, then 1,700,000,000,000,002.
    static quint64 next = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    return ++next;
}

} // namespace

// A function-local static, built on the first call only, so servers are started at most once per
// process and every port is checked before a test reads one.
TestServers& TestServers::instance()
{
    static TestServers servers;
    return servers;
}

TestServers::TestServers()
{
    // startOwn must leave this variable set through the env file, or the check for the env file
    // just below fails.
    if (qEnvironmentVariableIsEmpty("QUORVEX_TEST_SERVERS_DIR"))
        startOwn();
    m_dir = qEnvironmentVariable("QUORVEX_TEST_SERVERS_DIR");
    if (!QFileInfo::exists(m_dir + QStringLiteral("/env")))
        fatal(QStringLiteral("no running servers in %1 (QUORVEX_TEST_SERVERS_DIR)").arg(m_dir));
    m_popPort = portFrom("QUORVEX_TEST_POP_PORT");
    m_pop3sPort = portFrom("QUORVEX_TEST_POP3S_PORT");
    m_smtpPort = portFrom("QUORVEX_TEST_SMTP_PORT");
    m_smtpsPort = portFrom("QUORVEX_TEST_SMTPS_PORT");
    m_xoauth2Pop3sPort = portFrom("QUORVEX_TEST_XOAUTH2_POP3S_PORT");
    m_oauthbearerPop3sPort = portFrom("QUORVEX_TEST_OAUTHBEARER_POP3S_PORT");
    m_xoauth2SmtpsPort = portFrom("QUORVEX_TEST_XOAUTH2_SMTPS_PORT");
    m_oauthbearerSmtpsPort = portFrom("QUORVEX_TEST_OAUTHBEARER_SMTPS_PORT");
    // A QUORVEX_CA_FILE set from outside is kept; otherwise it names this set's CA for anything in
    // this process that reads it.
    if (qEnvironmentVariableIsEmpty("QUORVEX_CA_FILE"))
        qputenv("QUORVEX_CA_FILE", QFile::encodeName(caFile()));
}

void TestServers::startOwn()
{
    // A short name: Dovecot's socket paths must stay within the Unix limit.
    QTemporaryDir dir(QStringLiteral("/tmp/qvx-XXXXXX"));
    if (!dir.isValid())
        fatal(QStringLiteral("cannot make a directory for the servers"));
    // The servers live in this directory, so it must survive the QTemporaryDir going out of scope.
    dir.setAutoRemove(false);
    QProcess start;
    // Merged so that a failed start shows all of the script's output in the fatal message.
    start.setProcessChannelMode(QProcess::MergedChannels);
    // The script stops the servers and removes the directory once this process is gone,
    // however it ends.
    start.start(scriptPath(), {QStringLiteral("start"), dir.path(),
                               QString::number(QCoreApplication::applicationPid())});
    // Up to 60 seconds for the script; a timeout, a crash or a non-zero exit code is fatal.
    if (!start.waitForFinished(60000) || start.exitStatus() != QProcess::NormalExit ||
        start.exitCode() != 0)
        fatal(QStringLiteral("could not start the test servers with %1:\n%2")
                  .arg(scriptPath(), QString::fromLocal8Bit(start.readAll())));
    QFile env(dir.path() + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly))
        fatal(QStringLiteral("the servers wrote no %1").arg(env.fileName()));
    // Each line is NAME=value with or without a leading "export " (seven characters); lines with
    // no '=' or with it first, such as blank ones, are skipped. Values are taken as written,
    // quotes included; e.g. "export QUORVEX_TEST_POP_PORT=1110" sets that variable to 1110.
    for (const QByteArray& line : env.readAll().split('\n')) {
        const QByteArray assignment = line.startsWith("export ") ? line.mid(7) : line;
        const qsizetype equals = assignment.indexOf('=');
        if (equals > 0)
            qputenv(assignment.left(equals).constData(), assignment.mid(equals + 1));
    }
}

TestServers::~TestServers() = default;

QByteArray TestServers::uniqueAddress(const QByteArray& domain)
{
    // The pid, a counter and a random base-36 number keep addresses apart across test processes
    // and calls; e.g. pid 4242 on its first call gives "r4242-1-" then the random part,
    // "@example.test".
    static int counter = 0;
    return "r" + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
           QByteArray::number(++counter) + '-' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + '@' + domain;
}

TestServers::Mailbox TestServers::newMailbox(const QByteArray& password)
{
    // Same scheme with 'x' separators, e.g. "u4242x1x" plus the random part; the name also becomes
    // a home folder and a passwd file name below.
    static int counter = 0;
    Mailbox mailbox;
    mailbox.user = "u" + QByteArray::number(QCoreApplication::applicationPid()) + 'x' +
                   QByteArray::number(++counter) + 'x' +
                   QByteArray::number(QRandomGenerator::global()->generate(), 36);
    mailbox.password = password;
    // The passwd line is user:{PLAIN}password plus a newline, so a ':' or a line break would split
    // it into wrong fields or lines.
    if (password.contains(':') || password.contains('\n'))
        fatal(QStringLiteral("a test password cannot hold ':' or a line break"));

    const QString home = m_dir + QStringLiteral("/home/") + QString::fromLatin1(mailbox.user);
    mailbox.maildir = home + QStringLiteral("/Maildir");
    // mkpath also makes home and Maildir on the way; cur, new and tmp are the three folders of a
    // Maildir.
    for (const char* sub : {"/cur", "/new", "/tmp"}) {
        if (!QDir().mkpath(mailbox.maildir + QLatin1String(sub)))
            fatal(QStringLiteral("cannot make %1").arg(mailbox.maildir));
    }
    // Parents first, each handed over on its own, since chown does not recurse.
    for (const QString& path :
         {home, mailbox.maildir, mailbox.maildir + QStringLiteral("/cur"),
          mailbox.maildir + QStringLiteral("/new"), mailbox.maildir + QStringLiteral("/tmp")})
        giveToMailUser(path);

    // One passwd file per user, written whole before Dovecot can look for it.
    const QString usersFile = m_dir + QStringLiteral("/users/") + QString::fromLatin1(mailbox.user);
    // QSaveFile writes a temporary file and renames it on commit, so the passwd file appears
    // complete or not at all.
    QSaveFile save(usersFile);
    const QByteArray line = mailbox.user + ":{PLAIN}" + password + '\n';
    if (!save.open(QIODevice::WriteOnly) || save.write(line) != line.size())
        fatal(QStringLiteral("cannot write %1").arg(usersFile));
    save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (!save.commit())
        fatal(QStringLiteral("cannot write %1").arg(usersFile));
    return mailbox;
}

void TestServers::putMessage(const Mailbox& mailbox, const QByteArray& bytes)
{
    // A Maildir unique name: the next number, M0P with the pid, Q1 and a fixed host part, e.g.
    // "1700000000000000001.M0P4242Q1.quorvex-test"; the leading number is what messageFiles sorts
    // by.
    const QString name = QStringLiteral("%1.M0P%2Q1.quorvex-test")
                             .arg(nextMessageNumber())
                             .arg(QCoreApplication::applicationPid());
    // Written, given permissions and handed over in tmp first, then renamed into new, so the
    // server never finds a partly written message there.
    const QString temporary = mailbox.maildir + QStringLiteral("/tmp/") + name;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fatal(QStringLiteral("cannot write %1").arg(temporary));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    giveToMailUser(temporary);
    if (!QFile::rename(temporary, mailbox.maildir + QStringLiteral("/new/") + name))
        fatal(QStringLiteral("cannot deliver %1").arg(temporary));
}

QStringList TestServers::messageFiles(const Mailbox& mailbox) const
{
    QList<QPair<quint64, QString>> found;
    // Both folders count, since Maildir moves messages from new to cur once they are seen; each is
    // keyed by the number before the first dot.
    for (const char* sub : {"/new", "/cur"}) {
        const QDir dir(mailbox.maildir + QLatin1String(sub));
        for (const QString& name : dir.entryList(QDir::Files)) {
            // A name whose first part is not a number keys as 0 and sorts first.
            found.append({name.section(QLatin1Char('.'), 0, 0).toULongLong(), dir.filePath(name)});
        }
    }
    // Pairs sort by number, then by path when numbers are equal.
    std::sort(found.begin(), found.end());
    QStringList files;
    for (const auto& entry : found)
        files << entry.second;
    return files;
}

QList<QByteArray> TestServers::messages(const Mailbox& mailbox) const
{
    QList<QByteArray> result;
    // A file that is gone or will not open between listing and reading is left out.
    for (const QString& path : messageFiles(mailbox)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            result << file.readAll();
    }
    return result;
}

QList<TestServers::SentMessage> TestServers::sentTo(const QByteArray& recipient) const
{
    QList<SentMessage> result;
    const QDir dir(m_dir + QStringLiteral("/smtp"));
    // Envelopes are taken in file-name order, and only *.json names are listed, so each .eml is
    // reached through its envelope.
    QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // The small envelope file decides; the message itself is opened only on a match. A
        // half-written envelope does not parse and so matches nothing.
        const QString base = dir.filePath(name.chopped(5));
        QFile json(base + QStringLiteral(".json"));
        if (!json.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject meta = QJsonDocument::fromJson(json.readAll()).object();
        SentMessage message;
        for (const QJsonValue& to : meta.value(QStringLiteral("rcpt_tos")).toArray())
            message.rcptTos << to.toString().toUtf8();
        // Recipients compare as exact bytes, so an address differing only in case does not match.
        if (!message.rcptTos.contains(recipient))
            continue;
        QFile eml(base + QStringLiteral(".eml"));
        if (!eml.open(QIODevice::ReadOnly))
            continue; // still being written
        for (const QJsonValue& option : meta.value(QStringLiteral("mail_options")).toArray())
            message.mailOptions << option.toString().toUtf8();
        // A key missing from the envelope gives empty bytes, or false for tls.
        message.mailFrom = meta.value(QStringLiteral("mail_from")).toString().toUtf8();
        message.login = meta.value(QStringLiteral("login")).toString().toUtf8();
        message.helo = meta.value(QStringLiteral("helo")).toString().toUtf8();
        message.tls = meta.value(QStringLiteral("tls")).toBool();
        message.mechanism = meta.value(QStringLiteral("mechanism")).toString().toUtf8();
        message.bytes = eml.readAll();
        result << message;
    }
    return result;
}
