// The few MIME services the program needs, on Qt types: RFC 2047 encoding of outgoing header
// values, decoding encoded words for display, and finding the mail address in an address text.
// GMime does the work; this is the only place that includes it.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class Mime
{
public:
    // "Name: value" ended by CR LF, folded at 78 columns where the value has room for it.
    // Values with bytes above 127 become encoded words (UTF-8 assumed); for address headers
    // only the display names are encoded, so the addresses stay readable to every server.
    static QByteArray headerLine(const QByteArray& name, const QByteArray& value);
    // Decodes encoded words for showing a header value to the person.
    static QString decodeHeaderText(const QByteArray& value);
    // The mail address (local@domain) of the first mailbox in an address text such as
    // "Ann <ann@example.org>", "ann@example.org" or "ann@example.org (Ann)"; nullopt when there
    // is none or it could not be used as an envelope address.
    static std::optional<QByteArray> mailboxAddress(const QByteArray& text);
    // True for header names whose value is a list of addresses.
    static bool isAddressHeader(const QByteArray& name);
};
