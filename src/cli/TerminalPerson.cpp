/*
 * Implements Person for a terminal. Messages and hints go to the error stream, flushed at once.
 * Yes/no questions and values are read from the controlling terminal through readTerminalLine. A
 * masked value is taken from the password environment variable first. Certificates are never
 * trusted and personal answers are declined, so with no terminal every question ends as "no" or
 * empty.
 */
#include "cli/TerminalPerson.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

QString TerminalPerson::plainText(const QString& caption, const QString& text)
{
    // Example: caption "Error" and text "a  \nb\n\n" give "Error: a\n  b". Trailing blanks are
    // dropped, trailing empty lines removed, and later lines indented by two spaces.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        while (line.endsWith(u' '))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return caption + QStringLiteral(": ") + lines.join(QStringLiteral("\n  "));
}

QCoro::Task<> TerminalPerson::tell(QString caption, QString text, Icon)
{
    // Flushed at once, so the message appears in order with the command's own output.
    std::fprintf(stderr, "%s\n", plainText(caption, text).toLocal8Bit().constData());
    std::fflush(stderr);
    co_return;
}

QCoro::Task<bool> TerminalPerson::trustCertificate(CertificateProblem problem)
{
    const QString text =
        QCoreApplication::translate("TerminalPerson",
                                    "The certificate of %1 could not be verified (SHA-256 %2). "
                                    "If that fingerprint is the one the server's administrator "
                                    "gives, trust it with: quorvexctl probe --trust %2")
            .arg(problem.server(), problem.fingerprint());
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // Always false. The person is only told the command that trusts this fingerprint.
    co_return false;
}

QString TerminalPerson::signInHint()
{
    return QStringLiteral("Sign in again with: quorvexctl authorize");
}

QCoro::Task<> TerminalPerson::signInAgain(QString caption, QString text)
{
    const QString shown = plainText(caption, text) + u'\n' + signInHint();
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
    std::fflush(stderr);
    co_return;
}

QCoro::Task<bool> TerminalPerson::ask(QString caption, QString text)
{
    const auto answer =
        readTerminalLine(plainText(caption, text) + QStringLiteral(" [y/N] "), false);
    // Only an answer starting with y or Y is yes. No terminal, or an empty line, is no.
    co_return answer && (answer->startsWith('y') || answer->startsWith('Y'));
}

QCoro::Task<QByteArray> TerminalPerson::askValue(QString prompt, bool masked)
{
    if (masked) {
        // Only masked prompts use the variable; an empty variable counts as unset.
        const QByteArray fromEnvironment = qgetenv(PasswordVariable);
        if (!fromEnvironment.isEmpty())
            co_return fromEnvironment;
    }
    // No terminal gives an empty value rather than waiting.
    co_return readTerminalLine(prompt + QStringLiteral(": "), masked).value_or(QByteArray());
}

QCoro::Task<std::optional<Person::Composed>> TerminalPerson::compose(QByteArray)
{
    // Personal answers are written in the window; here a request is left pending.
    co_return std::nullopt;
}

std::optional<QByteArray> TerminalPerson::readTerminalLine(const QString& prompt, bool masked)
{
    // /dev/tty rather than stdin, so piped input is never consumed. Without a controlling terminal
    // (cron), open fails and the result is nullopt.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray shown = prompt.toLocal8Bit();
    if (::write(fd, shown.constData(), shown.size()) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    termios saved{};
    // Echo is turned off only when the attributes could be read, so they can be restored. ECHONL
    // still echoes the final newline, so the next output starts on a fresh line.
    const bool restore = masked && ::tcgetattr(fd, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    bool ended = false;
    char c = 0;
    // Reads one byte at a time, so nothing past the newline is consumed. End of input or an error
    // also stops the loop.
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line.append(c);
    }
    if (restore)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    // Drops the CR left by a terminal that sends CR LF.
    if (line.endsWith('\r'))
        line.chop(1);
    // End of input with nothing typed means no answer, while an empty line ended with Enter is an
    // empty value.
    if (!ended && line.isEmpty())
        return std::nullopt;
    return line;
}
