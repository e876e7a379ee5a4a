// Guards one data root against a second program working on it at the same time: the window
// holds the lock for as long as it runs, and a command that changes state takes it for its
// duration. A lock left by a process that died is taken over at once.
#pragma once

#include "core/config/Result.h"

#include <QString>
#include <memory>

class QLockFile;

class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();

    static QString fileName() { return QStringLiteral("quorvex.lock"); }

    // Takes the lock in the data root; the error says who holds it, or why no lock could be
    // made there.
    Result<void> acquire(const QString& dataRoot);
    void release();
    bool isLocked() const;
    // The last acquire() failed because another program holds the lock (closing that program
    // helps; for a read-only data root it would not).
    bool heldElsewhere() const { return m_heldElsewhere; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_heldElsewhere = false;
};
