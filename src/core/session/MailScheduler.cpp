#include "core/session/MailScheduler.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <limits>

MailScheduler::MailScheduler(QObject* parent) : QObject(parent)
{
    // A tick that falls due while the thread is busy is delivered once, later: QTimer never
    // queues more than one.
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.setInterval(m_intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MailScheduler::MailTimerTimer);
}

void MailScheduler::setRequests(const QAbstractItemModel* requests)
{
    m_requests = requests;
}

int MailScheduler::restingImage(int requests, qint32 messages)
{
    if (requests > 0)
        return messages != 0 ? BothWaiting : RequestsWaiting;
    return messages > 0 ? MessagesWaiting : NothingWaiting;
}

qint32 MailScheduler::leadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            value = qint64(std::numeric_limits<qint32>::max()) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

void MailScheduler::ProcessMailEveryClick(bool checked)
{
    if (checked == m_processMailEvery)
        return;
    m_processMailEvery = checked;
    emit processMailEveryChanged(checked);
    if (m_running) {
        // The run gives the timer back when it ends; it must give back what the person chose
        // meanwhile, not what held when the run began.
        m_timerWasEnabled = checked;
        return;
    }
    setTimerEnabled(checked);
}

void MailScheduler::setMinutesText(const QString& text)
{
    if (text != m_minutesText) {
        m_minutesText = text;
        emit minutesTextChanged(text);
    }
    // Minutes beyond what a timer can count are held at the longest interval it takes.
    const qint64 ms = qint64(leadingInteger(text)) * 60000;
    setInterval(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

void MailScheduler::MinutesUpDownClick(int step)
{
    const qint64 value = qint64(leadingInteger(m_minutesText)) + step;
    setMinutesText(QString::number(std::clamp<qint64>(value, MinimumMinutes, MaximumMinutes)));
}

void MailScheduler::suspend()
{
    setSuspended(true);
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
    const QString text = QStringLiteral("Status: ") + stateText;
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
    setSuspended(false);
    if (m_running)
        return false;
    m_running = true;
    emit runningChanged(true);
    setTrayImage(RunInProgress);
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
    setTimerEnabled(m_timerWasEnabled);
    setCheckEnabled(true);
    setTrayImage(m_suspended ? SuspendedImage : restingImage(requestCount(), m_messageCount));
    emit runningChanged(false);
}

void MailScheduler::requestStop()
{
    if (m_running)
        emit stopRequested();
}

void MailScheduler::MailTimerTimer()
{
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
    // An interval of 0 or less gives no ticks at all; otherwise (re)starting counts a full
    // interval from now.
    if (m_timerEnabled && m_intervalMs > 0) {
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
    return m_requests ? m_requests->rowCount() : 0;
}
