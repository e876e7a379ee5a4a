#include "core/config/Keyring.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>
#include <QTimer>

#include <glib.h>
#include <qt6keychain/keychain.h>

namespace {

// The services QtKeychain can use: the freedesktop Secret Service (GNOME Keyring, KeePassXC,
// recent KWallet) and KWallet's own.
const QStringList keyringServices = {
    QStringLiteral("org.freedesktop.secrets"),
    QStringLiteral("org.kde.kwalletd6"),
    QStringLiteral("org.kde.kwalletd5"),
    QStringLiteral("org.kde.kwalletd"),
};

// QtKeychain's Secret Service backend answers through GLib's main context. The desktop
// program runs Qt on GLib's loop; quorvexctl runs Qt's own, lighter loop, and while a job is
// out, this fetches the keyring's answers for it.
class GlibAnswers
{
public:
    GlibAnswers()
    {
        const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        if (!loop || loop->inherits("QEventDispatcherGlib"))
            return;
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

QCoro::Task<QStringList> busNames(QDBusConnection bus, QString method, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    QDBusPendingReply<QStringList> reply = bus.asyncCall(call, timeoutMs);
    co_await reply;
    co_return reply.isValid() ? reply.value() : QStringList();
}

// Runs one job to its end or to the timeout. A job that does not answer in time is left to
// end by itself: the keyring library still holds it and will call back into it.
QCoro::Task<Keyring::Answer> finish(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    GlibAnswers answers;
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    Keyring::Answer answer;
    if (!finished) {
        job->setAutoDelete(true);
        answer.status = Keyring::Answer::NoAnswer;
        answer.reason = QCoreApplication::translate(
                            "Keyring", "the desktop keyring did not answer within %1 seconds")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        co_return answer;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        answer.status = Keyring::Answer::Done;
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            answer.secret = read->textData().toUtf8();
        break;
    case QKeychain::EntryNotFound:
        answer.status = Keyring::Answer::NotFound;
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        answer.status = Keyring::Answer::Refused;
        answer.reason = QCoreApplication::translate(
                            "Keyring", "the desktop keyring is locked or refused access (%1)")
                            .arg(job->errorString());
        break;
    case QKeychain::NoBackendAvailable:
        answer.status = Keyring::Answer::NoKeyring;
        answer.reason =
            QCoreApplication::translate("Keyring", "no desktop keyring runs in this session");
        break;
    default:
        answer.status = Keyring::Answer::Failed;
        answer.reason = QCoreApplication::translate("Keyring", "the desktop keyring failed (%1)")
                            .arg(job->errorString());
        break;
    }
    job->deleteLater();
    co_return answer;
}

} // namespace

QCoro::Task<bool> Keyring::present() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const int timeoutMs = int(m_timeout.count());
    const QStringList running = co_await busNames(bus, QStringLiteral("ListNames"), timeoutMs);
    const QStringList startable =
        co_await busNames(bus, QStringLiteral("ListActivatableNames"), timeoutMs);
    for (const QString& service : keyringServices) {
        if (running.contains(service) || startable.contains(service))
            co_return true;
    }
    co_return false;
}

QCoro::Task<Keyring::Answer> Keyring::read() const
{
    auto* job = new QKeychain::ReadPasswordJob(service());
    job->setKey(key());
    Answer answer = co_await finish(job, m_timeout);
    if (answer.status != Answer::NotFound)
        co_return answer;
    // A locked Secret Service hides its entries instead of refusing: "nothing there" from a
    // locked keyring would have the person type a password the keyring still holds.
    const bool locked = co_await defaultCollectionLocked();
    if (locked) {
        answer.status = Answer::Refused;
        answer.reason = QCoreApplication::translate("Keyring", "the desktop keyring is locked");
    }
    co_return answer;
}

QCoro::Task<bool> Keyring::defaultCollectionLocked() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QDBusPendingReply<QDBusVariant> reply = bus.asyncCall(call, int(m_timeout.count()));
    co_await reply;
    co_return reply.isValid() && reply.value().variant().toBool();
}

QCoro::Task<Keyring::Answer> Keyring::write(QByteArray secret) const
{
    auto* job = new QKeychain::WritePasswordJob(service());
    job->setKey(key());
    job->setTextData(QString::fromUtf8(secret));
    co_return co_await finish(job, m_timeout);
}

QCoro::Task<Keyring::Answer> Keyring::remove() const
{
    auto* job = new QKeychain::DeletePasswordJob(service());
    job->setKey(key());
    Answer answer = co_await finish(job, m_timeout);
    // Nothing there is as good as removed.
    if (answer.status == Answer::NotFound)
        answer.status = Answer::Done;
    co_return answer;
}
