// Every setting the program reads: its section and name, its kind, its default and, for a
// number, the values it may take. The store's reading rules, the check after loading and
// `quorvexctl config` all follow this one table.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <limits>

class SettingKey
{
public:
    enum class Kind
    {
        String,
        Integer,
        Boolean,
        Password,
        // One of `choices` (compared without regard to case; read back in the table's spelling).
        Choice,
        // A text the person sets but that is never printed (`quorvexctl config get` says
        // "set" or "unset"): the OAuth client secret.
        Secret,
        // The OAuth tokens where no keyring holds them (TokenStore); written only by signing
        // in, never typed.
        Tokens
    };

    // Every key by name, in the table's order. The models read and write their settings by
    // these (SettingsStore::read(SettingKey::CheckMinutes)), never by spelling the section
    // and name again.
    enum Id
    {
        DataRoot,
        Pop3Server,
        SmtpServer,
        UserName,
        MailPassword,
        SavePassword,
        ReturnAddress,
        CheckMail,
        CheckMinutes,
        MailProgram,
        Pop3Certificate,
        SmtpCertificate,
        Authentication,
        OAuthProvider,
        OAuthClientId,
        OAuthClientSecret,
        OAuthAuthorizationUrl,
        OAuthTokenUrl,
        OAuthScope,
        OAuthTokens,
        Technique,
        ReplyPeriodHours,
        DailyChallengeLimit,
        QuarantineDays,
        TrustedAuthServer,
        ExpireDays,
        DisableOverride,
        ClearAfter,
        RepeatOffendersNoMessage,
        MagicNumber,
        SuspendOnStart,
        FirstTime,
        StartAtLogin,
        KeyCount
    };

    Id id = KeyCount;
    QString section;
    QString name;
    Kind kind = Kind::String;
    QString defaultValue; // as read when the store holds nothing
    qint32 minimum = std::numeric_limits<qint32>::min();
    qint32 maximum = std::numeric_limits<qint32>::max();
    // Out of range: held at the nearer end (true) or replaced by the default (false).
    bool clamps = false;
    // What a Choice key takes.
    QStringList choices = {};

    QString path() const { return section + u'/' + name; }
    bool hasRange() const
    {
        return minimum != std::numeric_limits<qint32>::min() ||
               maximum != std::numeric_limits<qint32>::max();
    }
    bool inRange(qint32 value) const { return value >= minimum && value <= maximum; }
    // The default of an integer or boolean key as a value.
    qint32 defaultInteger() const { return defaultValue.toInt(); }
    bool defaultBool() const { return defaultValue == QLatin1String("1"); }
    // The value a number read from the store stands for: itself when in range, else the
    // nearer end or `fallback` (the caller's default).
    qint32 accept(qint32 value, qint32 fallback) const;
    // The table's spelling of `text` when it is one of the choices; empty otherwise.
    QString choice(const QString& text) const;
    // "1 to 60", "0 or more".
    QString rangeText() const;

    // Every key, in the order `quorvexctl help config` lists them.
    static const QList<SettingKey>& all();
    // The key with this id.
    static const SettingKey& of(Id id);
    // The key in this section with this name (exact spelling); nullptr when unknown.
    static const SettingKey* find(const QString& section, const QString& name);
    // The key named "Section/Name"; nullptr when unknown.
    static const SettingKey* find(const QString& path);
};
