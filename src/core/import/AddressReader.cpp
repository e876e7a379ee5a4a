/*
 * Chooses and opens the reader that fits a given path, returning it behind the AddressReader base
 * or returning an Error that names the file. A folder is read as a maildir. A file has its first
 * 8192 bytes probed, and content and suffix tests run in a fixed order that decides between mbox,
 * vCard, CSV, a single message and rejection. openFile and lineError format errors the same way
 * for every reader.
 */
#include "core/import/AddressReader.h"

#include "core/import/CsvAddressReader.h"
#include "core/import/MailboxAddressReader.h"
#include "core/import/VCardReader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Creates the concrete reader, calls the given open member on it, and either passes its error on
// or returns it as the base type.
template <typename Reader, typename Open>
Result<std::unique_ptr<AddressReader>> openWith(const QString& path, Open open)
{
    auto reader = std::make_unique<Reader>();
    if (auto opened = ((*reader).*open)(path); !opened)
        return opened.error();
    return std::unique_ptr<AddressReader>(std::move(reader));
}

bool looksLikeHeaderLine(const QByteArray& line)
{
    // One or more printable non-space characters other than ':' followed by ':'. "To: x" matches,
    // while "name,email" does not.
    static const QRegularExpression header(QStringLiteral("^[!-9;-~]+:"));
    return header.match(QString::fromLatin1(line)).hasMatch();
}

} // namespace

Result<void> AddressReader::openFile(QFile& file, const QString& path)
{
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("\"%1\": cannot open: %2").arg(path, file.errorString())};
    return {};
}

Error AddressReader::lineError(const QString& path, qint64 line, const QString& text)
{
    return Error{QStringLiteral("\"%1\", line %2: %3").arg(path).arg(line).arg(text)};
}

Result<std::unique_ptr<AddressReader>> AddressReader::open(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Error{QStringLiteral("\"%1\": no such file or folder").arg(path)};
    if (info.isDir())
        return openWith<MailboxAddressReader>(path, &MailboxAddressReader::openMaildir);

    QFile file(path);
    if (auto opened = openFile(file, path); !opened)
        return opened.error();
    QByteArray head = file.read(8192);
    file.close();
    // Three leading bytes of exactly this value are dropped, so the content tests below look at
    // what follows them.
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
    const QString suffix = info.suffix().toLower();
    const bool utf16 = head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");

    // Mbox content is tested before any suffix, so it wins even in a file named .csv.
    if (head.startsWith("From "))
        return openWith<MailboxAddressReader>(path, &MailboxAddressReader::openMbox);
    if (suffix == u"vcf" || suffix == u"vcard" ||
        head.trimmed().toUpper().startsWith("BEGIN:VCARD"))
        return openWith<VCardReader>(path, &VCardReader::open);
    // This runs before the zero-byte test because UTF-16 text is full of zero bytes.
    if (suffix == u"csv" || suffix == u"tsv" || utf16)
        return openWith<CsvAddressReader>(path, &CsvAddressReader::open);
    if (const qsizetype nul = head.indexOf('\0'); nul >= 0)
        return lineError(path, head.left(nul).count('\n') + 1,
                         QStringLiteral("a binary file, not an address book or mailbox"));
    if (suffix == u"mbox" || suffix == u"mbx")
        return openWith<MailboxAddressReader>(path, &MailboxAddressReader::openMbox);
    // Without a newline, left(-1) yields the whole probe.
    const QByteArray firstLine = head.left(head.indexOf('\n')).trimmed();
    if (suffix == u"eml" || looksLikeHeaderLine(firstLine))
        return openWith<MailboxAddressReader>(path, &MailboxAddressReader::openMessage);
    if (firstLine.contains(',') || firstLine.contains(';') || firstLine.contains('\t'))
        return openWith<CsvAddressReader>(path, &CsvAddressReader::open);
    return lineError(path, 1,
                     QStringLiteral("not a vCard, a CSV address book, an mbox file or a mail "
                                    "message"));
}
