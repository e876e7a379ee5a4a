/*
 * Wraps GMime behind static calls on Qt types. Each method that touches GMime first runs the
 * one-time library setup, copies its input into a NUL-terminated UTF-8 buffer, calls GMime, and
 * converts the result back while releasing GMime's allocations. Reference-counted GMime objects
 * sit in GObjectPtr so they are unreffed on every return path, and g_malloc'd strings pass through
 * takeGString. preview parses a whole message, reads four headers, then walks its parts once with
 * a PartWalk to choose the body and collect attachment names; htmlToText is the fallback for
 * HTML-only bodies.
 */
#include "mail/MimeText.h"

#include <QRegularExpression>
#include <mutex>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

namespace {

// Frees what GMime hands out, whichever of its two allocators it came from.
struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes ownership of a g_malloc'd UTF-8 string: copies it into a QString, then g_frees it, so a
// failed GMime call that returns null yields a null QString.
QString takeGString(char* text)
{
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// GMime's C calls read up to a NUL, but a QByteArrayView need not end in one, so the bytes are
// first copied into an owning buffer.
QByteArray terminated(QByteArrayView value)
{
    return QByteArray(value.data(), value.size()); // QByteArray keeps a NUL after its data
}

QString headerOf(GMimeObject* object, const char* name)
{
    // GMime hands out the value unfolded and decoded to UTF-8.
    const char* value = g_mime_object_get_header(object, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// Collects one message walk: the first text/plain and first text/html bodies, with flags so that
// an empty first part still counts as found, and every attachment name in walk order.
struct PartWalk
{
    QString plain;
    QString html;
    bool havePlain = false;
    bool haveHtml = false;
    QStringList attachments;
};

void visitPart(GMimeObject* /*parent*/, GMimeObject* part, gpointer data)
{
    auto* walk = static_cast<PartWalk*>(data);
    if (!GMIME_IS_PART(part))
        return;
    GMimePart* mimePart = GMIME_PART(part);
    const bool attachment = g_mime_part_is_attachment(mimePart);
    // Disposition wins over type: a text/plain attachment goes to the name list and never becomes
    // the body.
    if (attachment) {
        const char* name = g_mime_part_get_filename(mimePart);
        walk->attachments.append(name ? QString::fromUtf8(name) : QStringLiteral("(unnamed)"));
        return;
    }
    if (!GMIME_IS_TEXT_PART(part))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    const bool plain = g_mime_content_type_is_type(type, "text", "plain");
    const bool html = g_mime_content_type_is_type(type, "text", "html");
    // Only the first part of each type is kept. The two flags are independent, so a message with
    // HTML before plain text still records both.
    if (plain && !walk->havePlain) {
        walk->plain = takeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
        walk->havePlain = true;
    } else if (html && !walk->haveHtml) {
        walk->html = takeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
        walk->haveHtml = true;
    }
}

} // namespace

// std::call_once runs g_mime_init exactly once, even when several threads reach a MimeText call at
// the same moment.
void MimeText::ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QString MimeText::decodeHeader(QByteArrayView value)
{
    ensureInitialised();
    const QByteArray text = terminated(value);
    return takeGString(g_mime_utils_header_decode_text(nullptr, text.constData()));
}

QByteArray MimeText::encodeHeader(const QString& text)
{
    ensureInitialised();
    const QByteArray utf8 = text.toUtf8();
    char* encoded = g_mime_utils_header_encode_text(nullptr, utf8.constData(), "utf-8");
    if (!encoded)
        return {};
    QByteArray result(encoded);
    g_free(encoded);
    return result;
}

QList<MimeText::Mailbox> MimeText::parseAddresses(QByteArrayView value)
{
    ensureInitialised();
    QList<Mailbox> result;
    const QByteArray text = terminated(value);
    GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.constData()));
    if (!list)
        return result;
    const auto collect = [&result](InternetAddressList* from, auto& self) -> void {
        const int count = internet_address_list_length(from);
        for (int i = 0; i < count; ++i) {
            InternetAddress* address = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_GROUP(address)) {
                self(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), self);
                continue;
            }
            if (!INTERNET_ADDRESS_IS_MAILBOX(address))
                continue;
            const char* name = internet_address_get_name(address);
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            result.append({name ? QString::fromUtf8(name) : QString(), QByteArray(addr ? addr : "")});
        }
    };
    collect(list.get(), collect);
    return result;
}

namespace {

// GMIME_FORMAT_MESSAGE makes the parser expect headers at the first byte, as in a single message
// rather than an mbox. The result is null when no message can be built.
GObjectPtr<GMimeMessage> parseMessage(const QByteArray& message)
{
    // The memory stream copies the bytes, so the message may go away while GMime works.
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.constData(),
                                                                      size_t(message.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

} // namespace

MimeText::Preview MimeText::preview(const QByteArray& message)
{
    ensureInitialised();
    Preview preview;
    const auto parsed = parseMessage(message);
    // Unparsable bytes are still shown: the whole input becomes the body, no header is filled, and
    // parsed stays false.
    if (!parsed) {
        preview.body = QString::fromUtf8(message);
        return preview;
    }
    preview.parsed = true;
    GMimeObject* top = GMIME_OBJECT(parsed.get());
    preview.from = headerOf(top, "From");
    preview.to = headerOf(top, "To");
    preview.subject = headerOf(top, "Subject");
    preview.date = headerOf(top, "Date");

    PartWalk walk;
    g_mime_message_foreach(parsed.get(), visitPart, &walk);
    // Plain text is preferred even when an HTML part came first; with neither, the body stays
    // empty.
    if (walk.havePlain)
        preview.body = walk.plain;
    else if (walk.haveHtml)
        preview.body = htmlToText(walk.html);
    preview.attachments = walk.attachments;
    return preview;
}

QString MimeText::htmlToText(const QString& html)
{
    // Each pattern is static and so compiled once. The lazy .*? together with the \1 backreference
    // ends each hidden element at the nearest closing tag of the same name, even across lines.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style|head)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(
        QStringLiteral("<(br|p|/p|div|/div|tr|/tr|/h[1-6]|li|/table)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\f]+"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n\\s*\\n\\s*\\n+"));
    static const QRegularExpression numeric(QStringLiteral("&#(x[0-9a-fA-F]+|[0-9]+);"));

    QString text = html;
    text.remove(hidden);
    // In HTML, source line breaks are layout only, so they become spaces; from here on only the
    // break tags produce newlines.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    text.replace(blanks, QStringLiteral(" "));

    QString decoded;
    decoded.reserve(text.size());
    qsizetype last = 0;
    // Text between matches is copied and each decoded character appended: "A&#x42;C" gives "ABC".
    // A reference to 0, to a value above 0x10FFFF, or into the surrogate range (such as &#55296;)
    // is dropped, because its match is skipped and nothing is appended.
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        decoded += QStringView(text).mid(last, match.capturedStart() - last);
        const QString digits = match.captured(1);
        bool ok = false;
        const uint code = digits.startsWith(QLatin1Char('x')) ? digits.mid(1).toUInt(&ok, 16)
                                                              : digits.toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t ch = char32_t(code);
            decoded += QString::fromUcs4(&ch, 1);
        }
        last = match.capturedEnd();
    }
    decoded += QStringView(text).mid(last);

    // Numeric references are decoded first and &amp; is replaced last, so escaped text stays
    // literal: "&amp;lt;" becomes "&lt;", not "<", and "&amp;#65;" stays "&#65;".
    decoded.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    decoded.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    decoded.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    decoded.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    decoded.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));

    QStringList lines = decoded.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    QString joined = lines.join(QLatin1Char('\n'));
    // Lines are trimmed first so that blank-only lines count as empty; then three or more breaks
    // shrink to one empty line. Example: "<p>a</p><p>b</p>" becomes "\na\n\nb\n" and returns
    // "a\n\nb".
    joined.replace(emptyLines, QStringLiteral("\n\n"));
    return joined.trimmed();
}
