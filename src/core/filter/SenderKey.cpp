#include "core/filter/SenderKey.h"

namespace {

// A key of blanks only would be found inside nearly every sender text: accepting or refusing
// it would decide about everyone.
bool isBlank(const QByteArray& key)
{
    return key.trimmed().isEmpty();
}

} // namespace

QByteArray SenderKey::address(const QByteArray& sender)
{
    QByteArray address = sender;
    const qsizetype open = sender.indexOf('<');
    if (open >= 0) {
        const qsizetype close = sender.indexOf('>', open + 1);
        address = close < 0 ? sender.mid(open + 1) : sender.mid(open + 1, close - open - 1);
    }
    if (isBlank(address))
        address = sender;
    return isBlank(address) ? QByteArray() : address;
}

QByteArray SenderKey::domain(const QByteArray& sender)
{
    const QByteArray address = SenderKey::address(sender);
    const qsizetype at = address.lastIndexOf('@');
    if (at < 0)
        return address;
    const QByteArray domain = address.mid(at + 1);
    return isBlank(domain) ? address : domain;
}
