/*
 * Takes an exclusive lock file in a data root through QLockFile, and on failure says why: another
 * process holds it, the root is not a folder, or it is read-only. acquire first drops any lock
 * this object already holds, so each object holds at most one; release unlocks and drops it;
 * isLocked asks the held lock.
 */
#include "core/session/InstanceLock.h"

#include <QFileInfo>
#include <QLockFile>

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock() = default;

Result<void> InstanceLock::acquire(const QString& dataRoot)
{
    // Drops the lock already held first, even one on another data root.
    release();
    m_heldElsewhere = false;
    const QString path = dataRoot + u'/' + fileName();
    auto lock = std::make_unique<QLockFile>(path);
    // A timeout of 0 tries once without waiting; on failure the local lock object is discarded at
    // return.
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return {};
    }
    // Qt 6.4 leaves error() at NoError when another process holds the lock, so ask who has it.
    qint64 pid = 0;
    QString host;
    QString application;
    // Readable lock info means a lock file exists with a holder; without it the folder itself is
    // checked.
    if (lock->getLockInfo(&pid, &host, &application)) {
        m_heldElsewhere = true;
        return Error{
            QStringLiteral("Quorvex is already running on the data root \"%1\" "
                           "(%2, process %3)")
                .arg(dataRoot, application.isEmpty() ? QStringLiteral("quorvex") : application)
                .arg(pid)};
    }
    const QFileInfo folder(dataRoot);
    if (!folder.isDir())
        return Error{QStringLiteral("Cannot create the lock file \"%1\": the data root \"%2\" is "
                                    "not a folder")
                         .arg(path, dataRoot)};
    if (!folder.isWritable())
        return Error{QStringLiteral("Cannot create the lock file \"%1\": the data root \"%2\" is "
                                    "read-only for this user (it needs write permission)")
                         .arg(path, dataRoot)};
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
    // m_lock is null after release() or a failed acquire().
    return m_lock && m_lock->isLocked();
}
