// The per-user settings store: sections of named values kept as text in an INI file
// ($XDG_CONFIG_HOME/Brennick/Quorvex.ini), with the program's own reading rules for integers
// and booleans. The file is private to the user: it may hold the mail password.
#pragma once

#include "core/config/Result.h"

#include <QSettings>
#include <QString>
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

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    qint32 ReadInteger(const QString& section, const QString& key, qint32 def) const;
    void WriteInteger(const QString& section, const QString& key, qint32 value);
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    bool contains(const QString& section, const QString& key) const;

    // Writes pending changes to disk and keeps the file 0600; an error names the file.
    // A store whose file could not be read is never written: that would destroy its values.
    Result<void> sync();
    // Whether the file could be read (a malformed file is reported, never overwritten).
    Result<void> status() const;

    // The integer value of a stored text: decimal, or hexadecimal after "0x"/"0X" when the
    // text is longer than two characters; nullopt when it is not a number.
    static std::optional<qint32> parseInteger(const QString& text);

private:
    void open();

    std::unique_ptr<QSettings> m_settings;
    QSettings::Status m_openStatus = QSettings::NoError;
};
