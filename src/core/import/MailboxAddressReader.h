// Reads the recipients ("To", "Cc" and "Bcc", groups opened, encoded names decoded) of sent
// mail: an mbox file streamed message by message, a Maildir folder (cur and new), or a single
// message file.
#pragma once

#include "core/import/AddressReader.h"
#include "core/transfer/MimeText.h"

#include <QStringList>

class MailboxAddressReader : public AddressReader
{
public:
    Result<void> openMbox(const QString& path);
    Result<void> openMaildir(const QString& path);
    Result<void> openMessage(const QString& path);

    Result<bool> readSome(QList<ImportedAddress>& found) override;
    qint64 done() const override;
    qint64 total() const override;

private:
    static void take(const QList<MimeText::Mailbox>& mailboxes, QList<ImportedAddress>& found);

    QString m_path;
    MimeText::MboxReader m_mbox;
    bool m_isMbox = false;
    QStringList m_messages; // message files still to read
    qsizetype m_next = 0;
};
