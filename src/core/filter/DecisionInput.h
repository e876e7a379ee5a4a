// Everything a decision on a message may read besides the message itself, in the order the
// message handler reads it. A remembered decision names the inputs it read, each with its
// fingerprint at the time (DecisionInputs), and holds only while every one of them is unchanged.
#pragma once

#include <QtGlobal>

enum class DecisionInput : quint8
{
    Rules,             // how this program decides at all (its version): an upgrade decides afresh
    Magic,             // the installation's magic number
    TrustedAuthServer, // whose Authentication-Results verdicts are trusted (forged senders)
    ExpireDays,        // after how many days codes and pending requests count for nothing
    AddressRefuse,     // whether an entry of the address refuse list is in the sender text
    Pending,           // whether the sender waits for an answer (a pending request)
    AddressAccept,     // whether an entry of the address accept list is in the sender text
    DomainRefuse,      // whether an entry of the domain refuse list is in the sender text
    DomainAccept,      // whether an entry of the domain accept list is in the sender text
    RequestCodes,      // the outstanding request codes
    ReturnCodes,       // the outstanding return codes
    Passwords,         // the override passwords and whether the override is switched off
    Technique,         // the technique for unknown senders
    Today,             // the date: a test that depends on the clock holds for one day only
};
