/*
 * Holds the filter settings in memory and moves them to and from the SettingsStore in three
 * groups, each with its loader and saver. Setters check or normalise their input and emit only on
 * a real change; savers end with a sync and return its result.
 */
#include "core/config/FilterSettings.h"

#include "core/config/SettingsStore.h"
#include "core/filter/CodeGenerator.h"

#include <algorithm>

FilterSettings::FilterSettings(SettingsStore& store, QObject* parent)
    : QObject(parent), m_store(store),
      m_expireDays(SettingKey::of(SettingKey::ExpireDays).defaultInteger())
{}

void FilterSettings::setTechnique(int technique)
{
    // A value such as 0 or 5 leaves the current technique unchanged and emits nothing.
    if (technique < TechniqueDefault || technique > TechniqueAccept || technique == m_technique)
        return;
    m_technique = technique;
    emit techniqueChanged(m_technique);
}

void FilterSettings::setSuspendOnStart(bool on)
{
    if (on == m_suspendOnStart)
        return;
    m_suspendOnStart = on;
    emit suspendOnStartChanged(on);
}

void FilterSettings::setTrustedAuthServer(const QByteArray& server)
{
    // Blanks around the name are dropped before comparing, so the same server with added blanks
    // emits nothing.
    const QByteArray trimmed = server.trimmed();
    if (trimmed == m_trustedAuthServer)
        return;
    m_trustedAuthServer = trimmed;
    emit trustedAuthServerChanged(m_trustedAuthServer);
}

void FilterSettings::setProposedAuthServer(const QByteArray& server)
{
    if (server == m_proposedAuthServer)
        return;
    m_proposedAuthServer = server;
    emit proposedAuthServerChanged(m_proposedAuthServer);
}

void FilterSettings::setExpireDays(int days)
{
    // A value of -5 becomes 0, meaning no expiry, and 5000 becomes 3650.
    days = std::clamp(days, 0, maxExpireDays);
    if (days == m_expireDays)
        return;
    m_expireDays = days;
    emit expireDaysChanged(days);
}

Result<void> FilterSettings::LoadTechnique()
{
    // A stored value outside 1-4 reads as the default (the store's rule for this key).
    setTechnique(m_store.readInteger(SettingKey::Technique));
    // The trusted server and the expiry days go through the same setters, so their trimming and
    // clamping also apply to stored values.
    setTrustedAuthServer(m_store.read(SettingKey::TrustedAuthServer).toUtf8());
    setExpireDays(m_store.readInteger(SettingKey::ExpireDays));
    return {};
}

Result<void> FilterSettings::SaveTechnique()
{
    m_store.writeInteger(SettingKey::Technique, m_technique);
    m_store.write(SettingKey::TrustedAuthServer, QString::fromUtf8(m_trustedAuthServer));
    m_store.writeInteger(SettingKey::ExpireDays, m_expireDays);
    // All three values reach disk in this one sync.
    return m_store.sync();
}

Result<void> FilterSettings::LoadMagicNumber()
{
    m_magicNumber = m_store.read(SettingKey::MagicNumber).toUtf8();
    // A stored number is kept as read; only an empty one leads to a new draw.
    if (!m_magicNumber.isEmpty())
        return {};
    CodeGenerator& generator = CodeGenerator::instance();
    // The generator is seeded before the 25 letters are drawn; the new number exists only in
    // memory until keepMagicNumber or SaveMagicNumber writes it.
    generator.seedSecurely();
    m_magicNumber = generator.letters(magicLength);
    return {};
}

Result<void> FilterSettings::keepMagicNumber()
{
    // Writes only when the key is missing, so a stored number is never replaced here.
    if (m_store.contains(SettingKey::MagicNumber))
        return {};
    return SaveMagicNumber();
}

Result<void> FilterSettings::SaveMagicNumber()
{
    m_store.write(SettingKey::MagicNumber, QString::fromUtf8(m_magicNumber));
    return m_store.sync();
}

Result<void> FilterSettings::LoadSuspend()
{
    setSuspendOnStart(m_store.readBool(SettingKey::SuspendOnStart));
    return {};
}

Result<void> FilterSettings::SaveSuspend()
{
    m_store.writeBool(SettingKey::SuspendOnStart, m_suspendOnStart);
    return m_store.sync();
}
