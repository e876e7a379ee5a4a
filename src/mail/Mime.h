// Our one door to GMime: decodes and encodes header words, parses address lists and reads the
// recipients of stored messages (a message file, or an mbox file streamed message by message),
// so that the rest of the code sees Qt types and never a GObject.
#pragma once

#include "config/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class Mime
{
public:
    struct Mailbox
    {
        QByteArray name;    // display name, encoded words decoded, UTF-8
        QByteArray address; // the bare address as written (local part and domain)
        bool operator==(const Mailbox&) const = default;
    };

    // Encoded words (RFC 2047) and raw 8-bit text decoded to UTF-8.
    static QByteArray decodeHeaderText(const QByteArray& raw);
    // UTF-8 text as a header value: ASCII stays as it is, the rest becomes encoded words.
    static QByteArray encodeHeaderText(const QByteArray& utf8);
    static bool isValidUtf8(const QByteArray& text);
    // Text in the named character set as UTF-8; nullopt for an unknown set or invalid text.
    static std::optional<QByteArray> toUtf8(const QByteArray& text, const QByteArray& charset);
    // Every mailbox of an address list header value, members of groups included, in order.
    static QList<Mailbox> parseAddressList(const QByteArray& raw);

    // The mailboxes of the "To", "Cc" and "Bcc" headers of one message file.
    static Result<QList<Mailbox>> messageRecipients(const QString& path);

    // Reads the recipients of an mbox file one message at a time; the messages' contents stay
    // in the file, so memory does not grow with its size.
    class MboxReader
    {
    public:
        MboxReader();
        ~MboxReader();
        MboxReader(const MboxReader&) = delete;
        MboxReader& operator=(const MboxReader&) = delete;

        Result<void> open(const QString& path);
        bool atEnd() const;
        // The "To", "Cc" and "Bcc" mailboxes of the next message; an error when no message
        // can be read where one should begin.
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
