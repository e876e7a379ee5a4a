// One address found in an address book or in sent mail, before the person chooses whether the
// accept list gets it.
#pragma once

#include <QByteArray>

struct ImportedAddress
{
    QByteArray address; // bare, as found: "ann@example.com"
    QByteArray name;    // display name in UTF-8, may be empty

    // Whether text is worth offering as an address: one "@" with text on both sides and no
    // blanks, control characters, brackets or list separators (those mean a parse went wrong).
    static bool isPlausible(const QByteArray& address);
};
