/*
 * Setters that store a RunStatus field and emit its signal only on a real change, plus the rule
 * that picks the idle tray image.
 */
#include "app/RunStatus.h"

int RunStatus::restingImage(int requests, qint32 messages)
{
    // With requests, any nonzero message count gives Both; without requests, only a positive count
    // gives Messages.
    if (requests > 0)
        return messages != 0 ? Both : Requests;
    return messages > 0 ? Messages : Resting;
}

void RunStatus::setSuspended(bool on)
{
    if (on == m_suspended)
        return;
    m_suspended = on;
    emit suspendedChanged(on);
}

void RunStatus::setMessageCount(qint32 count)
{
    // The first count always emits, even 0, because it makes the count known.
    const bool changed = count != m_messageCount || !m_messageCountKnown;
    m_messageCount = count;
    m_messageCountKnown = true;
    if (changed)
        emit messageCountChanged(count);
}

void RunStatus::setProcessing(bool on)
{
    if (on == m_processing)
        return;
    m_processing = on;
    emit processingChanged(on);
}

void RunStatus::setTrayImage(int image)
{
    if (image < Resting || image > Processing || image == m_trayImage)
        return;
    m_trayImage = image;
    emit trayImageChanged(image);
}
