/*
 * Holds the five reply texts in an array indexed by the enum's value, plus the switch. Setters
 * emit changed() only when a value really differs. load() and save() go through every file even
 * after a failure and join all the messages into one error.
 */
#include "core/lists/ReplyTexts.h"

#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"

#include <QStringList>

namespace {

// The files are visited in this fixed order, so the joined error lists failures in the same order
// each time.
constexpr std::array<ReplyTexts::Reply, ReplyTexts::ReplyCount> kOrder = {
    ReplyTexts::Reply::Unknown, ReplyTexts::Reply::Acceptance, ReplyTexts::Reply::Refusal,
    ReplyTexts::Reply::RepeatOffense, ReplyTexts::Reply::Pending};

// The enum values run 0 to 4 in the order declared, so each one is directly its slot in m_texts;
// at() throws on a value outside that range.
size_t slot(ReplyTexts::Reply reply)
{
    return static_cast<size_t>(reply);
}

// Success when nothing failed; otherwise one error whose text is each failure on its own line.
Result<void> combined(const QStringList& errors)
{
    if (errors.isEmpty())
        return {};
    return Error{errors.join(u'\n')};
}

} // namespace

QString ReplyTexts::fileName(Reply reply)
{
    switch (reply) {
    case Reply::Unknown:
        return DataRoot::name(DataRoot::File::UnknownText);
    case Reply::Acceptance:
        return DataRoot::name(DataRoot::File::AcceptText);
    case Reply::Refusal:
        return DataRoot::name(DataRoot::File::RefuseText);
    case Reply::RepeatOffense:
        return DataRoot::name(DataRoot::File::OffenseText);
    case Reply::Pending:
        return DataRoot::name(DataRoot::File::PendingText);
    }
    // Reached only for a value outside the five named ones, which gets an empty name.
    return {};
}

QByteArray ReplyTexts::text(Reply reply) const
{
    return m_texts.at(slot(reply));
}

void ReplyTexts::setText(Reply reply, QByteArray text)
{
    QByteArray& current = m_texts.at(slot(reply));
    if (current == text)
        return;
    current = std::move(text);
    emit changed();
}

void ReplyTexts::setRepeatOffendersNoMessage(bool noMessage)
{
    if (m_repeatOffendersNoMessage == noMessage)
        return;
    m_repeatOffendersNoMessage = noMessage;
    emit changed();
}

Result<void> ReplyTexts::load(const DataRoot& root, const SettingsStore& settings)
{
    QStringList errors;
    bool any = false;
    for (Reply reply : kOrder) {
        auto text = DataFile::readText(root.file(fileName(reply)));
        // The text keeps its old content, and the remaining files are still read.
        if (!text) {
            errors.append(text.errorText());
            continue;
        }
        QByteArray& current = m_texts.at(slot(reply));
        if (current != *text) {
            current = std::move(*text);
            any = true;
        }
    }
    // Read even when files failed, so the switch is always brought up to date.
    const bool noMessage = settings.readBool(SettingKey::RepeatOffendersNoMessage);
    if (noMessage != m_repeatOffendersNoMessage) {
        m_repeatOffendersNoMessage = noMessage;
        any = true;
    }
    // One signal for the whole load, and none when nothing differed.
    if (any)
        emit changed();
    return combined(errors);
}

Result<void> ReplyTexts::save(const DataRoot& root, SettingsStore& settings) const
{
    QStringList errors;
    for (Reply reply : kOrder) {
        auto written = DataFile::writeText(root.file(fileName(reply)), m_texts.at(slot(reply)));
        if (!written)
            errors.append(written.errorText());
    }
    // The switch is written even when a text file failed.
    settings.writeBool(SettingKey::RepeatOffendersNoMessage, m_repeatOffendersNoMessage);
    return combined(errors);
}
