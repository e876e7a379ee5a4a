/*
 * Wraps a QSettings INI file so that every value is stored and read back as text, with the
 * program's own parsing of integers and booleans on top. Both constructors run open(), which
 * tightens the file's mode and parses it once to record whether it could be read; sync() refuses
 * to write when that recorded status is an error. The SettingKey::Id methods look the key up in
 * the table and forward to the section/name methods, where defaults, ranges and choices take
 * effect. check() walks the same table to report stored values that those reads would replace.
 */
#include "core/config/SettingsStore.h"

#include "core/config/SettingKey.h"
#include "core/data/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Owner read and write only, that is mode 0600.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// QSettings addresses an entry of an INI section as "section/key", and every read, write, contains
// and remove goes through this join; for example, section "Mail" and key "Server" give
// "Mail/Server".
QString keyOf(const QString& section, const QString& key)
{
    return section + u'/' + key;
}

// The file holds the mail password: anything looser than 0600 is tightened.
void makePrivate(const QString& path)
{
    // The constructor calls this on a path that may not exist yet; a missing file is left for the
    // first sync to create.
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // Any group or other bit counts as loose. The whole mode is then replaced by owner read/write,
    // which also drops an owner execute bit.
    const auto loose = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & loose)
        QFile::setPermissions(path, ownerOnly);
}

} // namespace

// IniFormat with UserScope puts the file under the user's configuration folder; open() then turns
// off the fallback files.
SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Brennick"), QStringLiteral("Quorvex")))
{
    open();
}

// Same opening steps as the default constructor, but on the given path.
SettingsStore::SettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
    open();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::open()
{
    // Without this, a key missing from this file could be read from the wider fallback files
    // QSettings also consults, and contains() would report it.
    m_settings->setFallbacksEnabled(false);
    makePrivate(m_settings->fileName());
    // A syntax error is only detected when the file is first parsed.
    (void)m_settings->childGroups();
    // Recorded once, because status() must report the load even after later writes change
    // m_settings->status().
    m_openStatus = m_settings->status();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

// `def` is returned only when the key is absent; a key that is present with an empty value reads
// as empty.
QString SettingsStore::ReadString(const QString& section, const QString& key,
                                  const QString& def) const
{
    const QVariant v = m_settings->value(keyOf(section, key));
    if (!v.isValid())
        return def;
    // An unquoted value with commas (a hand-edited file) comes back as a list.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void SettingsStore::WriteString(const QString& section, const QString& key, const QString& value)
{
    m_settings->setValue(keyOf(section, key), value);
}

// The whole unsigned 32-bit hex range is accepted and reinterpreted as signed: "0xFFFFFFFF" gives
// -1 and "0x80000000" gives INT32_MIN. Decimal text must fit the signed range.
std::optional<qint32> SettingsStore::parseInteger(const QString& text)
{
    bool ok = false;
    qint64 value = 0;
    // A bare "0x" is not more than two characters, so it falls through to the decimal parse and
    // fails there.
    if (text.size() > 2 &&
        (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        const QString digits = text.mid(2);
        // A sign after the prefix is refused explicitly, so "0x-1" gives nullopt.
        if (digits.startsWith(u'+') || digits.startsWith(u'-'))
            return std::nullopt;
        value = digits.toLongLong(&ok, 16);
        if (ok && value <= 0xFFFFFFFFLL)
            return static_cast<qint32>(static_cast<quint32>(value));
        return std::nullopt;
    }
    // The text is parsed as 64 bits, so a value just past the 32-bit range is caught instead of
    // wrapping: "2147483648" gives nullopt.
    value = text.toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(value);
}

std::optional<bool> SettingsStore::parseBoolean(const QString& text)
{
    // The text is trimmed and lowered once, so " Yes " and "ON" both match. The lowered text also
    // goes to parseInteger, where "0x" still marks hex.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off"))
        return false;
    // Any integer counts, not only the stored "1" and "0": "2" and "-1" read as true.
    if (const auto number = parseInteger(t))
        return *number != 0;
    return std::nullopt;
}

qint32 SettingsStore::ReadInteger(const QString& section, const QString& key, qint32 def) const
{
    // A missing key returns `def` unchanged, without going through the table's range.
    if (!m_settings->contains(keyOf(section, key)))
        return def;
    const auto value = parseInteger(ReadString(section, key, QString()));
    if (!value)
        return def;
    // An unknown key gets the parsed value unchecked, and a known key goes through its range. For
    // example, with a range of 1 to 60, a stored 90 becomes 60 when the key clamps and `def` when
    // it does not.
    const SettingKey* known = SettingKey::find(section, key);
    return known ? known->accept(*value, def) : *value;
}

void SettingsStore::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    m_settings->setValue(keyOf(section, key), QString::number(value));
}

bool SettingsStore::ReadBool(const QString& section, const QString& key, bool def) const
{
    if (!m_settings->contains(keyOf(section, key)))
        return def;
    return parseBoolean(ReadString(section, key, QString())).value_or(def);
}

void SettingsStore::WriteBool(const QString& section, const QString& key, bool value)
{
    // "1"/"0" is the spelling that defaultBool() compares against.
    m_settings->setValue(keyOf(section, key), value ? QStringLiteral("1") : QStringLiteral("0"));
}

// For a Choice key, a stored text in any letter case is returned in the table's spelling, and text
// that matches no choice yields the table's default.
QString SettingsStore::read(SettingKey::Id id) const
{
    const SettingKey& key = SettingKey::of(id);
    const QString text = ReadString(key.section, key.name, key.defaultValue);
    if (key.kind != SettingKey::Kind::Choice)
        return text;
    const QString known = key.choice(text);
    return known.isEmpty() ? key.defaultValue : known;
}

qint32 SettingsStore::readInteger(SettingKey::Id id) const
{
    const SettingKey& key = SettingKey::of(id);
    // Because the section and name find the same table key, ReadInteger also applies that key's
    // range to this default-backed read.
    return ReadInteger(key.section, key.name, key.defaultInteger());
}

bool SettingsStore::readBool(SettingKey::Id id) const
{
    const SettingKey& key = SettingKey::of(id);
    return ReadBool(key.section, key.name, key.defaultBool());
}

// The value is stored as given, with no check against the key's kind; check() is what reports a
// stored value that does not fit.
void SettingsStore::write(SettingKey::Id id, const QString& value)
{
    const SettingKey& key = SettingKey::of(id);
    WriteString(key.section, key.name, value);
}

void SettingsStore::writeInteger(SettingKey::Id id, qint32 value)
{
    const SettingKey& key = SettingKey::of(id);
    WriteInteger(key.section, key.name, value);
}

void SettingsStore::writeBool(SettingKey::Id id, bool value)
{
    const SettingKey& key = SettingKey::of(id);
    WriteBool(key.section, key.name, value);
}

bool SettingsStore::contains(SettingKey::Id id) const
{
    const SettingKey& key = SettingKey::of(id);
    return contains(key.section, key.name);
}

// Like every write, the removal stays in memory until sync().
void SettingsStore::remove(SettingKey::Id id)
{
    const SettingKey& key = SettingKey::of(id);
    m_settings->remove(keyOf(key.section, key.name));
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    return m_settings->contains(keyOf(section, key));
}

// The order matters here. A store whose load failed is never written, the folder is made before
// the file, and an empty private file is created before QSettings puts any value into it.
Result<void> SettingsStore::sync()
{
    if (auto readable = status(); !readable)
        return readable;
    const QString path = m_settings->fileName();
    if (auto made = DataFile::makeFolder(QFileInfo(path).absolutePath()); !made)
        return made;
    // A symbolic link in the file's place is skipped here; DataFile::writeBytes would only return
    // its refusal for a link.
    if (!QFileInfo::exists(path) && !DataFile::isLink(path)) {
        // Made private before QSettings writes the password into it (it keeps the mode).
        if (auto created = DataFile::writeBytes(path, {}); !created)
            return created;
    }
    m_settings->sync();
    // Also applied after the write, for a file that existed before with looser bits.
    makePrivate(path);
    // Only the status of this sync is checked here; the load status was already checked by
    // status() above.
    if (m_settings->status() != QSettings::NoError)
        return Error{QStringLiteral("Cannot write the settings file \"%1\"").arg(path)};
    return {};
}

// Only Integer, Boolean and Choice keys have a reading that can reject text. Strings, passwords,
// secrets and tokens are taken as they are, and absent keys are skipped.
QStringList SettingsStore::check() const
{
    QStringList notes;
    for (const SettingKey& key : SettingKey::all()) {
        if (key.kind != SettingKey::Kind::Integer && key.kind != SettingKey::Kind::Boolean &&
            key.kind != SettingKey::Kind::Choice)
            continue;
        if (!contains(key.section, key.name))
            continue;
        const QString text = ReadString(key.section, key.name, QString());
        const QString found = QStringLiteral("The setting \"%1\" in \"%2\" is \"%3\", ")
                                  .arg(key.path(), fileName(), text);
        if (key.kind == SettingKey::Kind::Choice) {
            if (key.choice(text).isEmpty())
                notes.append(found +
                             QStringLiteral("which is not one of %1; %2 is used instead.")
                                 .arg(key.choices.join(QStringLiteral(", ")), key.defaultValue));
            continue;
        }
        if (key.kind == SettingKey::Kind::Boolean) {
            if (!parseBoolean(text))
                notes.append(found + QStringLiteral("which is not 1 or 0 (true/false, yes/no, "
                                                    "on/off); %1 is used instead.")
                                         .arg(key.defaultValue));
            continue;
        }
        const auto value = parseInteger(text);
        if (!value) {
            notes.append(found + QStringLiteral("which is not a whole number; %1 is used instead.")
                                     .arg(key.defaultValue));
        } else if (!key.inRange(*value)) {
            notes.append(found + QStringLiteral("outside %1; %2 is used instead.")
                                     .arg(key.rangeText())
                                     .arg(key.accept(*value, key.defaultValue.toInt())));
        }
    }
    return notes;
}

// Only format and access errors from the load count; every other load status is reported as
// success.
Result<void> SettingsStore::status() const
{
    if (m_openStatus == QSettings::FormatError)
        return Error{QStringLiteral("The settings file \"%1\" is not a valid INI file")
                         .arg(m_settings->fileName())};
    if (m_openStatus == QSettings::AccessError)
        return Error{
            QStringLiteral("The settings file \"%1\" cannot be read").arg(m_settings->fileName())};
    return {};
}
