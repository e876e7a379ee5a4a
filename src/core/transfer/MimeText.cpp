/*
 * Wraps GMime so the mail code can decode and encode header text, parse address lists, build a
 * preview of a raw message, convert charsets, and list the recipients of a message file or of each
 * message in an mbox file. Each entry point that calls GMime first calls ensureInitialised();
 * isValidUtf8 and htmlToText use only GLib or Qt and skip it. GMime objects are held in GObjectPtr
 * and released on every return path, and the strings GMime allocates become QStrings through
 * takeGString. preview() walks the parts with visitPart into a PartWalk. MboxReader keeps its
 * stream and parser between calls, so open() must succeed before next() yields messages.
 */
#include "core/transfer/MimeText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <fcntl.h>
#include <iconv.h>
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
// Owns one GMime object reference, so each early return in the functions below drops it through
// g_object_unref.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a g_malloc'd string from GMime, copies it as UTF-8 and frees it; a null pointer gives
// a null QString.
QString takeGString(char* text)
{
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// GMime's C functions read up to a NUL, and a QByteArrayView need not end in one, so the bytes are
// copied into an array that does.
QByteArray terminated(QByteArrayView value)
{
    return QByteArray(value.data(), value.size()); // QByteArray keeps a NUL after its data
}

// Flattens an address list in order: a group's members take its place, recursively, and the
// group's own name is dropped. A missing name gives a null QString and a missing address an empty
// array. Example: "Team: a@x, b@y;, c@z" gives the three mailboxes a@x, b@y and c@z.
void collectMailboxes(InternetAddressList* from, QList<MimeText::Mailbox>& result)
{
    if (!from)
        return;
    const int count = internet_address_list_length(from);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(from, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            collectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                             result);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(address))
            continue;
        const char* name = internet_address_get_name(address);
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        result.append({name ? QString::fromUtf8(name) : QString(), QByteArray(addr ? addr : "")});
    }
}

// To, then Cc, then Bcc; an address named twice is listed twice.
QList<MimeText::Mailbox> recipientsOf(GMimeMessage* message)
{
    QList<MimeText::Mailbox> result;
    for (GMimeAddressType type :
         {GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC})
        collectMailboxes(g_mime_message_get_addresses(message, type), result);
    return result;
}

// On failure the stream is null and error names the path and GLib's reason; the GError is cleared
// so it is not leaked.
GObjectPtr<GMimeStream> openFileStream(const QString& path, QString& error)
{
    GError* err = nullptr;
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &err));
    if (!stream) {
        error = QStringLiteral("\"%1\": cannot open: %2")
                    .arg(path, QString::fromUtf8(err ? err->message : "unknown error"));
        g_clear_error(&err);
    }
    return stream;
}

QString headerOf(GMimeObject* object, const char* name)
{
    // GMime hands out the value unfolded and decoded to UTF-8.
    const char* value = g_mime_object_get_header(object, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// What visitPart collects: the first text/plain and the first text/html body that are not
// attachments, and each attachment's file name in walk order. The have flags tell a first part
// with empty text apart from no such part.
struct PartWalk
{
    QString plain;
    QString html;
    bool havePlain = false;
    bool haveHtml = false;
    QStringList attachments;
};

// Containers are skipped because foreach reaches their children itself. Attachments are checked
// before the content type, so a text attachment never becomes the body.
void visitPart(GMimeObject* /*parent*/, GMimeObject* part, gpointer data)
{
    auto* walk = static_cast<PartWalk*>(data);
    if (!GMIME_IS_PART(part))
        return;
    GMimePart* mimePart = GMIME_PART(part);
    const bool attachment = g_mime_part_is_attachment(mimePart);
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
    if (plain && !walk->havePlain) {
        walk->plain = takeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
        walk->havePlain = true;
    } else if (html && !walk->haveHtml) {
        walk->html = takeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
        walk->haveHtml = true;
    }
}

} // namespace

// Runs g_mime_init once per process, even when several threads call at the same time.
void MimeText::ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QString MimeText::decodeHeader(QByteArrayView value)
{
    // Most header values are plain ASCII without encoded words: no need to ask GMime.
    if (!value.contains("=?") &&
        std::all_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x80 && c; }))
        return QString::fromLatin1(value);
    // Everything else, such as encoded words or raw 8-bit bytes, goes to GMime; a null result from
    // it gives an empty QString.
    ensureInitialised();
    const QByteArray text = terminated(value);
    return takeGString(g_mime_utils_header_decode_text(nullptr, text.constData()));
}

// Encodes only where the text needs it, as UTF-8 encoded words; a null result from GMime gives an
// empty array.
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

// A value GMime cannot parse gives an empty list, the same as an empty header.
QList<MimeText::Mailbox> MimeText::parseAddresses(QByteArrayView value)
{
    ensureInitialised();
    QList<Mailbox> result;
    const QByteArray text = terminated(value);
    GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.constData()));
    if (!list)
        return result;
    collectMailboxes(list.get(), result);
    return result;
}

namespace {

// Null when GMime finds no message in the bytes; callers must check before use.
GObjectPtr<GMimeMessage> parseMessage(const QByteArray& message)
{
    // The memory stream copies the bytes, so the message may go away while GMime works.
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

} // namespace

// When parsing fails, the raw bytes become the body and parsed stays false. Otherwise the headers
// come from the top level, and the body is the first plain text part, else the first HTML part
// turned to text, else empty.
MimeText::Preview MimeText::preview(const QByteArray& message)
{
    ensureInitialised();
    Preview preview;
    const auto parsed = parseMessage(message);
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
    if (walk.havePlain)
        preview.body = walk.plain;
    else if (walk.haveHtml)
        preview.body = htmlToText(walk.html);
    preview.attachments = walk.attachments;
    return preview;
}

bool MimeText::isValidUtf8(QByteArrayView text)
{
    return g_utf8_validate_len(text.data(), gsize(text.size()), nullptr);
}

// All or nothing: an unknown charset, or an invalid or cut-off sequence anywhere in the text,
// gives nullopt.
std::optional<QString> MimeText::decodeCharset(QByteArrayView text, const QByteArray& charset)
{
    ensureInitialised();
    iconv_t cd = g_mime_iconv_open("UTF-8", charset.constData());
    if (cd == iconv_t(-1))
        return std::nullopt;
    // iconv stops at the first invalid sequence: all of the text must come through.
    QByteArray in(text.data(), text.size());
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // One call does the whole conversion; running out of output space also returns -1 and so gives
    // nullopt.
    const size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    g_mime_iconv_close(cd);
    if (converted == size_t(-1) || inLeft != 0)
        return std::nullopt;
    // outLeft is the unused tail of out, so this leaves exactly the converted bytes.
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

// An unreadable file, or one that holds no message, gives an error that names the path.
Result<QList<MimeText::Mailbox>> MimeText::recipientsOfFile(const QString& path)
{
    ensureInitialised();
    QString error;
    const auto stream = openFileStream(path, error);
    if (!stream)
        return Error{error};
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    const GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return Error{QStringLiteral("\"%1\": not a mail message").arg(path)};
    return recipientsOf(message.get());
}

// The parser reads from the stream, so both are kept together for as long as the reader lives.
struct MimeText::MboxReader::Parser
{
    GObjectPtr<GMimeStream> stream;
    GObjectPtr<GMimeParser> parser;
};

MimeText::MboxReader::MboxReader() = default;
MimeText::MboxReader::~MboxReader() = default;

// Until this succeeds, atEnd() is true and next() returns nothing. m_size is read from the file
// before it is opened.
Result<void> MimeText::MboxReader::open(const QString& path)
{
    ensureInitialised();
    m_path = path;
    m_size = QFileInfo(path).size();
    QString error;
    auto stream = openFileStream(path, error);
    if (!stream)
        return Error{error};
    m_parser = std::make_unique<Parser>();
    m_parser->parser.reset(g_mime_parser_new_with_stream(stream.get()));
    m_parser->stream = std::move(stream);
    g_mime_parser_set_format(m_parser->parser.get(), GMIME_FORMAT_MBOX);
    // Parts stay in the file as ranges of the stream instead of being copied to memory.
    g_mime_parser_set_persist_stream(m_parser->parser.get(), TRUE);
    return {};
}

bool MimeText::MboxReader::atEnd() const
{
    return !m_parser || g_mime_parser_eos(m_parser->parser.get());
}

// At the end this returns an empty list, which looks like a message without recipients, so callers
// check atEnd() first. On a parse error, position() gives the byte where the parser stopped.
Result<QList<MimeText::Mailbox>> MimeText::MboxReader::next()
{
    if (atEnd())
        return QList<Mailbox>();
    const GObjectPtr<GMimeMessage> message(
        g_mime_parser_construct_message(m_parser->parser.get(), nullptr));
    if (!message)
        return Error{QStringLiteral("\"%1\": no mail message where one should begin at byte %2")
                         .arg(m_path)
                         .arg(position())};
    return recipientsOf(message.get());
}

// Byte offset of the parser in the file; 0 before open().
qint64 MimeText::MboxReader::position() const
{
    return m_parser ? qint64(g_mime_parser_tell(m_parser->parser.get())) : 0;
}

// A rough conversion: script, style and head blocks are removed, source line breaks become spaces,
// block tags become line breaks, other tags are dropped, blanks collapse, then character
// references are decoded. Example: "<p>a&amp;lt;b</p>" gives "a&lt;b".
QString MimeText::htmlToText(const QString& html)
{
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
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    text.replace(blanks, QStringLiteral(" "));

    QString decoded;
    decoded.reserve(text.size());
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        decoded += QStringView(text).mid(last, match.capturedStart() - last);
        const QString digits = match.captured(1);
        bool ok = false;
        const uint code = digits.startsWith(QLatin1Char('x')) ? digits.mid(1).toUInt(&ok, 16)
                                                              : digits.toUInt(&ok, 10);
        // A reference to 0, to a surrogate, past U+10FFFF, or too large for uint is dropped
        // without a trace; "&#65;" gives "A".
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t ch = char32_t(code);
            decoded += QString::fromUcs4(&ch, 1);
        }
        last = match.capturedEnd();
    }
    decoded += QStringView(text).mid(last);

    decoded.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    decoded.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    decoded.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    decoded.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    decoded.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // &amp; goes last so that "&amp;lt;" stays the text "&lt;" and does not become "<".
    decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));

    QStringList lines = decoded.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    QString joined = lines.join(QLatin1Char('\n'));
    // Three or more line breaks, with only blanks between them, shrink to one empty line.
    joined.replace(emptyLines, QStringLiteral("\n\n"));
    return joined.trimmed();
}
