/*
 * Keeps the override passwords sorted by a case-insensitive comparison of their UTF-8 text, tests
 * message text for any of them, and carries the disable-override flag, which is loaded and saved
 * through the settings alongside the file.
 */
#include "core/lists/PasswordList.h"

#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"

#include <algorithm>

namespace {} // namespace

bool PasswordList::lessIgnoringCase(const QByteArray& a, const QByteArray& b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
}

void PasswordList::insertSorted(const QByteArray& entry)
{
    const QByteArray line = DataFile::asOneLine(entry);
    const QList<QByteArray>& list = entries();
    // upper_bound places a new entry after any entries that compare equal ignoring case: inserting
    // "abc" into ["ABC", "b"] gives index 1.
    const auto at = std::upper_bound(list.begin(), list.end(), line, lessIgnoringCase);
    insertAt(static_cast<int>(at - list.begin()), line);
}

void PasswordList::setEntries(QList<QByteArray> list)
{
    // A stable sort gives the same order as inserting each entry after its equals.
    QList<std::pair<QString, QByteArray>> keyed;
    keyed.reserve(list.size());
    for (QByteArray& e : list)
        keyed.append({QString::fromUtf8(e), std::move(e)});
    // The same comparison as lessIgnoringCase, with each key decoded once instead of on every
    // comparison.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QList<QByteArray> sorted;
    sorted.reserve(keyed.size());
    for (auto& k : keyed)
        sorted.append(std::move(k.second));
    replaceAll(std::move(sorted));
}

bool PasswordList::foundIn(const QList<QByteArray>& lines, const QByteArray& senderText) const
{
    for (const QByteArray& password : entries()) {
        // An empty entry would be found in every text, so it is skipped.
        if (password.isEmpty())
            continue;
        for (const QByteArray& line : lines) {
            // A byte comparison, so unlike the sort order this match respects case: "Secret" is
            // not found in "secret".
            if (line.contains(password))
                return true;
        }
        if (senderText.contains(password))
            return true;
    }
    return false;
}

void PasswordList::setDisableOverride(bool disable)
{
    if (m_disableOverride == disable)
        return;
    m_disableOverride = disable;
    // The signal is sent only when the value really changes.
    emit disableOverrideChanged(disable);
}

Result<void> PasswordList::load(const QString& path)
{
    auto lines = DataFile::readLines(path);
    if (!lines)
        return lines.error();
    setEntries(std::move(*lines));
    return {};
}

Result<void> PasswordList::load(const DataRoot& root, const SettingsStore& settings)
{
    auto loaded = load(root.file(fileName()));
    // The flag is read even when the file fails to load, and that failure is still returned.
    setDisableOverride(settings.readBool(SettingKey::DisableOverride));
    return loaded;
}

Result<void> PasswordList::save(const DataRoot& root, SettingsStore& settings) const
{
    auto saved = save(root.file(fileName()));
    // The flag is written even when saving the file fails, and that failure is still returned.
    settings.writeBool(SettingKey::DisableOverride, m_disableOverride);
    return saved;
}
