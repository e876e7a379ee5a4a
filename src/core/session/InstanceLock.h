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

    // Takes the lock in the data root; the error says who holds it.
    Result<void> acquire(const QString& dataRoot);
    void release();
    bool isLocked() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};
