// What the core needs from whoever sits in front of it: the window, the terminal, or a test.
// Every question is awaited, so that no caller needs a nested event loop.
#pragma once

#include "core/transfer/CertificateProblem.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>
#include <utility>

class Person
{
public:
    enum class Icon
    {
        Information,
        Error
    };

    struct Composed
    {
        QByteArray subject;
        QByteArray text; // lines separated by CR LF, nothing added after the last
    };

    virtual ~Person() = default;

    // A message box with one OK button; resolves when it has been dismissed.
    virtual QCoro::Task<> tell(QString caption, QString text, Icon icon = Icon::Information) = 0;
    // Yes / No.
    virtual QCoro::Task<bool> ask(QString caption, QString text) = 0;
    // The single-value entry dialog: the typed text, or empty when cancelled or left empty.
    virtual QCoro::Task<QByteArray> askValue(QString prompt, bool masked = false) = 0;
    // The personal response composer for one recipient; nullopt when closed without "Send".
    virtual QCoro::Task<std::optional<Composed>> compose(QByteArray recipient) = 0;
    // A server showed a certificate that does not verify: true when the person trusts that
    // one certificate for that server. Without a way to show it, nothing is trusted.
    virtual QCoro::Task<bool> trustCertificate(CertificateProblem problem)
    {
        Q_UNUSED(problem);
        co_return false;
    }
    // The mail provider no longer accepts the sign-in, so the person has to sign in again:
    // told like tell(), where a way to sign in can be offered with the message.
    virtual QCoro::Task<> signInAgain(QString caption, QString text)
    {
        co_await tell(std::move(caption), std::move(text), Icon::Error);
    }
    // Bring the main window back from the notification area (no-op without a window).
    virtual void restore() {}
};
