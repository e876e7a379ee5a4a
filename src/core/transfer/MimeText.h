// The one place that talks to GMime: decodes RFC 2047 header words and message bodies
// (quoted-printable, base64, charsets) into display text, encodes header values, and parses
// address lists, reads the recipients of stored sent mail (a message file, or an mbox file
// streamed message by message), so the rest of the code sees only Qt types.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class MimeText
{
public:
    struct Mailbox
    {
        QString name;       // decoded display name, may be empty
        QByteArray address; // local@domain as written
    };

    // What a person reads of a stored message: the main headers decoded, the first text part
    // decoded to Unicode (an HTML-only message as plain text), and the attachment names.
    struct Preview
    {
        QString from;
        QString to;
        QString subject;
        QString date;
        QString body;
        QStringList attachments;
        bool parsed = false; // false when the bytes were not a message at all
    };

    // Encoded words decoded; raw 8-bit bytes taken as UTF-8 or, failing that, a legacy charset.
    static QString decodeHeader(QByteArrayView value);
    // A header value with non-ASCII text turned into encoded words; ASCII stays as it is.
    static QByteArray encodeHeader(const QString& text);
    // Mailboxes of an address list header value (groups are flattened).
    static QList<Mailbox> parseAddresses(QByteArrayView value);
    static Preview preview(const QByteArray& message);
    // Text of an HTML body with tags removed and the common entities resolved, for previews
    // that must never load anything the message points at.
    static QString htmlToText(const QString& html);

    static bool isValidUtf8(QByteArrayView text);
    // Text in the named character set (any iconv knows) decoded; nullopt for an unknown set
    // or bytes that are not valid in it.
    static std::optional<QString> decodeCharset(QByteArrayView text, const QByteArray& charset);

    // The mailboxes of the "To", "Cc" and "Bcc" headers of one message file.
    static Result<QList<Mailbox>> recipientsOfFile(const QString& path);

    // Reads the recipients of an mbox file one message at a time; the parts stay in the file,
    // so memory does not grow with its size.
    class MboxReader
    {
    public:
        MboxReader();
        ~MboxReader();
        MboxReader(const MboxReader&) = delete;
        MboxReader& operator=(const MboxReader&) = delete;

        Result<void> open(const QString& path);
        bool atEnd() const;
        // The "To", "Cc" and "Bcc" mailboxes of the next message.
        Result<QList<Mailbox>> next();
        qint64 position() const;
        qint64 size() const { return m_size; }

    private:
        struct Parser;
        std::unique_ptr<Parser> m_parser;
        QString m_path;
        qint64 m_size = 0;
    };

private:
    static void ensureInitialised();
};
