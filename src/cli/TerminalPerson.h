// The person in front of quorvexctl: messages go to the error stream, questions and the
// password are asked on the controlling terminal (the password without echo), and without a
// terminal every question is answered "no" so that scripts and cron never hang.
#pragma once

#include "core/session/Person.h"

#include <QString>

class TerminalPerson : public Person
{
public:
    // The password from this environment variable is given before any terminal prompt.
    static constexpr const char* PasswordVariable = "QUORVEX_PASSWORD";

    QCoro::Task<> tell(QString caption, QString text, Icon icon = Icon::Information) override;
    QCoro::Task<bool> ask(QString caption, QString text) override;
    QCoro::Task<QByteArray> askValue(QString prompt, bool masked = false) override;
    QCoro::Task<std::optional<Composed>> compose(QByteArray recipient) override;
    // Nothing is trusted in passing: the person is told how to trust it once they compared
    // the fingerprint (quorvexctl probe --trust).
    QCoro::Task<bool> trustCertificate(CertificateProblem problem) override;
    // The message, and how to sign in again from the terminal.
    QCoro::Task<> signInAgain(QString caption, QString text) override;
    // That line, on its own.
    static QString signInHint();

    // Reads one line from the controlling terminal after showing the prompt there; nullopt
    // when there is no terminal. Without echo when masked.
    static std::optional<QByteArray> readTerminalLine(const QString& prompt, bool masked);
    // The message-box text as terminal lines: the line breaks and the doubled blanks of the
    // window texts are kept, trailing blanks dropped.
    static QString plainText(const QString& caption, const QString& text);
};
