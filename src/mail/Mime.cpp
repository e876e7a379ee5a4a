// GMime pulls in GLib, whose headers use identifiers that Qt's keywords would replace: include
// it before anything from Qt.
#include <fcntl.h>
#include <gmime/gmime.h>
#include <iconv.h>

#include "mail/Mime.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace {

// Owns one reference of a GObject for the length of a scope.
template <typename T> struct Ref
{
    T* p = nullptr;
    // Takes over a reference the caller already holds, without adding one; a null pointer is
    // allowed and is then never unreferenced.
    explicit Ref(T* object) : p(object) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    // Copies are deleted so that each reference is released exactly once.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// Copies a GLib-allocated string, frees it with g_free, and turns null into an empty array.
QByteArray takeString(char* text)
{
    QByteArray bytes(text ? text : "");
    g_free(text);
    return bytes;
}

// Group members are appended in place, so the result is flat and in order. Entries that are
// neither group nor mailbox are skipped, and a missing name or address becomes empty.
void appendMailboxes(InternetAddressList* list, QList<Mime::Mailbox>& out)
{
    if (!list)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            appendMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            const char* name = internet_address_get_name(ia);
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
            out.append({QByteArray(name ? name : ""), QByteArray(addr ? addr : "")});
        }
    }
}

QList<Mime::Mailbox> recipientsOf(GMimeMessage* message)
{
    QList<Mime::Mailbox> out;
    // To, then Cc, then Bcc, appended one after the other.
    for (GMimeAddressType type :
         {GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC})
        appendMailboxes(g_mime_message_get_addresses(message, type), out);
    return out;
}

Error fileError(const QString& path, const QString& reason)
{
    return Error{QStringLiteral("\"%1\": %2").arg(path, reason)};
}

} // namespace

void Mime::ensureInitialised()
{
    static std::once_flag once;
    // call_once runs g_mime_init a single time, even when the first calls come from several
    // threads.
    std::call_once(once, [] { g_mime_init(); });
}

QByteArray Mime::decodeHeaderText(const QByteArray& raw)
{
    ensureInitialised();
    return takeString(g_mime_utils_header_decode_text(nullptr, raw.constData()));
}

QByteArray Mime::encodeHeaderText(const QByteArray& utf8)
{
    ensureInitialised();
    return takeString(g_mime_utils_header_encode_text(nullptr, utf8.constData(), "utf-8"));
}

bool Mime::isValidUtf8(const QByteArray& text)
{
    return g_utf8_validate_len(text.constData(), gsize(text.size()), nullptr);
}

std::optional<QByteArray> Mime::toUtf8(const QByteArray& text, const QByteArray& charset)
{
    ensureInitialised();
    iconv_t cd = g_mime_iconv_open("UTF-8", charset.constData());
    // An unknown character set ends here with nullopt.
    if (cd == iconv_t(-1))
        return std::nullopt;
    // iconv stops at the first invalid sequence: the whole text must come through.
    QByteArray in = text;
    // The output room is sized up front at four bytes per input byte plus 16, for one iconv call.
    // If it runs out, input is left over and the result is nullopt.
    QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    g_mime_iconv_close(cd);
    if (converted == size_t(-1) || inLeft != 0)
        return std::nullopt;
    // outLeft is the unused room; cutting it off leaves only converted bytes.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QList<Mime::Mailbox> Mime::parseAddressList(const QByteArray& raw)
{
    ensureInitialised();
    QList<Mailbox> out;
    // If parsing yields null, list.p stays null and the result is empty.
    Ref<InternetAddressList> list(internet_address_list_parse(nullptr, raw.constData()));
    appendMailboxes(list.p, out);
    return out;
}

Result<QList<Mime::Mailbox>> Mime::messageRecipients(const QString& path)
{
    ensureInitialised();
    GError* err = nullptr;
    Ref<GMimeStream> stream(
        g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &err));
    if (!stream.p) {
        // The GError's message is used when one was set, and the error is then cleared.
        const QString reason = QString::fromUtf8(err ? err->message : "cannot open");
        g_clear_error(&err);
        return fileError(path, QStringLiteral("cannot open: %1").arg(reason));
    }
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    // The Refs are released in reverse order on every return: message, parser, then stream.
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
    if (!message.p)
        return fileError(path, QStringLiteral("not a mail message"));
    return recipientsOf(message.p);
}

// Holds the parser and its stream across many next() calls. The parser is released before the
// stream it reads.
struct Mime::MboxReader::Parser
{
    GMimeStream* stream = nullptr;
    GMimeParser* parser = nullptr;
    ~Parser()
    {
        if (parser)
            g_object_unref(parser);
        if (stream)
            g_object_unref(stream);
    }
};

Mime::MboxReader::MboxReader() = default;
Mime::MboxReader::~MboxReader() = default;

Result<void> Mime::MboxReader::open(const QString& path)
{
    ensureInitialised();
    m_path = path;
    // QFileInfo gives 0 for a file it cannot find.
    m_size = QFileInfo(path).size();
    m_parser = std::make_unique<Parser>();
    GError* err = nullptr;
    m_parser->stream =
        g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, &err);
    if (!m_parser->stream) {
        const QString reason = QString::fromUtf8(err ? err->message : "cannot open");
        g_clear_error(&err);
        // Dropping m_parser makes atEnd true, so a later next returns an empty list and no error.
        m_parser.reset();
        return fileError(path, QStringLiteral("cannot open: %1").arg(reason));
    }
    m_parser->parser = g_mime_parser_new_with_stream(m_parser->stream);
    g_mime_parser_set_format(m_parser->parser, GMIME_FORMAT_MBOX);
    // The parts stay in the file as ranges of the stream instead of being copied to memory.
    g_mime_parser_set_persist_stream(m_parser->parser, TRUE);
    return {};
}

bool Mime::MboxReader::atEnd() const
{
    // True before open and after a failed one, as well as at the parser's end of stream.
    return !m_parser || g_mime_parser_eos(m_parser->parser);
}

Result<QList<Mime::Mailbox>> Mime::MboxReader::next()
{
    if (atEnd())
        return QList<Mailbox>();
    Ref<GMimeMessage> message(g_mime_parser_construct_message(m_parser->parser, nullptr));
    if (!message.p)
        return fileError(m_path, QStringLiteral("no mail message where one should begin"));
    return recipientsOf(message.p);
}

qint64 Mime::MboxReader::position() const
{
    // Byte offset the parser has reached in the stream, 0 before open; together with size() it
    // measures how far reading has come.
    return m_parser ? qint64(g_mime_parser_tell(m_parser->parser)) : 0;
}
