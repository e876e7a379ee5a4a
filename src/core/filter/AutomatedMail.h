// Tells mail sent by machines (mailing lists, bulk senders, bounces, other autoresponders) from
// mail written by a person. A stranger's machine-sent message is never answered: the reply
// would go to a forged or unattended address (backscatter), or start two responders answering
// each other without end.
#pragma once

#include <QByteArray>

class MessageHeader;

class AutomatedMail
{
public:
    // Why the message counts as automated ("List-Id header", "empty return path", ...), or an
    // empty text when it looks like a person's.
    static QByteArray reason(const MessageHeader& header);
};
