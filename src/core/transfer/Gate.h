// A one-shot signal that any number of other signals can trip, so that a coroutine can await
// "whichever of these happens first" with a timeout and no nested event loop.
#pragma once

#include <QObject>

class Gate : public QObject
{
    Q_OBJECT
public:
    bool hasFired() const { return m_fired; }
    void fire()
    {
        if (!m_fired) {
            m_fired = true;
            Q_EMIT fired();
        }
    }

Q_SIGNALS:
    // A plain public signal: awaiting a signal with a private-signal tag trips UBSan in QCoro.
    void fired();

private:
    bool m_fired = false;
};
