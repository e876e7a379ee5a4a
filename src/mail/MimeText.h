// The one place that talks to GMime: decodes RFC 2047 header words and message bodies
// (quoted-printable, base64, charsets) into display text, encodes header values, and parses
// address lists, so the rest of the code sees only Qt types.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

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

private:
    static void ensureInitialised();
};
