#include "core/config/SettingKey.h"

#include "core/config/FilterSettings.h"
#include "core/config/ServerSettings.h"
#include "core/detect/MailProvider.h"

#include <algorithm>

qint32 SettingKey::accept(qint32 value, qint32 fallback) const
{
    if (inRange(value))
        return value;
    return clamps ? std::clamp(value, minimum, maximum) : fallback;
}

QString SettingKey::choice(const QString& text) const
{
    for (const QString& one : choices) {
        if (one.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return one;
    }
    return {};
}

QString SettingKey::rangeText() const
{
    if (maximum == std::numeric_limits<qint32>::max())
        return QStringLiteral("%1 or more").arg(minimum);
    return QStringLiteral("%1 to %2").arg(minimum).arg(maximum);
}

const QList<SettingKey>& SettingKey::all()
{
    using K = Kind;
    constexpr qint32 noMin = std::numeric_limits<qint32>::min();
    constexpr qint32 noMax = std::numeric_limits<qint32>::max();
    // The ranges are those the pages' fields allow; "Clear After" is any number (zero or less
    // keeps an empty log). The minutes are held within 1..60 as the spinner holds them; any
    // other number out of range falls back to its default.
    static const QList<SettingKey> keys = {
        {DataRoot, "Directories", "DataRoot", K::String, "error"},
        {Pop3Server, "Servers", "POP3 Server", K::String, ServerSettings::placeholder()},
        {SmtpServer, "Servers", "SMTP Server", K::String, ServerSettings::placeholder()},
        {UserName, "Servers", "User Name", K::String, ServerSettings::placeholder()},
        {MailPassword, "Servers", "MailPassword", K::Password, ""},
        {SavePassword, "Servers", "Save Password", K::Boolean, "0"},
        {ReturnAddress, "Servers", "Return Address", K::String, ServerSettings::placeholder()},
        {CheckMail, "Servers", "Check Mail", K::Boolean, "0"},
        {CheckMinutes, "Servers", "Check Minutes", K::Integer, "1", ServerSettings::minMinutes,
         ServerSettings::maxMinutes, true},
        {MailProgram, "Servers", "Mail Program", K::String, ServerSettings::placeholder()},
        // A certificate the person trusted although it does not verify: "host:port SHA-256".
        {Pop3Certificate, "Servers", "POP3 Certificate", K::String, ""},
        {SmtpCertificate, "Servers", "SMTP Certificate", K::String, ""},
        // How the program logs in: the mail password, or OAuth2 tokens from a browser sign-in
        // (the provider's endpoints come from the provider table unless it is "Custom").
        {Authentication,
         "Servers",
         "Authentication",
         K::Choice,
         ServerSettings::passwordLogin(),
         noMin,
         noMax,
         false,
         {ServerSettings::passwordLogin(), ServerSettings::oauthLogin()}},
        {OAuthProvider, "Servers", "OAuth Provider", K::Choice,
         MailProvider::oauthProviders().first(), noMin, noMax, false,
         MailProvider::oauthProviders()},
        {OAuthClientId, "Servers", "OAuth Client ID", K::String, ""},
        {OAuthClientSecret, "Servers", "OAuth Client Secret", K::Secret, ""},
        {OAuthAuthorizationUrl, "Servers", "OAuth Authorization URL", K::String, ""},
        {OAuthTokenUrl, "Servers", "OAuth Token URL", K::String, ""},
        {OAuthScope, "Servers", "OAuth Scope", K::String, ""},
        // Where the session has no keyring, the tokens of the last sign-in.
        {OAuthTokens, "Servers", "OAuth Tokens", K::Tokens, ""},
        {Technique, "Technique", "Technique", K::Integer,
         QString::number(FilterSettings::TechniqueDefault), FilterSettings::TechniqueDefault,
         FilterSettings::TechniqueAccept},
        {ReplyPeriodHours, "Technique", "Reply Period Hours", K::Integer, "24", 0, 24 * 365},
        {DailyChallengeLimit, "Technique", "Daily Challenge Limit", K::Integer, "200", 0, 1000000},
        {QuarantineDays, "Technique", "Quarantine Days", K::Integer, "30", 0, 3650},
        {TrustedAuthServer, "Technique", "Trusted Authentication Server", K::String, ""},
        {ExpireDays, "Technique", "Expire Days", K::Integer, "30", 0,
         FilterSettings::maxExpireDays},
        {DisableOverride, "Passwords", "Disable Override", K::Boolean, "0"},
        {ClearAfter, "Log", "Clear After", K::Integer, "1", noMin, noMax},
        {RepeatOffendersNoMessage, "AutoResponses", "RepeatOffendersNoMessage", K::Boolean, "0"},
        {MagicNumber, "MagicNumber", "MagicNumber", K::String, ""},
        {SuspendOnStart, "Suspend", "SuspendOnStart", K::Boolean, "0"},
        {FirstTime, "First Time", "First Time", K::Boolean, "1"},
        // Not kept in the store: the person's autostart entry is the value (AutostartEntry),
        // so the desktop's own session settings and Quorvex never disagree.
        {StartAtLogin, "Session", "Start At Login", K::Boolean, "0"},
    };
    return keys;
}

const SettingKey& SettingKey::of(Id id)
{
    const SettingKey& key = all().at(id);
    // The table lists the keys in the order of their ids.
    Q_ASSERT(key.id == id);
    return key;
}

const SettingKey* SettingKey::find(const QString& section, const QString& name)
{
    for (const SettingKey& key : all()) {
        if (key.section == section && key.name == name)
            return &key;
    }
    return nullptr;
}

const SettingKey* SettingKey::find(const QString& path)
{
    for (const SettingKey& key : all()) {
        if (key.path() == path)
            return &key;
    }
    return nullptr;
}
