/*
 * Runs a throwaway session bus and a gnome-keyring-daemon limited to secrets, under a temporary
 * home and runtime folder, so lookups from tests and from programs given env() reach this keyring.
 * The constructor brings things up in order: first the bus, then the keyring on that bus, then it
 * polls until the secrets name has an owner and a secret-tool lookup answers. A failed step
 * returns early and leaves the object not ready. Helpers run command-line tools on the bus through
 * tool(), and stopKeyring, pauseKeyring and resumeKeyring let a test make the keyring vanish or
 * hang.
 */
#include "PrivateKeyring.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

const QByteArray keyringPassword = "private-keyring-unlock";

// Only what a session bus needs to carry the keyring: no service activation, so nothing of
// the machine's is started on it.
const char* busConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateKeyring::PrivateKeyring()
{
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(runtime);
    // The runtime folder is limited to its owner (0700); the bus socket is created inside it.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        // %1 becomes runtime/bus, so each instance listens on its own socket in its own temporary
        // folder.
        f.write(QString::fromLatin1(busConfig).arg(runtime + QStringLiteral("/bus")).toUtf8());
    }
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    // --print-address=1 writes the bus address as a line on standard output, which is read below.
    // --nofork keeps the daemon as this QProcess's child, so terminate reaches it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(10000))
        return;
    QElapsedTimer clock;
    clock.start();
    while (!m_bus.canReadLine() && clock.elapsed() < 15000)
        m_bus.waitForReadyRead(500);
    // An empty line after the 15 s wait means no bus, and the object stays not ready.
    m_address = QString::fromLatin1(m_bus.readLine().trimmed());
    if (m_address.isEmpty())
        return;

    // env() already carries the bus address. HOME and the XDG folders point into the temporary
    // folder, so the keyring's files are created there.
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_keyring.setProcessEnvironment(e);
    m_keyring.setProcessChannelMode(QProcess::SeparateChannels);
    // --unlock reads the login keyring's password from the standard input and creates the
    // keyring with it the first time.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                     QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(10000))
        return;
    m_keyring.write(keyringPassword);
    // Closing the input tells the daemon where the password ends.
    m_keyring.closeWriteChannel();
    clock.restart();
    // Waits up to 30 s for the secrets name to get an owner, and gives up early if the daemon
    // exits.
    while (!keyringOnBus() && clock.elapsed() < 30000 && m_keyring.state() == QProcess::Running)
        QTest::qWait(100);
    // Ready once a lookup answers (an empty search is an answer).
    int status = -1;
    // status stays -1 only when secret-tool fails to start, runs over 30 s or dies by a signal. A
    // non-zero exit for "no match" still counts as an answer.
    tool(QStringLiteral("secret-tool"),
         {QStringLiteral("search"), QStringLiteral("server"), QStringLiteral("no-such-entry")}, {},
         &status);
    m_ready = keyringOnBus() && status >= 0;
}

PrivateKeyring::~PrivateKeyring()
{
    // A keyring stopped by SIGSTOP cannot act on terminate until it is continued. The keyring is
    // ended before the bus it sits on.
    resumeKeyring();
    for (QProcess* p : {&m_keyring, &m_bus}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(2000);
    }
}

// Points the bus address at the private daemon and drops the listed desktop variables. Base is
// taken by value, so the caller's copy is not altered.
QProcessEnvironment PrivateKeyring::env(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    for (const char* hint : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
        base.remove(QLatin1String(hint));
    return base;
}

// Makes the same changes as env(), but to this process's own environment. They stay in effect
// after the object is gone.
void PrivateKeyring::useInThisProcess() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
    for (const char* hint : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(hint);
}

// Closing the input lets tools that read a secret from standard input see its end. If the tool
// does not start, status is left as the caller preset it. A run over 30 s or one ended by a signal
// gives -1.
QByteArray PrivateKeyring::tool(const QString& program, const QStringList& arguments,
                                const QByteArray& input, int* status) const
{
    QProcess p;
    p.setProcessEnvironment(env());
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(30000);
    if (status)
        *status = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

bool PrivateKeyring::keyringOnBus() const
{
    const QByteArray said = tool(QStringLiteral("dbus-send"),
                                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                  QStringLiteral("--dest=org.freedesktop.DBus"),
                                  QStringLiteral("/org/freedesktop/DBus"),
                                  QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                  QStringLiteral("string:org.freedesktop.secrets")});
    // A failed dbus-send prints nothing and so reads as false.
    return said.contains("boolean true");
}

// Finds the item with attributes server=Quorvex and user=key. A non-zero exit, including no match,
// gives nullopt.
std::optional<QByteArray> PrivateKeyring::lookup(const QString& key) const
{
    int status = -1;
    const QByteArray secret = tool(QStringLiteral("secret-tool"),
                                   {QStringLiteral("lookup"), QStringLiteral("server"),
                                    QStringLiteral("Quorvex"), QStringLiteral("user"), key},
                                   {}, &status);
    if (status != 0)
        return std::nullopt;
    return secret;
}

bool PrivateKeyring::folderHolds(const QString& folder, const QByteArray& bytes)
{
    // Each regular file, hidden ones and those in subfolders included, is read whole. A file that
    // cannot be opened counts as not holding the bytes.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
            return true;
    }
    return false;
}

void PrivateKeyring::stopKeyring()
{
    // Resumes first so a paused daemon can handle terminate. Then it waits up to 10 s for the
    // secrets name to lose its owner, so later calls see no keyring.
    resumeKeyring();
    m_keyring.terminate();
    if (!m_keyring.waitForFinished(5000))
        m_keyring.kill();
    m_keyring.waitForFinished(2000);
    QElapsedTimer clock;
    clock.start();
    while (keyringOnBus() && clock.elapsed() < 10000)
        QTest::qWait(100);
}

void PrivateKeyring::pauseKeyring()
{
    // SIGSTOP freezes the daemon while its name stays on the bus, so calls to it get no answer
    // until resumeKeyring or the destructor sends SIGCONT.
    if (m_keyring.state() == QProcess::Running)
        ::kill(pid_t(m_keyring.processId()), SIGSTOP);
}

void PrivateKeyring::resumeKeyring()
{
    if (m_keyring.state() == QProcess::Running)
        ::kill(pid_t(m_keyring.processId()), SIGCONT);
}

bool PrivateKeyring::lock() const
{
    int status = -1;
    tool(QStringLiteral("dbus-send"),
         {QStringLiteral("--session"), QStringLiteral("--print-reply"),
          QStringLiteral("--dest=org.freedesktop.secrets"),
          QStringLiteral("/org/freedesktop/secrets"),
          QStringLiteral("org.freedesktop.Secret.Service.Lock"),
          QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")},
         {}, &status);
    // True only when dbus-send exits 0 after the Lock call on the login collection.
    return status == 0;
}
