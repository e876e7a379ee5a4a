#include "core/session/InstanceLock.h"

#include <QLockFile>

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock() = default;

Result<void> InstanceLock::acquire(const QString& dataRoot)
{
    release();
    const QString path = dataRoot + u'/' + fileName();
    auto lock = std::make_unique<QLockFile>(path);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return {};
    }
    // Qt 6.4 leaves error() at NoError when another process holds the lock, so ask who has it.
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->getLockInfo(&pid, &host, &application))
        return Error{
            QStringLiteral("Quorvex is already running on the data root \"%1\" "
                           "(%2, process %3)")
                .arg(dataRoot, application.isEmpty() ? QStringLiteral("quorvex") : application)
                .arg(pid)};
    return Error{QStringLiteral("Cannot create the lock file \"%1\"").arg(path)};
}

void InstanceLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool InstanceLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}
