/*
 * Checks whether text taken from an address book or from mail looks enough like an address to be
 * offered.
 */
#include "core/import/ImportedAddress.h"

bool ImportedAddress::isPlausible(const QByteArray& address)
{
    const qsizetype at = address.lastIndexOf('@');
    if (at <= 0 || at == address.size() - 1)
        return false;
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '(' ||
            c == ')' || c == '[' || c == ']' || c == '\\')
            return false;
    }
    const QByteArray domain = address.mid(at + 1);
    return !domain.startsWith('.') && !domain.endsWith('.') && !domain.contains("..");
}
