#include "core/config/ServerSettings.h"

#include "core/config/SettingsStore.h"

#include <algorithm>

namespace {

const QString section = QStringLiteral("Servers");

template <typename T, typename Signal>
void assign(ServerSettings* self, T& member, const T& value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    emit(self->*signal)(member);
}

} // namespace

ServerSettings::ServerSettings(SettingsStore& store, QObject* parent)
    : QObject(parent), m_store(store)
{}

int ServerSettings::intervalMs() const
{
    return m_checkMinutes * 60000;
}

void ServerSettings::setMailProgram(const QString& text)
{
    assign(this, m_mailProgram, text, &ServerSettings::mailProgramChanged);
}

void ServerSettings::setSmtpServer(const QString& text)
{
    assign(this, m_smtpServer, text, &ServerSettings::smtpServerChanged);
}

void ServerSettings::setPop3Server(const QString& text)
{
    assign(this, m_pop3Server, text, &ServerSettings::pop3ServerChanged);
}

void ServerSettings::setUserName(const QString& text)
{
    assign(this, m_userName, text, &ServerSettings::userNameChanged);
}

void ServerSettings::setReturnAddress(const QString& text)
{
    assign(this, m_returnAddress, text, &ServerSettings::returnAddressChanged);
}

void ServerSettings::setPassword(const QString& text)
{
    assign(this, m_password, text, &ServerSettings::passwordChanged);
}

void ServerSettings::setSavePassword(bool on)
{
    assign(this, m_savePassword, on, &ServerSettings::savePasswordChanged);
}

void ServerSettings::setCheckMail(bool on)
{
    assign(this, m_checkMail, on, &ServerSettings::checkMailChanged);
}

void ServerSettings::setCheckMinutes(qint32 minutes)
{
    assign(this, m_checkMinutes, std::clamp(minutes, minMinutes, maxMinutes),
           &ServerSettings::checkMinutesChanged);
}

void ServerSettings::stepMinutes(int steps)
{
    const qint64 stepped = qint64(m_checkMinutes) + steps;
    setCheckMinutes(qint32(std::clamp<qint64>(stepped, minMinutes, maxMinutes)));
}

Result<void> ServerSettings::LoadServers()
{
    setMailProgram(m_store.ReadString(section, QStringLiteral("Mail Program"), placeholder()));
    setSmtpServer(m_store.ReadString(section, QStringLiteral("SMTP Server"), placeholder()));
    setPop3Server(m_store.ReadString(section, QStringLiteral("POP3 Server"), placeholder()));
    setUserName(m_store.ReadString(section, QStringLiteral("User Name"), placeholder()));
    setReturnAddress(m_store.ReadString(section, QStringLiteral("Return Address"), placeholder()));
    // Shown whatever "Save Password" says; the next save erases it when that is off.
    setPassword(m_store.ReadString(section, QStringLiteral("MailPassword"), QString()));
    setSavePassword(m_store.ReadBool(section, QStringLiteral("Save Password"), false));
    setCheckMail(m_store.ReadBool(section, QStringLiteral("Check Mail"), false));
    setCheckMinutes(m_store.ReadInteger(section, QStringLiteral("Check Minutes"), 1));
    return {};
}

Result<void> ServerSettings::SaveServers()
{
    m_store.WriteString(section, QStringLiteral("Mail Program"), m_mailProgram);
    m_store.WriteString(section, QStringLiteral("SMTP Server"), m_smtpServer);
    m_store.WriteString(section, QStringLiteral("POP3 Server"), m_pop3Server);
    m_store.WriteString(section, QStringLiteral("User Name"), m_userName);
    m_store.WriteString(section, QStringLiteral("Return Address"), m_returnAddress);
    m_store.WriteString(section, QStringLiteral("MailPassword"),
                        m_savePassword ? m_password : QString());
    m_store.WriteBool(section, QStringLiteral("Save Password"), m_savePassword);
    m_store.WriteBool(section, QStringLiteral("Check Mail"), m_checkMail);
    m_store.WriteInteger(section, QStringLiteral("Check Minutes"), m_checkMinutes);
    return m_store.sync();
}
