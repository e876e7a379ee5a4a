// Tells a message whose sender is forged, from the verdict that the person's own provider
// wrote into its "Authentication-Results" header: the From domain publishes a DMARC policy
// of quarantine or reject and the message failed it, or SPF failed outright and no DKIM
// signature of the From domain passed. Such a message is never answered (the reply would land
// with an innocent stranger) and never let in by the accept lists (anyone can forge a friend).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class MessageHeader;

class ForgedSender
{
public:
    // Why the message counts as forged ("mx.example.com: dmarc=fail, policy reject"), or
    // nullopt when it does not, when `trustedServer` is empty, or when that server wrote no
    // well-formed verdict.
    static std::optional<QByteArray> verdict(const MessageHeader& header,
                                             QByteArrayView trustedServer);

    // Whether a DKIM signature by `signer` speaks for mail from `fromDomain`: the same domain,
    // or one a parent of the other (relaxed alignment). Letter case does not count.
    static bool aligned(QByteArrayView signer, QByteArrayView fromDomain);
};
