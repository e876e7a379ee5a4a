/*
 * Turns sent mail into ImportedAddress values: one of the three open functions chooses the source,
 * and readSome is then called until it returns false. An mbox file is streamed through MboxReader,
 * and its progress counts bytes. A Maildir folder or a single message becomes a list of files,
 * each read with MimeText::recipientsOfFile, and its progress counts files.
 */
#include "core/import/MailboxAddressReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Messages per slice; a slice also ends after a megabyte of mail, so that huge messages
// (sent mail with attachments) still let the window turn and Stop work.
constexpr int SliceMessages = 64;
constexpr qint64 SliceBytes = 1024 * 1024;

} // namespace

Result<void> MailboxAddressReader::openMbox(const QString& path)
{
    m_path = path;
    m_isMbox = true;
    QFile file(path);
    if (auto opened = openFile(file, path); !opened)
        return opened;
    // The file is opened here only to check its first bytes; it closes when this function returns,
    // and m_mbox opens the path by itself.
    if (!file.peek(5).startsWith("From "))
        return lineError(path, 1,
                         QStringLiteral("not an mbox file (it does not begin with a \"From \" "
                                        "line)"));
    return m_mbox.open(path);
}

Result<void> MailboxAddressReader::openMaildir(const QString& path)
{
    m_path = path;
    const QDir dir(path);
    if (!dir.exists(QStringLiteral("cur")) && !dir.exists(QStringLiteral("new")))
        return Error{QStringLiteral("\"%1\": not a Maildir folder (it has no \"cur\" or \"new\" "
                                    "folder)")
                         .arg(path)};
    // cur is read before new, and each is sorted by name, so the order repeats from run to run; an
    // empty folder gives an empty list, and readSome then returns false at once.
    for (const char* sub : {"cur", "new"}) {
        const QDir messages(dir.filePath(QString::fromLatin1(sub)));
        for (const QString& name : messages.entryList(QDir::Files, QDir::Name))
            m_messages.append(messages.filePath(name));
    }
    return {};
}

Result<void> MailboxAddressReader::openMessage(const QString& path)
{
    m_path = path;
    m_messages = {path};
    return {};
}

void MailboxAddressReader::take(const QList<MimeText::Mailbox>& mailboxes,
                                QList<ImportedAddress>& found)
{
    for (const MimeText::Mailbox& mailbox : mailboxes)
        if (ImportedAddress::isPlausible(mailbox.address))
            found.append({mailbox.address, mailbox.name.toUtf8()});
}

Result<bool> MailboxAddressReader::readSome(QList<ImportedAddress>& found)
{
    if (m_isMbox) {
        const qint64 start = m_mbox.position();
        for (int n = 0; n < SliceMessages && !m_mbox.atEnd(); ++n) {
            auto recipients = m_mbox.next();
            if (!recipients)
                return recipients.error();
            take(*recipients, found);
            // The size limit is checked after the message has been taken, so a single message
            // larger than the limit is read completely before the slice ends.
            if (m_mbox.position() - start >= SliceBytes)
                break;
        }
        return !m_mbox.atEnd();
    }
    qint64 bytes = 0;
    for (int n = 0; n < SliceMessages && m_next < m_messages.size() && bytes < SliceBytes; ++n) {
        const QString& path = m_messages.at(m_next++);
        // The size is added before the file is read, so the limit stops the slice before the next
        // file, and the first file of a slice is always read. A file that cannot be read ends the
        // import with its error.
        bytes += QFileInfo(path).size();
        auto recipients = MimeText::recipientsOfFile(path);
        if (!recipients)
            return recipients.error();
        take(*recipients, found);
    }
    return m_next < m_messages.size();
}

qint64 MailboxAddressReader::done() const
{
    return m_isMbox ? m_mbox.position() : m_next;
}

qint64 MailboxAddressReader::total() const
{
    return m_isMbox ? m_mbox.size() : m_messages.size();
}
