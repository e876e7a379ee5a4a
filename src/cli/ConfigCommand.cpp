/*
 * Serves `quorvexctl config`: run() checks the verb and looks up the key, then hands off to get()
 * or set(). get() prints a value the way the program reads it. The password and the OAuth tokens
 * are printed only as "set" or "unset". set() first checks and normalises the value for its kind
 * of key, and only then touches anything. The autostart entry needs no lock. Every other change
 * first checks that the settings can be read, then takes the data root's instance lock through
 * CtlContext::lockSettings(), and only then stores the value. Exit statuses are 0 for done, 1 when
 * reading or writing fails, and 2 for wrong usage.
 */
#include "cli/ConfigCommand.h"

#include "cli/CtlContext.h"
#include "cli/TerminalPerson.h"
#include "core/config/SettingsStore.h"
#include "core/config/StoredPassword.h"
#include "core/session/AutostartEntry.h"

#include <QDir>
#include <QFileInfo>

QString ConfigCommand::summary() const
{
    return QStringLiteral("read or change one setting (KEY is Section/Name)");
}

QString ConfigCommand::help() const
{
    QString text =
        QStringLiteral(
            "  config get KEY          print the value (as the program reads it: the default\n"
            "                          when the store holds none; booleans as 1 or 0)\n"
            "  config set KEY VALUE    store a new value (integers in decimal or 0x hex,\n"
            "                          booleans as 1/0, true/false, yes/no or on/off)\n"
            "  config set %1\n"
            "                          store the mail password, taken from the environment\n"
            "                          variable QUORVEX_PASSWORD or asked on the terminal without\n"
            "                          echo; an empty entry erases it. The password is never\n"
            "                          printed: get shows \"set\" or \"unset\". It is kept in\n"
            "                          the desktop keyring when the session has one, otherwise\n"
            "                          in the settings file; it stays stored only while %2\n"
            "                          is 1.\n"
            "\n"
            "Changes are refused while quorvex runs on the same data root (it would overwrite\n"
            "them when it saves); close it first.\n"
            "\n"
            "%3 is your own autostart entry\n"
            "($XDG_CONFIG_HOME/autostart/quorvex.desktop): 1 writes it, so that the desktop\n"
            "starts quorvex hidden in the notification area when you log in; 0 removes it.\n"
            "\n"
            "Keys:\n")
            .arg(SettingKey::of(SettingKey::MailPassword).path(),
                 SettingKey::of(SettingKey::SavePassword).path(),
                 SettingKey::of(SettingKey::StartAtLogin).path(),
                 SettingKey::of(SettingKey::OAuthTokens).path(),
                 SettingKey::of(SettingKey::Authentication).path(),
                 SettingKey::of(SettingKey::OAuthProvider).path());
    // One line per key from SettingKey::all(), in that order. An integer key shows its range only
    // when it has one, and a choice key lists its accepted words.
    for (const Key& key : SettingKey::all()) {
        text += QStringLiteral("  ") + key.path();
        if (key.kind == Kind::Integer && key.hasRange())
            text += QStringLiteral(" (") + key.rangeText() + u')';
        if (key.kind == Kind::Choice)
            text += QStringLiteral(" (") + key.choices.join(QStringLiteral(", ")) + u')';
        text += u'\n';
    }
    text += QStringLiteral(
        "\nExit status: 0 done, 1 the settings could not be read or written or the data root\n"
        "is in use, 2 wrong usage (unknown key, value of the wrong kind).");
    return text;
}

QCoro::Task<int> ConfigCommand::run(CtlContext& context, QStringList arguments)
{
    // Both the verb and the key are required; "config get" with no key stops here.
    if (arguments.size() < 2) {
        context.err() << "usage: quorvexctl config get KEY | set KEY [VALUE]\n";
        co_return 2;
    }
    const QString verb = arguments.takeFirst();
    const QString path = arguments.takeFirst();
    // The key is checked before the verb, so "config fetch Bad/Key" reports the unknown key and
    // not the unknown verb.
    const Key* key = SettingKey::find(path);
    if (!key) {
        context.err() << "quorvexctl config: no setting \"" << path
                      << "\" (see quorvexctl help config for the keys)\n";
        co_return 2;
    }
    if (verb == QLatin1String("get")) {
        // get takes nothing after the key; set passes whatever remains on as its values.
        if (!arguments.isEmpty()) {
            context.err() << "quorvexctl config get: unexpected argument " << arguments.first()
                          << '\n';
            co_return 2;
        }
        co_return co_await get(context, *key);
    }
    if (verb == QLatin1String("set"))
        co_return co_await set(context, *key, arguments);
    context.err() << "quorvexctl config: \"" << verb << "\" is neither get nor set\n";
    co_return 2;
}

QCoro::Task<int> ConfigCommand::get(CtlContext& context, const Key& key)
{
    SettingsStore& store = context.settings();
    // A store that cannot be read gives exit status 1 rather than printing defaults as if they
    // were stored.
    if (auto readable = store.status(); !readable) {
        context.err() << "quorvexctl config: " << readable.errorText() << '\n';
        co_return 1;
    }
    QTextStream& out = context.out();
    // The login setting is answered from the autostart entry on disk, not from the store, so it is
    // handled before the switch on the kind.
    if (key.id == SettingKey::StartAtLogin) {
        out << (AutostartEntry::isOn() ? "1" : "0") << '\n';
        co_return 0;
    }
    switch (key.kind) {
    case Kind::Password: {
        // In the settings file or in the desktop keyring; the look changes neither.
        Workspace& ws = context.workspace();
        (void)ws.servers().LoadServers();
        StoredPassword& stored = ws.storedPassword();
        co_await stored.settle();
        // An empty password is only trusted as "unset" when the keyring gave no trouble; otherwise
        // the answer would be a guess, and the exit status is 1.
        if (ws.servers().password().isEmpty() &&
            stored.place() == StoredPassword::Place::KeyringTrouble) {
            context.err() << "quorvexctl config: cannot tell whether a password is stored: "
                          << stored.trouble() << '\n';
            co_return 1;
        }
        out << (ws.servers().password().isEmpty() ? "unset" : "set") << '\n';
        break;
    }
    case Kind::Tokens: {
        const auto tokens = co_await context.workspace().tokenStore().load();
        if (!tokens) {
            context.err() << "quorvexctl config: cannot tell whether tokens are stored: "
                          << tokens.errorText() << '\n';
            co_return 1;
        }
        // The load can succeed and still hold no tokens, so the outer result is checked for errors
        // and the inner optional for presence.
        out << (tokens->has_value() ? "set" : "unset") << '\n';
        break;
    }
    case Kind::Secret:
        out << (store.read(key.id).isEmpty() ? "unset" : "set") << '\n';
        break;
    case Kind::Integer:
        out << store.readInteger(key.id) << '\n';
        break;
    case Kind::Boolean:
        out << (store.readBool(key.id) ? "1" : "0") << '\n';
        break;
    case Kind::Choice:
    case Kind::String:
        out << store.read(key.id) << '\n';
        break;
    }
    co_return 0;
}

QCoro::Task<int> ConfigCommand::set(CtlContext& context, const Key& key, QStringList values)
{
    QTextStream& err = context.err();
    const QString path = key.path();
    if (key.kind == Kind::Password) {
        // A password given as an argument is refused even when it is empty. Only the environment
        // variable or the prompt may supply it.
        if (!values.isEmpty()) {
            err << "quorvexctl config: the password is not taken from the command line (it "
                   "would show in the process list and the shell history); set "
                << TerminalPerson::PasswordVariable << " or answer the prompt\n";
            co_return 2;
        }
    } else if (values.size() != 1) {
        err << "usage: quorvexctl config set " << path << " VALUE\n";
        co_return 2;
    }

    // Validate before anything is locked or asked.
    QString stored;
    if (key.kind == Kind::Integer) {
        // Leading and trailing spaces are dropped before parsing. By the help text, " 0x10 "
        // becomes 16, and it is checked against the key's range and stored as "16", so the store
        // always holds decimal.
        const auto value = SettingsStore::parseInteger(values.first().trimmed());
        if (!value || !key.inRange(*value)) {
            err << "quorvexctl config: " << path << " needs a whole number"
                << (key.hasRange() ? QStringLiteral(" from ") + key.rangeText() : QString())
                << ", not \"" << values.first() << "\"\n";
            co_return 2;
        }
        stored = QString::number(*value);
    } else if (key.kind == Kind::Boolean) {
        // Any of the accepted spellings is normalised to "1" or "0"; for example, "yes" is stored
        // as "1".
        const auto value = SettingsStore::parseBoolean(values.first());
        if (!value) {
            err << "quorvexctl config: " << path << " needs 1 or 0 (true/false, yes/no, "
                << "on/off), not \"" << values.first() << "\"\n";
            co_return 2;
        }
        stored = *value ? QStringLiteral("1") : QStringLiteral("0");
    } else if (key.kind == Kind::Choice) {
        // key.choice() gives an empty string when the word matches no choice, and that empty
        // result is what marks the refusal.
        stored = key.choice(values.first());
        if (stored.isEmpty()) {
            err << "quorvexctl config: " << path << " is one of "
                << key.choices.join(QStringLiteral(", ")) << ", not \"" << values.first() << "\"\n";
            co_return 2;
        }
    } else if (key.kind == Kind::Tokens) {
        // Tokens can only be erased here, so any value other than empty is wrong usage. stored
        // stays empty and is never written for this kind.
        if (!values.first().isEmpty()) {
            err << "quorvexctl config: " << path
                << " is written by quorvexctl authorize; only an empty value (signing out) "
                   "can be set\n";
            co_return 2;
        }
    } else if (key.kind == Kind::String || key.kind == Kind::Secret) {
        stored = values.first();
        // A line break is refused for both kinds before any other check.
        if (stored.contains(u'\n') || stored.contains(u'\r')) {
            err << "quorvexctl config: " << path << " cannot hold a line break\n";
            co_return 2;
        }
        if (key.id == SettingKey::DataRoot) {
            const QFileInfo dir(stored);
            // The folder must be absolute and already contain a data subfolder; a relative path
            // such as "mail" is refused even if it exists.
            if (!dir.isAbsolute() || !QFileInfo(dir.filePath() + QStringLiteral("/data")).isDir()) {
                err << "quorvexctl config: " << path
                    << " must be the absolute path of a folder "
                       "holding data/ (quorvexctl setup DIR makes one), not \""
                    << stored << "\"\n";
                co_return 2;
            }
            // Normalises the path before storing; for example, "/home/u/mail/" is stored as
            // "/home/u/mail".
            stored = QDir::cleanPath(stored);
        }
    }

    // The login entry belongs to the person's desktop session, not to the settings file the
    // window saves: it needs no lock.
    if (key.id == SettingKey::StartAtLogin) {
        // stored holds "1" or "0" here because the Boolean branch above normalised it.
        const bool on = stored == QLatin1String("1");
        if (auto done = AutostartEntry::setOn(on, AutostartEntry::program()); !done) {
            err << "quorvexctl config: " << done.errorText() << '\n';
            co_return 1;
        }
        context.out() << (on ? "wrote " : "removed ") << AutostartEntry::path() << '\n';
        co_return 0;
    }

    Workspace& ws = context.workspace();
    // Readability is checked before the lock, so a broken store fails without locking the data
    // root.
    if (auto readable = ws.settings().status(); !readable) {
        err << "quorvexctl config: " << readable.errorText() << '\n';
        co_return 1;
    }
    // Taken before the password prompt and before any write. If the desktop program holds the data
    // root, the command exits with 1 before asking anything.
    if (auto locked = context.lockSettings(); !locked) {
        err << "quorvexctl config: " << locked.errorText() << '\n';
        co_return 1;
    }

    if (key.kind == Kind::Password) {
        // The environment variable wins; the terminal prompt is used only when the variable is
        // unset or empty.
        QByteArray password = qgetenv(TerminalPerson::PasswordVariable);
        if (password.isEmpty()) {
            const auto typed = TerminalPerson::readTerminalLine(
                QStringLiteral("Mail password (empty erases it): "), true);
            // No answer at all, for example when there is no terminal, gives exit status 1. An
            // empty answer is a valid reply that erases the password.
            if (!typed) {
                err << "quorvexctl config: no password given: set "
                    << TerminalPerson::PasswordVariable << " or run on a terminal\n";
                co_return 1;
            }
            password = *typed;
        }
        // In the desktop keyring when the session has one, else in the settings file.
        (void)ws.servers().LoadServers();
        StoredPassword& place = ws.storedPassword();
        // Set on the stored-password object before put() is awaited.
        place.setMayChangeFile(true);
        const auto put = co_await place.put(password);
        if (!put) {
            err << "quorvexctl config: " << put.errorText() << '\n';
            co_return 1;
        }
        stored = QString::fromUtf8(password);
        // The report depends on where put() left the password. Any place other than Keyring is
        // reported as the settings file, and an empty password is reported as erased whatever its
        // place.
        context.out() << key.name << ' '
                      << (stored.isEmpty() ? QStringLiteral("erased")
                          : place.place() == StoredPassword::Place::Keyring
                              ? QStringLiteral("set in the desktop keyring")
                              : QStringLiteral("set in the settings file"))
                      << '\n';
    } else if (key.kind == Kind::Tokens) {
        const auto erased = co_await ws.tokenStore().erase();
        if (!erased) {
            err << "quorvexctl config: " << erased.errorText() << '\n';
            co_return 1;
        }
        context.out() << "signed out: the OAuth tokens were removed\n";
    } else {
        // write() alone is not enough: only a successful sync() counts as stored, and a sync
        // failure gives exit status 1.
        ws.settings().write(key.id, stored);
        if (auto synced = ws.settings().sync(); !synced) {
            err << "quorvexctl config: " << synced.errorText() << '\n';
            co_return 1;
        }
    }
    if (key.kind == Kind::Password) {
        // Only a warning: the password has been stored and the status stays 0. The warning is
        // skipped when the password was erased.
        if (!stored.isEmpty() && !ws.settings().readBool(SettingKey::SavePassword))
            err << "note: " << SettingKey::of(SettingKey::SavePassword).path()
                << " is 0, so quorvex erases the stored password "
                   "the next time it saves\n";
    }
    co_return 0;
}
