// The per-user settings store: sections of named values kept as text in an INI file
// ($XDG_CONFIG_HOME/Brennick/Quorvex.ini), with the program's own reading rules for integers
// and booleans. A value of a known key (SettingKey) that does not fit it reads as its default
// (or, where the key says so, is held within its range); check() names every such value.
// The file is private to the user: it may hold the mail password.
#pragma once

#include "core/config/Result.h"
#include "core/config/SettingKey.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class SettingsStore
{
public:
    // Opens the user's store; the file is created on the first write.
    SettingsStore();
    // Opens a given INI file (tests, and a data root's own configuration).
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString fileName() const;

    // A key of the table, with the table's default: the models read and write through these.
    QString read(SettingKey::Id key) const;
    qint32 readInteger(SettingKey::Id key) const;
    bool readBool(SettingKey::Id key) const;
    void write(SettingKey::Id key, const QString& value);
    void writeInteger(SettingKey::Id key, qint32 value);
    void writeBool(SettingKey::Id key, bool value);
    bool contains(SettingKey::Id key) const;
    // Takes the key out of the file at the next sync (the mail password, once the keyring
    // holds it).
    void remove(SettingKey::Id key);

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    // `def` for a missing value, a text that is no number, or a number outside the key's range.
    qint32 ReadInteger(const QString& section, const QString& key, qint32 def) const;
    void WriteInteger(const QString& section, const QString& key, qint32 value);
    // parseBoolean of the stored text; `def` when missing or not a boolean.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    bool contains(const QString& section, const QString& key) const;

    // Writes pending changes to disk and keeps the file 0600; an error names the file.
    // A store whose file could not be read is never written: that would destroy its values.
    Result<void> sync();
    // Whether the file could be read (a malformed file is reported, never overwritten).
    Result<void> status() const;
    // One sentence for every stored value of a known key that is not what the key takes,
    // naming the key and what is used instead; empty when all fit.
    QStringList check() const;

    // The integer value of a stored text: decimal, or hexadecimal after "0x"/"0X" when the
    // text is longer than two characters; nullopt when it is not a number.
    static std::optional<qint32> parseInteger(const QString& text);
    // The one reading of a boolean, for the store and for what people type: 1/0, true/false,
    // yes/no, on/off (any letter case, blanks around ignored), or any integer (non-zero is
    // true); nullopt for anything else.
    static std::optional<bool> parseBoolean(const QString& text);

private:
    void open();

    std::unique_ptr<QSettings> m_settings;
    QSettings::Status m_openStatus = QSettings::NoError;
};
