/*
 * Builds the plain-text challenge body. It starts with the caller's text, then fixed instruction
 * lines between 73-dash rules, the request code and an advert line with the web address. Each line
 * gets a set count of trailing spaces before its line feed.
 */
#include "mail/AutoResponder.h"

#include "Version.h"

#include <initializer_list>
#include <utility>

namespace {

using Line = std::pair<const char*, int>; // text, blanks after it

// Writes each text, then `blanks` spaces, then a line feed; for example {"", 73} gives a line of
// 73 spaces.
void appendLines(QByteArray& out, std::initializer_list<Line> lines)
{
    for (const auto& [text, blanks] : lines) {
        out.append(text);
        out.append(QByteArray(blanks, ' '));
        out.append('\n');
    }
}

} // namespace

QByteArray AutoResponder::BuildChallengeBody(const QByteArray& unknownText,
                                             const QByteArray& requestCode)
{
    const QByteArray rule(73, '-');
    QByteArray body = unknownText;
    body.append("\n\n\n");
    appendLines(body,
                {
                    {rule.constData(), 0},
                    {"          TO GET UNRESTRICTED E-MAIL ACCESS TO THIS RECIPIENT:", 11},
                    {"", 73},
                    {" 1. Be sure your \"From\" address is your real, preferred e-mail address", 1},
                    {" 2. Hit \"Reply\".", 55},
                    {" 3. Change the subject to an explanation of who you are.", 17},
                    {" 4. Leave the body of the message as it is, being sure that the Request", 2},
                    {"    Code below remains in the message.  This will ensure your request is", 1},
                    {"    received.  Anything else in the body will be NOT BE READ.", 12},
                    {" 5. Send the message.", 52},
                    {"", 73},
                });
    // The code line is written by hand because the code is not a literal; it ends in eight spaces
    // and a blank line.
    body.append(" Quorvex Request Code: ");
    body.append(requestCode);
    body.append("        \n\n");
    const QByteArray advert =
        QByteArray("     Protect YOUR mailbox with Quorvex: ") + QUORVEX_WEB_ADDRESS;
    appendLines(body,
                {
                    {" If your request is accepted, you will be able to correspond normally", 3},
                    {" from then on.  This request code will only work once, please follow the", 1},
                    {" instructions carefully!", 49},
                    {rule.constData(), 0},
                    {advert.constData(), 6},
                    {rule.constData(), 0},
                });
    // The body ends in 31 spaces with no line feed after them.
    body.append(QByteArray(31, ' '));
    return body;
}
