// Decides when mail check runs start and what the status shows: the check timer, suspension,
// the POP status line, the message count and the notification-area image. Whether timed runs
// are on and how often they come is ServerSettings' ("Check Mail", "Check Minutes"); the
// timer follows it. The window's controls and the tray bind to it; runs bracket themselves
// with beginRun()/endRun().
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAbstractItemModel;
class ServerSettings;

class MailScheduler : public QObject
{
    Q_OBJECT

public:
    // Images of the notification-area icon.
    enum Image
    {
        NothingWaiting = 0,
        RequestsWaiting = 1,
        MessagesWaiting = 2,
        SuspendedImage = 3,
        BothWaiting = 4,
        RunInProgress = 5,
    };

    // Follows `servers` for the timer's switch and interval; `servers` outlives it.
    explicit MailScheduler(const ServerSettings& servers, QObject* parent = nullptr);

    // The pending requests; their row count feeds the resting-image rule.
    void setRequests(const QAbstractItemModel* requests);

    // The resting-image rule for r pending requests and m messages on the server.
    static int restingImage(int requests, qint32 messages);

    // --- the check timer ---
    const QTimer& MailTimer() const { return m_timer; }
    bool mailTimerEnabled() const { return m_timerEnabled; }
    int mailTimerInterval() const { return m_intervalMs; }

    // --- suspension ---
    bool Suspended() const { return m_suspended; }
    // Suspends without a click (the start-up option).
    void suspend();
    // The menu item "&Suspend Processing": toggles the suspension.
    void SuspendQuorvex1Click();

    // --- status ---
    QString PopStatusText() const { return m_popStatus; }
    QString GoodMessagesText() const { return m_goodMessages; }
    qint32 MessageCount() const { return m_messageCount; }
    int trayImage() const { return m_trayImage; }
    bool checkMessagesEnabled() const { return m_checkEnabled; }
    // What the last check fetched and what it knew already ("1 new, 2,000 known"); empty
    // before the first.
    QString LastCheckText() const { return m_lastCheck; }
    void setLastCheckText(const QString& text);
    bool running() const { return m_running; }

    // The POP connection's state text changed.
    void PopClientStateChanged(const QString& stateText);
    // The POP server reported its message count.
    void PopClientRefreshMessageCount(qint32 number);

    // --- the run's start and end steps ---
    // Ends any suspension; when no run is in progress, shows the busy image, stops the timer
    // (remembering whether it ran) and disables the check button, and returns true. A start
    // while a run is in progress returns false and leaves the run's state alone.
    bool beginRun();
    // Gives the timer back, enables the check button and shows the resting image (or the
    // suspended image, when the person suspended processing during the run).
    void endRun();
    // Asks the run under way to stop (the window's close, a logout); the run ends in order,
    // deleting nothing, and endRun() follows. Nothing happens when no run is under way.
    void requestStop();

public slots:
    // A tick of the timer: asks for a run unless processing is suspended.
    void MailTimerTimer();

signals:
    // A timed run is due.
    void runRequested();
    void suspendedChanged(bool suspended);
    void popStatusChanged(const QString& text);
    void messageCountChanged(qint32 count);
    void trayImageChanged(int image);
    void checkMessagesEnabledChanged(bool enabled);
    void runningChanged(bool running);
    void lastCheckChanged(const QString& text);
    void stopRequested();

private:
    // "Check Mail" changed: switching on starts a full interval.
    void followCheckMail(bool on);
    void setTimerEnabled(bool enabled);
    void setInterval(int ms);
    void applyTimer();
    void setTrayImage(int image);
    void setSuspended(bool suspended);
    void setCheckEnabled(bool enabled);
    int requestCount() const;

    const ServerSettings& m_servers;
    QTimer m_timer;
    bool m_timerEnabled = false;
    int m_intervalMs;
    bool m_suspended = false;
    QString m_popStatus = tr("Status: Disconnected");
    QString m_goodMessages = tr("<Unknown>");
    QString m_lastCheck;
    qint32 m_messageCount = 0;
    int m_trayImage = NothingWaiting;
    bool m_checkEnabled = true;
    bool m_running = false;
    bool m_timerWasEnabled = false;
    QPointer<const QAbstractItemModel> m_requests;
};
