#include "core/filter/AuthenticationResults.h"

#include "core/filter/MessageHeader.h"

namespace {

bool isLdh(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// The characters that end a token (RFC 2045), besides blanks and controls.
bool isSpecial(char c)
{
    return QByteArrayView("()<>@,;:\\\"/[]?=").contains(c);
}

// Walks one header value: keywords, values, quoted strings, and the blanks and comments
// (nested, with quoted characters) that may stand between any two of them. Every step moves
// forward, so a value of any size is read in one pass.
class Scanner
{
public:
    explicit Scanner(QByteArrayView text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text.at(m_at); }
    bool failed() const { return m_failed; }

    bool take(char c)
    {
        if (peek() != c || atEnd())
            return false;
        ++m_at;
        return true;
    }

    // Blanks, line breaks of folded lines and comments; each comment's text goes to
    // `comments` when given. An unclosed comment marks the value as malformed.
    void skipSpace(QList<QByteArray>* comments = nullptr)
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_at;
            } else if (c == '(') {
                QByteArray text = comment();
                if (m_failed)
                    return;
                if (comments)
                    comments->append(text.trimmed());
            } else {
                return;
            }
        }
    }

    QByteArray keyword()
    {
        const qsizetype start = m_at;
        while (!atEnd() && isLdh(peek()))
            ++m_at;
        return m_text.sliced(start, m_at - start).toByteArray();
    }

    // A token or a quoted string (RFC 2045 "value").
    QByteArray value()
    {
        if (peek() == '"')
            return quoted();
        const qsizetype start = m_at;
        while (!atEnd() && !isSpecial(peek()) && !isControl(peek()) && peek() != ' ')
            ++m_at;
        return m_text.sliced(start, m_at - start).toByteArray();
    }

    // A property's value: a quoted string, or anything up to a blank, a comment or the next
    // result (addresses like "@example.com" and signature fragments with "/" and "=" are
    // written bare by every server).
    QByteArray propertyValue()
    {
        if (peek() == '"')
            return quoted();
        const qsizetype start = m_at;
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == ';' || c == '(' || c == ')' || c == '"' || isControl(c))
                break;
            ++m_at;
        }
        return m_text.sliced(start, m_at - start).toByteArray();
    }

    QByteArray digits()
    {
        const qsizetype start = m_at;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_text.sliced(start, m_at - start).toByteArray();
    }

private:
    QByteArray quoted()
    {
        ++m_at; // the opening quote
        QByteArray text;
        while (!atEnd()) {
            const char c = m_text.at(m_at++);
            if (c == '"')
                return text;
            if (c == '\\' && !atEnd())
                text.append(m_text.at(m_at++));
            else
                text.append(c);
        }
        m_failed = true;
        return {};
    }

    QByteArray comment()
    {
        int depth = 0;
        QByteArray text;
        while (!atEnd()) {
            const char c = m_text.at(m_at++);
            if (c == '\\' && !atEnd()) {
                text.append(m_text.at(m_at++));
                continue;
            }
            if (c == '(') {
                if (depth++ > 0)
                    text.append(c);
                continue;
            }
            if (c == ')') {
                if (--depth == 0)
                    return text;
                text.append(c);
                continue;
            }
            text.append(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
        }
        m_failed = true;
        return {};
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
    bool m_failed = false;
};

// One "method=result" with what follows it, up to the next ";" or the end.
bool readResult(Scanner& s, AuthenticationResults::Result& r)
{
    r.method = s.keyword().toLower();
    if (r.method.isEmpty())
        return false;
    s.skipSpace();
    if (s.take('/')) { // a method version: "dkim/1"
        s.skipSpace();
        if (s.digits().isEmpty())
            return false;
        s.skipSpace();
    }
    if (!s.take('='))
        return false;
    s.skipSpace();
    r.result = s.keyword().toLower();
    if (r.result.isEmpty())
        return false;
    for (;;) {
        s.skipSpace(&r.comments);
        if (s.failed())
            return false;
        if (s.atEnd() || s.peek() == ';')
            return true;
        const QByteArray first = s.keyword().toLower();
        if (first.isEmpty())
            return false;
        s.skipSpace();
        if (s.take('.')) {
            s.skipSpace();
            const QByteArray name = s.keyword().toLower();
            if (name.isEmpty())
                return false;
            s.skipSpace();
            if (!s.take('='))
                return false;
            s.skipSpace();
            r.properties.append({first, name, s.propertyValue()});
        } else {
            if (!s.take('='))
                return false;
            s.skipSpace();
            if (first == "reason")
                r.reason = s.propertyValue();
            else // a name=value of the server's own ("x-bits=2048", "action=none")
                r.properties.append({{}, first, s.propertyValue()});
        }
        if (s.failed())
            return false;
    }
}

// The authserv-id at the start of a header value; empty when the value does not start with
// one (a header that begins with a result, as some servers write, names no server).
QByteArray leadingAuthservId(Scanner& s)
{
    s.skipSpace();
    if (s.failed())
        return {};
    QByteArray id = s.value();
    if (s.failed())
        return {};
    s.skipSpace();
    if (s.peek() == '=' || s.peek() == '.' || s.peek() == '/')
        return {};
    return id;
}

} // namespace

std::optional<QByteArray> AuthenticationResults::Result::property(QByteArrayView type,
                                                                  QByteArrayView name) const
{
    for (const Property& p : properties)
        if (p.type.compare(type, Qt::CaseInsensitive) == 0 &&
            p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    return std::nullopt;
}

std::optional<AuthenticationResults> AuthenticationResults::parse(QByteArrayView value)
{
    Scanner s(value);
    AuthenticationResults parsed;
    parsed.authservId = leadingAuthservId(s);
    if (parsed.authservId.isEmpty())
        return std::nullopt;
    if (const QByteArray version = s.digits(); !version.isEmpty()) {
        bool ok = false;
        parsed.version = version.toInt(&ok);
        if (!ok)
            return std::nullopt;
        s.skipSpace();
        if (s.failed())
            return std::nullopt;
    }
    // At least one result, or "none", each after a ";".
    if (!s.take(';'))
        return std::nullopt;
    s.skipSpace();
    if (s.failed())
        return std::nullopt;
    bool first = true;
    for (;;) {
        if (s.atEnd())
            return first ? std::nullopt : std::optional(parsed); // a closing ";" is harmless
        Result r;
        if (!readResult(s, r)) {
            // "; none": the server checked nothing.
            if (!first || r.method != "none")
                return std::nullopt;
            s.skipSpace();
            if (s.failed() || !s.atEnd())
                return std::nullopt;
            return parsed;
        }
        parsed.results.append(std::move(r));
        first = false;
        if (s.atEnd())
            return parsed;
        if (!s.take(';'))
            return std::nullopt;
        s.skipSpace();
        if (s.failed())
            return std::nullopt;
    }
}

std::optional<AuthenticationResults> AuthenticationResults::fromServer(const MessageHeader& header,
                                                                       QByteArrayView authservId)
{
    if (authservId.isEmpty())
        return std::nullopt;
    for (const MessageHeader::Field& f : header.fields()) {
        if (f.name.compare(headerName(), Qt::CaseInsensitive) != 0)
            continue;
        Scanner s(f.value);
        if (leadingAuthservId(s).compare(authservId, Qt::CaseInsensitive) == 0)
            return parse(f.value);
    }
    return std::nullopt;
}

std::optional<QByteArray> AuthenticationResults::topmostAuthservId(const MessageHeader& header)
{
    for (const MessageHeader::Field& f : header.fields()) {
        if (f.name.compare(headerName(), Qt::CaseInsensitive) != 0)
            continue;
        if (auto parsed = parse(f.value))
            return parsed->authservId;
        return std::nullopt;
    }
    return std::nullopt;
}
