// One plain-text message made ready for SMTP: the caller's header lines checked and encoded,
// the standard headers a message needs added, the body given CR LF line breaks and a transfer
// encoding, and the envelope addresses cut from the header texts.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

class OutgoingMessage
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // returnAddress is the "Return Address" setting (envelope sender, Message-ID domain).
    // eightBit: the server accepts 8-bit bodies (8BITMIME); otherwise 8-bit text goes as
    // quoted-printable.
    static Result<OutgoingMessage> build(const Headers& headers, const QByteArray& body,
                                         const QByteArray& returnAddress, bool eightBit);

    QByteArray envelopeSender() const { return m_sender; } // empty: the null sender "<>"
    QByteArray recipient() const { return m_recipient; }
    QByteArray headerBlock() const { return m_headerBlock; } // every line ended by CR LF
    QByteArray body() const { return m_body; }               // CR LF lines, encoded
    bool isEightBit() const { return m_eightBit; }
    // Header, empty line and body, dot-stuffed and followed by the end mark "." CR LF.
    QByteArray dataSection() const;
    // CR LF text made ready for DATA: a line that starts with a dot gets a second one, and the
    // end mark follows (after a line break of its own when the text lacks a final one).
    static QByteArray dotStuffed(const QByteArray& text);

    // "Name: value" ended by CR LF, folded at blanks to keep within 78 columns where it can.
    // Non-ASCII text becomes RFC 2047 encoded words (bytes that are not UTF-8 are taken as
    // Latin-1); in address headers only the display names are encoded, the addresses stay.
    static QByteArray headerLine(const QByteArray& name, const QByteArray& value);
    // The address (local@domain, an international domain in its ASCII form) of the first
    // mailbox in an address text such as "Ann <ann@example.org>", "ann@example.org" or
    // "ann@example.org (Ann)"; nullopt when there is none usable as an envelope address.
    // The one rule for envelope addresses: the send, the reply limit's key and the test for
    // automated senders all cut the address this way, so they never disagree.
    static std::optional<QByteArray> mailboxAddress(const QByteArray& text);
    static QByteArray quotedPrintable(const QByteArray& text);

private:
    QByteArray m_sender;
    QByteArray m_recipient;
    QByteArray m_headerBlock;
    QByteArray m_body;
    bool m_eightBit = false;
};
