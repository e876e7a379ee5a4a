// Cuts the list keys out of a sender text: the address key that the address buttons add and the
// import compares with, and the domain key that the domain buttons add.
#pragma once

#include <QByteArray>

class SenderKey
{
public:
    // The text between the first "<" and the first ">" after it (to the end when no ">"
    // follows), or the whole sender text when it holds no "<". Never blank: when the brackets
    // hold nothing but blanks the whole sender text is the key, and a blank sender text gives an
    // empty result, which means "no key".
    static QByteArray address(const QByteArray& sender);

    // The part of the address key after its last "@", so an "@" inside a display name cannot
    // leak into the key. An address without "@" (or with nothing after it) is its own key: the
    // decision then covers that one sender, rather than nothing or, with a blank key, everyone.
    static QByteArray domain(const QByteArray& sender);
};
