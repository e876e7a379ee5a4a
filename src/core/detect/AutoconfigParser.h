// Reads a domain's autoconfig document (the clientConfig XML that mail programs fetch from
// autoconfig.DOMAIN): the best POP3 and SMTP server it names, with the user name filled in for
// the address. The document comes from the network: its size is bounded, a DTD is refused,
// and every host name, port and text is checked before it becomes a server field.
#pragma once

#include "core/config/Result.h"
#include "core/detect/DetectedAccount.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class AutoconfigParser
{
    Q_DECLARE_TR_FUNCTIONS(AutoconfigParser)

public:
    // Real documents are a few kilobytes; a larger one is refused rather than read.
    static constexpr qsizetype maxDocument = 64 * 1024;

    // `source` names where the document came from, for the person. Fails when the bytes are
    // no clientConfig document; a document without POP3 or SMTP gives an account without it.
    static Result<DetectedAccount> parse(const QByteArray& document, const QString& address,
                                         const QString& source);
};
