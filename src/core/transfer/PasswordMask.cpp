#include "core/transfer/PasswordMask.h"

namespace {

// Letters and digits, and every byte of a multi-byte UTF-8 character (they are letters of
// other scripts far more often than anything else).
bool isWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// The start of every whole-word occurrence of `secret` in `text`. An edge of the secret that
// is itself no word byte (a password ending in "!") needs nothing from its neighbour.
QList<qsizetype> wholeOccurrences(QByteArrayView text, QByteArrayView secret)
{
    QList<qsizetype> found;
    if (secret.isEmpty())
        return found;
    const bool wordStart = isWordByte(secret.front());
    const bool wordEnd = isWordByte(secret.back());
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(secret, from)) >= 0;) {
        const qsizetype end = at + secret.size();
        from = at + 1;
        if (wordStart && at > 0 && isWordByte(text.at(at - 1)))
            continue;
        if (wordEnd && end < text.size() && isWordByte(text.at(end)))
            continue;
        found.append(at);
        from = end; // occurrences never overlap
    }
    return found;
}

} // namespace

bool PasswordMask::quotes(const QByteArray& reply, const QList<QByteArray>& secrets)
{
    for (const QByteArray& secret : secrets) {
        if (!wholeOccurrences(reply, secret).isEmpty())
            return true;
    }
    return false;
}

QString PasswordMask::masked(const QString& text, const QList<QByteArray>& secrets)
{
    QByteArray bytes = text.toUtf8();
    bool changed = false;
    for (const QByteArray& secret : secrets) {
        if (secret.size() < minimumLength)
            continue;
        const QList<qsizetype> at = wholeOccurrences(bytes, secret);
        if (at.isEmpty())
            continue;
        // From the back, so that the earlier positions stay valid.
        const QByteArray replacement = mask().toUtf8();
        for (auto it = at.crbegin(); it != at.crend(); ++it)
            bytes.replace(*it, secret.size(), replacement);
        changed = true;
    }
    return changed ? QString::fromUtf8(bytes) : text;
}

QString PasswordMask::withheld()
{
    return QStringLiteral("(the server's reply is not shown: it repeats what was sent as the "
                          "password)");
}
