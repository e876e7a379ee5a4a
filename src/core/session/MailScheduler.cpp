/*
 * Keeps the mail check timer, the suspension flag, the run state and the status texts in step, and
 * signals each change to the window and the tray. The private setters return early on an unchanged
 * value, so their signals mark real changes. A run is bracketed by beginRun(), which stops the
 * timer and saves its switch in m_timerWasEnabled, and endRun(), which restores that switch;
 * followCheckMail() writes into the saved switch while a run holds the timer. The tray shows the
 * busy image during a run, otherwise the suspended image or the resting image.
 */
#include "core/session/MailScheduler.h"

#include "core/config/ServerSettings.h"

#include <QAbstractItemModel>

MailScheduler::MailScheduler(const ServerSettings& servers, QObject* parent)
    : QObject(parent), m_servers(servers), m_intervalMs(servers.intervalMs())
{
    // A tick that falls due while the thread is busy is delivered once, later: QTimer never
    // queues more than one.
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.setInterval(m_intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MailScheduler::MailTimerTimer);
    connect(&servers, &ServerSettings::checkMailChanged, this, &MailScheduler::followCheckMail);
    connect(&servers, &ServerSettings::checkMinutesChanged, this,
            [this] { setInterval(m_servers.intervalMs()); });
    // m_timerEnabled starts false, so a "Check Mail" that is on passes setTimerEnabled's equality
    // check and starts the timer, while off leaves it stopped.
    followCheckMail(servers.checkMail());
}

void MailScheduler::setRequests(const QAbstractItemModel* requests)
{
    m_requests = requests;
}

// Example: 2 requests and 0 messages give RequestsWaiting, 2 and 3 give BothWaiting, and 0 and 3
// give MessagesWaiting.
int MailScheduler::restingImage(int requests, qint32 messages)
{
    if (requests > 0)
        return messages != 0 ? BothWaiting : RequestsWaiting;
    return messages > 0 ? MessagesWaiting : NothingWaiting;
}

void MailScheduler::followCheckMail(bool on)
{
    if (m_running) {
        // The run gives the timer back when it ends; it must give back what the person chose
        // meanwhile, not what held when the run began.
        m_timerWasEnabled = on;
        return;
    }
    setTimerEnabled(on);
}

void MailScheduler::suspend()
{
    setSuspended(true);
    // During a run the busy image stays; endRun() shows the suspended image when the run ends.
    if (!m_running)
        setTrayImage(SuspendedImage);
}

void MailScheduler::SuspendQuorvex1Click()
{
    if (m_suspended) {
        setSuspended(false);
        if (!m_running)
            setTrayImage(restingImage(requestCount(), m_messageCount));
    } else {
        suspend();
    }
}

void MailScheduler::PopClientStateChanged(const QString& stateText)
{
    const QString text = tr("Status: ") + stateText;
    if (text == m_popStatus)
        return;
    m_popStatus = text;
    emit popStatusChanged(text);
}

void MailScheduler::PopClientRefreshMessageCount(qint32 number)
{
    m_messageCount = number;
    m_goodMessages = QString::number(number);
    emit messageCountChanged(number);
}

bool MailScheduler::beginRun()
{
    // Runs before the running check, so even a refused start lifts the suspension.
    setSuspended(false);
    if (m_running)
        return false;
    m_running = true;
    emit runningChanged(true);
    setTrayImage(RunInProgress);
    // Saved before the timer is switched off below, or the saved value would always be false.
    m_timerWasEnabled = m_timerEnabled;
    setTimerEnabled(false);
    setCheckEnabled(false);
    return true;
}

void MailScheduler::endRun()
{
    if (!m_running)
        return;
    m_running = false;
    // Reenabling restarts a full interval through applyTimer().
    setTimerEnabled(m_timerWasEnabled);
    setCheckEnabled(true);
    setTrayImage(m_suspended ? SuspendedImage : restingImage(requestCount(), m_messageCount));
    emit runningChanged(false);
}

void MailScheduler::requestStop()
{
    // Only signals; the run calls endRun() itself when it has stopped.
    if (m_running)
        emit stopRequested();
}

void MailScheduler::MailTimerTimer()
{
    // A suspended tick is dropped, not saved, and the timer keeps running.
    if (!m_suspended)
        emit runRequested();
}

void MailScheduler::setTimerEnabled(bool enabled)
{
    if (enabled == m_timerEnabled)
        return;
    m_timerEnabled = enabled;
    applyTimer();
}

void MailScheduler::setInterval(int ms)
{
    if (ms == m_intervalMs)
        return;
    m_intervalMs = ms;
    applyTimer();
}

void MailScheduler::applyTimer()
{
    // (Re)starting counts a full interval from now.
    if (m_timerEnabled) {
        m_timer.setInterval(m_intervalMs);
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void MailScheduler::setTrayImage(int image)
{
    if (image == m_trayImage)
        return;
    m_trayImage = image;
    emit trayImageChanged(image);
}

void MailScheduler::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    emit suspendedChanged(suspended);
}

void MailScheduler::setCheckEnabled(bool enabled)
{
    if (enabled == m_checkEnabled)
        return;
    m_checkEnabled = enabled;
    emit checkMessagesEnabledChanged(enabled);
}

int MailScheduler::requestCount() const
{
    // The QPointer is null when no model was set or it was destroyed, which counts as no requests.
    return m_requests ? m_requests->rowCount() : 0;
}

void MailScheduler::setLastCheckText(const QString& text)
{
    if (text == m_lastCheck)
        return;
    m_lastCheck = text;
    emit lastCheckChanged(text);
}
