// Ctrl-C or a TERM signal, turned into a Qt signal for as long as this object lives, so that a
// long command (a mail check, an account detection) can stop in order instead of being killed
// half-way. A second signal ends the program at once.
#pragma once

#include <QObject>
#include <csignal>
#include <memory>

class QSocketNotifier;

class StopSignal : public QObject
{
    Q_OBJECT

public:
    explicit StopSignal(QObject* parent = nullptr);
    ~StopSignal() override;

Q_SIGNALS:
    void stopRequested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    bool m_installed = false;
};
