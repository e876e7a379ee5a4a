// The override passwords, always kept in alphabetical order without regard to case, and the
// switch that turns the override off. Entries keep the bytes they were typed or read with.
#pragma once

#include "core/data/DataRoot.h"
#include "core/lists/EntryList.h"

class DataRoot;
class SettingsStore;

class PasswordList : public EntryList
{
    Q_OBJECT

public:
    using EntryList::EntryList;

    // At its sorted place; after any entries that compare equal ignoring case, so that the
    // order of such entries is kept from file to file.
    void insertSorted(const QByteArray& entry);
    // Replaces the list, sorting as insertSorted would one entry after the other.
    void setEntries(QList<QByteArray> entries);

    // Whether a password, tried in list order, occurs in one of the lines or in the sender
    // text (case-sensitive); an empty password never matches. Ignores disableOverride():
    // the caller decides whether the test runs at all.
    bool foundIn(const QList<QByteArray>& lines, const QByteArray& senderText) const;

    bool disableOverride() const { return m_disableOverride; }
    void setDisableOverride(bool disable);

    // The file alone; on failure the list is left as it was.
    Result<void> load(const QString& path);
    using EntryList::save;

    // passwords.dat and "Passwords"/"Disable Override" (missing means off).
    Result<void> load(const DataRoot& root, const SettingsStore& settings);
    Result<void> save(const DataRoot& root, SettingsStore& settings) const;

    static QString fileName() { return DataRoot::name(DataRoot::File::Passwords); }

    // True when a sorts before b: the UTF-8 texts compared ignoring case.
    static bool lessIgnoringCase(const QByteArray& a, const QByteArray& b);

signals:
    void disableOverrideChanged(bool disable);

private:
    bool m_disableOverride = false;
};
