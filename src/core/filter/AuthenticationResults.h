// Reads an "Authentication-Results" header (RFC 8601): which server checked the message
// (the authserv-id) and what each method (spf, dkim, dmarc, ...) concluded, with the reason,
// the comments and the properties written beside each result. Only the header written by the
// server the person trusts is ever read: any other may have come with the message, forged.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

class MessageHeader;

class AuthenticationResults
{
public:
    struct Property
    {
        QByteArray type;  // "smtp", "header", "policy", ...; empty for a bare name=value
        QByteArray name;  // "mailfrom", "from", "d", ...
        QByteArray value; // as written, quotes removed
    };

    struct Result
    {
        QByteArray method;          // lower case: "spf", "dkim", "dmarc", ...
        QByteArray result;          // lower case: "pass", "fail", "none", ...
        QByteArray reason;          // the reason= text, if any
        QList<QByteArray> comments; // the text of each comment after the result, in order
        QList<Property> properties;
        // The value of the first property of this type and name (any letter case).
        std::optional<QByteArray> property(QByteArrayView type, QByteArrayView name) const;
    };

    QByteArray authservId;
    int version = -1; // the number after the authserv-id; -1 when none is written
    // Empty for a header that says "none".
    QList<Result> results;

    // The header's value parsed; nullopt when it does not have the header's form (no
    // authserv-id, a result without its method, an unclosed comment or quote, ...).
    static std::optional<AuthenticationResults> parse(QByteArrayView value);

    // The topmost "Authentication-Results" header whose authserv-id is `authservId` (any
    // letter case). Headers of other servers above or below it are passed over; when that
    // header is malformed there is no answer at all, never one from a header further down.
    static std::optional<AuthenticationResults> fromServer(const MessageHeader& header,
                                                           QByteArrayView authservId);
    // The authserv-id of the topmost "Authentication-Results" header, when that header is
    // well formed.
    static std::optional<QByteArray> topmostAuthservId(const MessageHeader& header);

    // The header's name.
    static QByteArrayView headerName() { return "Authentication-Results"; }
};
