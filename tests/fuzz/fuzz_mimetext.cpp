// GMime's side of a message a person previews: encoded header words, address lists and the
// decoded body of a whole message.
#include "FuzzInput.h"

#include "core/transfer/MimeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    (void)MimeText::decodeHeader(bytes);
    for (const MimeText::Mailbox& mailbox : MimeText::parseAddresses(bytes))
        (void)mailbox.address.size();
    (void)MimeText::isValidUtf8(bytes);
    (void)MimeText::preview(bytes);
    (void)MimeText::htmlToText(QString::fromUtf8(bytes));
    // The first line names a character set for the rest.
    const qsizetype newline = bytes.indexOf('\n');
    if (newline > 0 && newline < 40)
        (void)MimeText::decodeCharset(QByteArrayView(bytes).sliced(newline + 1),
                                      bytes.left(newline));
    return 0;
}
