// Reads the e-mail addresses of vCard files (versions 2.1, 3.0 and 4.0): folded lines, several
// EMAIL properties per card, quoted-printable values and 2.1 character sets; the card's FN (or
// N) gives the name. Anything that is not a well-formed card is an error naming its line.
#pragma once

#include "core/import/AddressReader.h"

#include <QFile>

class VCardReader : public AddressReader
{
public:
    Result<void> open(const QString& path);

    Result<bool> readSome(QList<ImportedAddress>& found) override;
    qint64 done() const override { return m_file.pos(); }
    qint64 total() const override { return m_size; }

private:
    struct Property
    {
        QByteArray name;          // upper case, group removed
        QList<QByteArray> params; // as written, "TYPE=WORK" or "QUOTED-PRINTABLE"
        QByteArray value;         // raw, still encoded
    };

    // The next unfolded line and the number of its first physical line; nullopt at the end.
    std::optional<QByteArray> nextLogicalLine(qint64& firstLine);
    std::optional<QByteArray> nextPhysicalLine();
    Result<void> takeLine(const QByteArray& line, qint64 lineNo, QList<ImportedAddress>& found);
    Result<QByteArray> decodeValue(const Property& property, qint64 lineNo) const;

    QFile m_file;
    QString m_path;
    qint64 m_size = 0;
    qint64 m_lineNo = 0; // physical lines handed out so far
    std::optional<QByteArray> m_peeked;
    bool m_sawCard = false;
    int m_depth = 0; // > 1 inside a card embedded in a card (2.1 AGENT)
    qint64 m_cardLine = 0;
    bool m_inBase64 = false; // 2.1 writers leave the lines of a base64 value unindented
    QList<QByteArray> m_cardAddresses;
    QByteArray m_cardName;
    QByteArray m_cardStructuredName;
};
