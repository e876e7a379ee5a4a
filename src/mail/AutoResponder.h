// The one road by which the program writes to other people: opens the SMTP session of a batch,
// sends each automatic reply with exactly its four header lines, builds the challenge that
// answers an unknown sender, and re-sends a stranger's message to the user in stealth mode.
#pragma once

#include <QByteArray>

class AutoResponder
{
public:
    // The "Unknown" reply text, three line feeds, then the block that tells the sender how to
    // answer, with the request code on its own line.
    static QByteArray BuildChallengeBody(const QByteArray& unknownText,
                                         const QByteArray& requestCode);
};
