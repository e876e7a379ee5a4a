// Keeps the mail password out of what the person is shown when a server answers a login.
// Some servers quote what they were sent; replacing every occurrence of the password would
// garble the server's words and, with a short or ordinary-word password, show where its
// letters stand. So a reply to a command that carried the password is withheld when it
// quotes it as a whole word, and any other text is masked only where a password of at least
// a few characters stands as a whole word.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class PasswordMask
{
public:
    // Shorter passwords are never masked: their letters occur in ordinary words.
    static constexpr int minimumLength = 4;
    static QString mask() { return QStringLiteral("********"); }

    // Whether `reply` holds one of `secrets` as a whole word: not inside a longer run of
    // letters and digits (a one-letter password "e" is not quoted by "The server").
    static bool quotes(const QByteArray& reply, const QList<QByteArray>& secrets);

    // `text` with every whole-word occurrence of a secret of at least minimumLength bytes
    // replaced by mask(); every other character is left as it was.
    static QString masked(const QString& text, const QList<QByteArray>& secrets);

    // The sentence shown in place of a withheld reply.
    static QString withheld();
};
