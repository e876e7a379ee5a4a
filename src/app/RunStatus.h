// What the program is doing right now, shared by the window, the tray and the mail check:
// suspension, the message count last reported by the server, whether a run is in progress and
// which of the six tray images shows. Nothing here is stored.
#pragma once

#include <QObject>

class RunStatus : public QObject
{
    Q_OBJECT

public:
    // The tray images, by index.
    enum Image {
        Resting = 0,       // nothing waiting
        Requests = 1,      // acceptance requests wait
        Messages = 2,      // messages wait on the server
        Suspended = 3,     // processing is suspended
        Both = 4,          // messages and requests wait
        Processing = 5,    // a mail check run is in progress
    };

    using QObject::QObject;

    // The image shown when no run is in progress and processing is not suspended.
    static int restingImage(int requests, qint32 messages);

    bool suspended() const { return m_suspended; }
    void setSuspended(bool on);

    // Messages on the server as last reported; 0 before any count.
    qint32 messageCount() const { return m_messageCount; }
    void setMessageCount(qint32 count);
    // False until the server reported a count ("<Unknown>" on screen).
    bool messageCountKnown() const { return m_messageCountKnown; }

    // A mail check run is in progress: closing is refused until it ends.
    bool processing() const { return m_processing; }
    void setProcessing(bool on);

    int trayImage() const { return m_trayImage; }
    void setTrayImage(int image);

signals:
    void suspendedChanged(bool on);
    void messageCountChanged(qint32 count);
    void processingChanged(bool on);
    void trayImageChanged(int image);

private:
    bool m_suspended = false;
    qint32 m_messageCount = 0;
    bool m_messageCountKnown = false;
    bool m_processing = false;
    int m_trayImage = Resting;
};
