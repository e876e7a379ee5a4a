#include "core/session/KnownMessages.h"

#include "core/filter/DecisionInputs.h"
#include "core/transfer/PopClient.h"

namespace {

// The first line: a file of another form is not read, only replaced.
const QByteArray kHeading = "quorvex known messages 1";

} // namespace

QByteArray KnownMessages::toLine(const QByteArray& id, const Record& record)
{
    QByteArray line = id + ' ' + QByteArray::number(record.size) + ' ';
    // The sender text comes from a stranger's header: encoded, it cannot break the line.
    line += record.sender ? '+' + record.sender->toBase64() : QByteArray("-");
    line += ' ';
    for (qsizetype i = 0; i < record.fingerprints.size(); ++i) {
        if (i > 0)
            line += ',';
        line += DecisionInputs::name(record.fingerprints[i].first) + '=' +
                record.fingerprints[i].second;
    }
    return line;
}

std::optional<std::pair<QByteArray, KnownMessages::Record>>
KnownMessages::fromLine(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 4 || !PopClient::isUniqueId(fields[0]))
        return std::nullopt;
    Record record;
    bool ok = false;
    record.size = fields[1].toLongLong(&ok);
    if (!ok || record.size < 0)
        return std::nullopt;
    if (fields[2].startsWith('+')) {
        const auto decoded = QByteArray::fromBase64Encoding(
            fields[2].mid(1), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        record.sender = *decoded;
    } else if (fields[2] != "-") {
        return std::nullopt;
    }
    for (const QByteArray& pair : fields[3].split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const auto input = DecisionInputs::fromName(QByteArrayView(pair).first(qMax(equals, 0)));
        // An input this program does not know (a newer program's) cannot be checked: the
        // decision is made again.
        if (equals <= 0 || !input)
            return std::nullopt;
        record.fingerprints.append(std::make_pair(*input, pair.mid(equals + 1)));
    }
    // Every decision reads the rules first; a record without them is not one of ours.
    if (record.fingerprints.isEmpty() || record.fingerprints.first().first != DecisionInput::Rules)
        return std::nullopt;
    return std::make_pair(fields[0], std::move(record));
}

void KnownMessages::load(const QString& path)
{
    m_records.clear();
    const auto lines = m_file.load(path);
    m_ours = lines && !lines->isEmpty() && lines->first() == kHeading;
    if (!m_ours)
        return;
    // A later line for the same id is a later decision.
    for (qsizetype i = 1; i < lines->size(); ++i) {
        if (auto parsed = fromLine(lines->at(i)))
            m_records.insert(parsed->first, std::move(parsed->second));
    }
}

const KnownMessages::Record* KnownMessages::find(const QByteArray& id) const
{
    const auto found = m_records.constFind(id);
    return found == m_records.constEnd() ? nullptr : &*found;
}

bool KnownMessages::knows(const QByteArray& id, qint64 size) const
{
    const Record* record = find(id);
    return record && size >= 0 && record->size == size;
}

bool KnownMessages::holds(const QByteArray& id, qint64 size, DecisionInputs& inputs) const
{
    if (!knows(id, size))
        return false;
    const Record& record = *find(id);
    const QByteArray sender = record.sender.value_or(QByteArray());
    for (const auto& [input, fingerprint] : record.fingerprints) {
        if (inputs.fingerprint(input, sender) != fingerprint)
            return false;
    }
    return true;
}

Result<void> KnownMessages::remember(const QByteArray& id, qint64 size,
                                     const MessageHandler::Decision& decision,
                                     DecisionInputs& inputs)
{
    if (!decision.settledKeep() || size < 0 || !PopClient::isUniqueId(id)) {
        forget(id);
        return {};
    }
    Record record;
    record.size = size;
    if (decision.reason != MessageHandler::Reason::NoSender)
        record.sender = decision.sender;
    for (DecisionInput input : decision.inputsRead)
        record.fingerprints.append(
            std::make_pair(input, inputs.fingerprint(input, decision.sender)));
    m_records.insert(id, record);
    // A file of another form (or none) is replaced, never appended to.
    if (!m_ours) {
        m_ours = true;
        return m_file.rewrite(allLines());
    }
    return m_file.append({toLine(id, record)}, [this] { return allLines(); });
}

Result<void> KnownMessages::keepOnly(const QSet<QByteArray>& onServer)
{
    for (auto it = m_records.begin(); it != m_records.end();)
        it = onServer.contains(it.key()) ? std::next(it) : m_records.erase(it);
    // Rewritten once lines of forgotten or decided-again messages make up a fifth of it.
    const qsizetype live = m_records.size() + 1;
    if (m_file.path().isEmpty() || m_file.lineCount() <= live + live / 4 + 16)
        return {};
    return m_file.rewrite(allLines());
}

QList<QByteArray> KnownMessages::allLines() const
{
    QList<QByteArray> lines;
    lines.reserve(m_records.size() + 1);
    lines.append(kHeading);
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it)
        lines.append(toLine(it.key(), it.value()));
    return lines;
}
