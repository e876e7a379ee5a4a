// Reads the header block of a fetched message the way the filter judges mail: a header is found
// by its name at the start of a header line (any letter case), folded lines are joined, and the
// value is kept as raw bytes, display names and brackets included.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

class MessageHeader
{
public:
    struct Field
    {
        QByteArray name;  // as written
        QByteArray value; // after the colon and its blanks, folded lines joined
    };

    // Examines the whole block up to its first empty line; lines without a colon are skipped.
    explicit MessageHeader(const QByteArray& block);

    const QList<Field>& fields() const& { return m_fields; }
    QList<Field> fields() && { return std::move(m_fields); }

    // The value of the first header with this name, or nullopt when there is none.
    std::optional<QByteArray> field(QByteArrayView name) const;

    // "Reply-To" when present and not blank, else "From"; nullopt when neither gives a text.
    std::optional<QByteArray> senderText() const;
    QByteArray subject() const { return field("Subject").value_or(QByteArray()); }
    QByteArray date() const { return field("Date").value_or(QByteArray()); }
    QByteArray magic() const { return field("X-Quorvex-Magic").value_or(QByteArray()); }

private:
    QList<Field> m_fields;
};
