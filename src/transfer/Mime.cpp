/*
 * Builds outgoing header lines, decodes header text and extracts envelope addresses, calling GMime
 * only where plain ASCII handling is not enough. asUtf8 turns raw 8-bit input into UTF-8 before
 * GMime sees it. GMime's own folding is flattened and then redone by fold, so every header folds
 * alike. mailboxAddress combines GMime's address parser with the stricter checks in usableAddress.
 */
#include "transfer/Mime.h"

#include <QList>
#include <QStringDecoder>

// glib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gmime/gmime.h>
#include <cctype>
#include <memory>
#include <mutex>

namespace {

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GFree
{
    void operator()(char* p) const { g_free(p); }
};
using OwnedText = std::unique_ptr<char, GFree>;

bool isAscii(const QByteArray& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127)
            return false;
    }
    return true;
}

// GMime wants UTF-8; a value that is not (an old 8-bit text) is taken as Latin-1.
QByteArray asUtf8(const QByteArray& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(text).toUtf8();
}

// Folds a header line at blanks so that lines stay within 78 columns where possible. Only a
// CR LF is inserted before an existing blank, so unfolding gives the value back unchanged.
QByteArray fold(const QByteArray& line)
{
    constexpr qsizetype limit = 78;
    QByteArray out;
    qsizetype start = 0; // start of the current output line within `line`
    // valueStart is the first byte after "Name: " (1 when there is no colon); cuts must lie beyond
    // it, so the blank after the colon is never a fold point.
    const qsizetype valueStart = line.indexOf(':') + 2;
    while (line.size() - start > limit) {
        qsizetype cut = -1;
        // Searches backward from the 79th byte for the last blank, so each emitted line has at
        // most 78 bytes. Example: a 100-byte line with blanks at 40 and 70 is cut at 70; the next
        // line starts with that blank and, at 30 bytes, ends the loop.
        for (qsizetype i = start + limit; i > start; --i) {
            if ((line.at(i) == ' ' || line.at(i) == '\t') && i > valueStart) {
                cut = i;
                break;
            }
        }
        if (cut < 0) { // a word longer than a line: break after it instead
            for (qsizetype i = start + limit; i < line.size(); ++i) {
                if (line.at(i) == ' ' || line.at(i) == '\t') {
                    cut = i;
                    break;
                }
            }
        }
        if (cut < 0)
            break;
        out += line.mid(start, cut - start) + "\r\n";
        start = cut;
    }
    out += line.mid(start) + "\r\n";
    return out;
}

GMimeFormatOptions* formatOptions()
{
    return g_mime_format_options_get_default();
}

} // namespace

bool Mime::isAddressHeader(const QByteArray& name)
{
    static const QList<QByteArray> names{"from", "to", "cc", "bcc", "reply-to", "sender"};
    return names.contains(name.toLower());
}

QByteArray Mime::headerLine(const QByteArray& name, const QByteArray& value)
{
    // Pure ASCII values are folded but never encoded, whatever the header.
    if (isAscii(value))
        return fold(name + ": " + value);
    initialise();
    const QByteArray utf8 = asUtf8(value);
    QByteArray encoded;
    // For address headers, the parsed list is re-rendered with encoding on, so display names
    // become encoded words. An empty or non-ASCII result falls back to encoding the whole value as
    // text.
    if (isAddressHeader(name)) {
        InternetAddressList* list = internet_address_list_parse(nullptr, utf8.constData());
        if (list && internet_address_list_length(list) > 0) {
            OwnedText text(internet_address_list_to_string(list, formatOptions(), TRUE));
            if (text)
                encoded = QByteArray(text.get());
        }
        if (list)
            g_object_unref(list);
    }
    if (encoded.isEmpty() || !isAscii(encoded)) {
        OwnedText text(g_mime_utils_header_encode_text(formatOptions(), utf8.constData(), "utf-8"));
        encoded = text ? QByteArray(text.get()) : QByteArray();
    }
    // GMime may fold on its own; our folding does it the same way for every header.
    encoded.replace("\r\n", " ").replace('\n', ' ');
    encoded = encoded.simplified();
    return fold(name + ": " + encoded);
}

QString Mime::decodeHeaderText(const QByteArray& value)
{
    initialise();
    // asUtf8 runs first, so a raw Latin-1 value decodes instead of reaching GMime as invalid
    // UTF-8; a null result gives a null QString.
    OwnedText text(g_mime_utils_header_decode_text(nullptr, asUtf8(value).constData()));
    return text ? QString::fromUtf8(text.get()) : QString();
}

namespace {

bool usableAddress(const QByteArray& address)
{
    const qsizetype at = address.lastIndexOf('@');
    if (at <= 0 || at == address.size() - 1)
        return false;
    // Control bytes, spaces, non-ASCII bytes and the listed delimiters are refused anywhere in the
    // envelope address.
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' ||
            c == ';' || c == '\\')
            return false;
    }
    const QByteArray domain = address.mid(at + 1);
    // A bracketed domain literal skips the host-name checks. Any other domain must hold only
    // letters, digits, hyphens and single inner dots, so "a@b..c" and "a@.b" fail.
    if (domain.startsWith('[') && domain.endsWith(']'))
        return true;
    if (domain.startsWith('.') || domain.endsWith('.') || domain.contains(".."))
        return false;
    for (const char c : domain) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return false;
    }
    return true;
}

std::optional<QByteArray> firstMailbox(InternetAddressList* list)
{
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        // The first mailbox in list order decides, with groups searched depth first; if that
        // mailbox has no IDN form, the result is nullopt even when later mailboxes exist.
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* idn =
                internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(address));
            return idn ? std::optional<QByteArray>(QByteArray(idn)) : std::nullopt;
        }
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            InternetAddressList* members =
                internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
            if (members) {
                if (auto found = firstMailbox(members))
                    return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> Mime::mailboxAddress(const QByteArray& text)
{
    // A line break or a NUL would split or cut the envelope address, so such input is refused
    // before parsing.
    if (text.contains('\r') || text.contains('\n') || text.contains('\0'))
        return std::nullopt;
    initialise();
    const QByteArray utf8 = asUtf8(text.trimmed());
    if (utf8.isEmpty())
        return std::nullopt;
    InternetAddressList* list = internet_address_list_parse(nullptr, utf8.constData());
    if (!list)
        return std::nullopt;
    std::optional<QByteArray> address = firstMailbox(list);
    // address holds its own copy of the text, so the list can be released before the checks.
    g_object_unref(list);
    if (!address || !usableAddress(*address))
        return std::nullopt;
    return address;
}
