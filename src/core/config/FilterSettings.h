// The filter's own settings: the technique for mail from unknown senders (1-4), the server whose
// authentication verdicts are trusted, the days after which codes and requests expire, the
// installation's magic number and the always-suspend-on-start option, with their loaders and
// savers. The Technique and Servers pages edit it; the classification reads it.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QObject>

class SettingsStore;

class FilterSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int technique READ technique WRITE setTechnique NOTIFY techniqueChanged)
    Q_PROPERTY(bool suspendOnStart READ suspendOnStart WRITE setSuspendOnStart NOTIFY
                   suspendOnStartChanged)

public:
    enum Technique
    {
        TechniqueDefault = 1, // answer with a challenge and delete
        TechniqueRename = 2,  // re-send to the user as "Unknown Sender" (stealth)
        TechniqueDelete = 3,  // delete silently
        TechniqueAccept = 4,  // let it through
    };
    static constexpr int magicLength = 25;
    static constexpr int maxExpireDays = 3650;

    explicit FilterSettings(SettingsStore& store, QObject* parent = nullptr);

    int technique() const { return m_technique; }
    // 1 to 4; any other number is ignored (it must never mean "accept everything").
    void setTechnique(int technique);

    // 25 capital letters identifying this installation; empty until loaded.
    const QByteArray& magicNumber() const { return m_magicNumber; }

    bool suspendOnStart() const { return m_suspendOnStart; }
    void setSuspendOnStart(bool on);

    // The authserv-id of the person's provider ("mx.google.com"), whose Authentication-Results
    // header tells forged senders; empty: no header is read and nothing counts as forged.
    const QByteArray& trustedAuthServer() const { return m_trustedAuthServer; }
    // Kept without surrounding blanks.
    void setTrustedAuthServer(const QByteArray& server);
    // The server a mail check found on top of every message while none was trusted, offered
    // to the person to confirm; never trusted by itself and not stored.
    const QByteArray& proposedAuthServer() const { return m_proposedAuthServer; }
    void setProposedAuthServer(const QByteArray& server);

    // Request and return codes issued, and pending requests recorded, longer ago than this
    // count for nothing; 0: they never expire.
    int expireDays() const { return m_expireDays; }
    void setExpireDays(int days);

    Result<void> LoadTechnique();
    Result<void> SaveTechnique();
    // Reads the stored number or draws a new one from the program's generator, seeded from the
    // system's secure random source so that installations never share one. A new number is
    // stored by the next save.
    Result<void> LoadMagicNumber();
    Result<void> SaveMagicNumber();
    // Stores a number drawn since the start before it leaves in mail, so that a crash before
    // the next save cannot make the program forget the copies it marked.
    Result<void> keepMagicNumber();
    Result<void> LoadSuspend();
    Result<void> SaveSuspend();

signals:
    void techniqueChanged(int technique);
    void suspendOnStartChanged(bool on);
    void trustedAuthServerChanged(const QByteArray& server);
    void proposedAuthServerChanged(const QByteArray& server);
    void expireDaysChanged(int days);

private:
    SettingsStore& m_store;
    int m_technique = TechniqueDefault;
    QByteArray m_magicNumber;
    bool m_suspendOnStart = false;
    QByteArray m_trustedAuthServer;
    QByteArray m_proposedAuthServer;
    int m_expireDays;
};
