// Answers the pending requests the person selected on the "Requests" page: one SMTP session and
// one return code per click, a form letter or a personal message to each request, the request
// taken off the list and its address or domain added to a sender list, every file written
// before the click ends. Requests that could not be answered stay pending, unkeyed, and the
// person is told which.
#pragma once

#include <QByteArray>

class RequestResponder
{
public:
    // The key that the address buttons add: the text between the first "<" and the first ">"
    // after it (to the end when no ">" follows), or the whole sender text when it holds no "<".
    // Never blank: when the brackets hold nothing but blanks the whole sender text is the key,
    // and a blank sender text gives an empty result, which means "no key".
    static QByteArray AddressOfSender(const QByteArray& sender);

    // The key that the domain buttons add: the part of the address key after its last "@", so
    // an "@" inside a display name cannot leak into the key. An address without "@" (or with
    // nothing after it) is its own key: the decision then covers that one sender, rather than
    // nothing or, with a blank key, everyone.
    static QByteArray DomainOfSender(const QByteArray& sender);
};
