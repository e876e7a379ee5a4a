// Reads the e-mail addresses of a CSV address-book export (as written by common mail programs
// and webmail): the columns whose header names an e-mail address, with the name taken from a
// name column. Fields follow RFC 4180 quoting; comma, semicolon or tab separators; UTF-8, or
// UTF-16 with a byte-order mark. Broken quoting or text that is not UTF-8 is an error naming
// its line.
#pragma once

#include "core/import/AddressReader.h"

#include <QBuffer>
#include <QFile>

class CsvAddressReader : public AddressReader
{
public:
    Result<void> open(const QString& path);

    Result<bool> readSome(QList<ImportedAddress>& found) override;
    qint64 done() const override { return m_device ? m_device->pos() : 0; }
    qint64 total() const override { return m_device ? m_device->size() : 0; }

    // Whether a column header names an e-mail address ("E-mail Address", "Primary Email",
    // "E-mail 1 - Value") rather than something about one ("E-mail Type", "E-mail Display Name").
    static bool isAddressHeader(const QByteArray& header);

private:
    // The fields of the next record, which may span lines; nullopt at the end.
    Result<std::optional<QList<QByteArray>>> nextRecord();
    Result<void> takeHeader(const QList<QByteArray>& fields);

    QFile m_file;
    QBuffer m_converted; // the text of a UTF-16 file, as UTF-8
    QIODevice* m_device = nullptr;
    QString m_path;
    qint64 m_lineNo = 0;
    qint64 m_recordLine = 0;
    char m_separator = 0;
    QList<int> m_addressColumns;
    QList<int> m_nameColumns; // joined with a blank: "First Name", "Last Name"
};
