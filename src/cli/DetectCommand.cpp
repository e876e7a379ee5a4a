/*
 * Serves `quorvexctl detect`: it reads the address, the --apply flag and the timeout, then awaits
 * an AccountDetector that reports its progress on the error stream. Ctrl-C, delivered through
 * StopSignal, cancels the detector. With --apply the settings are checked and locked before any
 * network step, and the settings found are written and synced only after the report is printed.
 * The exit codes follow the Status enum in the header.
 */
#include "cli/DetectCommand.h"

#include "cli/CtlContext.h"
#include "cli/StopSignal.h"
#include "core/config/SettingsStore.h"
#include "core/detect/AccountDetector.h"
#include "core/detect/MailProvider.h"

QString DetectCommand::summary() const
{
    return tr("find the POP3 and SMTP settings for an e-mail address");
}

QString DetectCommand::help() const
{
    return tr("Finds the POP3 and SMTP settings for ADDRESS and prints them as the settings\n"
              "take them (\"POP3 Server=...\"), with the encryption, the form of the user name,\n"
              "where each was found and what to know before logging in. It asks in turn:\n"
              "  1. the built-in table of large providers (quorvexctl detect --providers),\n"
              "  2. the domain's autoconfig document (https://autoconfig.DOMAIN/...),\n"
              "  3. the domain's DNS SRV records (_pop3s._tcp, _submissions._tcp, ...),\n"
              "  4. pop.DOMAIN, smtp.DOMAIN and mail.DOMAIN on the usual ports.\n"
              "\n"
              "  --apply            store the servers, the user name and the address in the\n"
              "                     settings (refused while quorvex runs on the same data root)\n"
              "  --timeout SECONDS  the longest wait of each step (default 8)\n"
              "  --providers        print the built-in provider table\n"
              "\n"
              "Ctrl-C stops the detection.\n"
              "\n"
              "Exit status: 0 found, 1 the settings could not be written, 2 wrong usage,\n"
              "3 nothing found (or no POP3 server to store), 4 stopped.");
}

QCoro::Task<int> DetectCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& out = context.out();
    QTextStream& err = context.err();
    QString address;
    bool apply = false;
    // Milliseconds; the default matches the 8 seconds the help promises.
    int timeout = 8000;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The provider table is printed only when --providers is the sole argument. Combined with
        // anything else, it falls through as an unexpected argument.
        if (argument == QLatin1String("--providers") && arguments.size() == 1) {
            out << MailProvider::listing();
            co_return Found;
        }
        if (argument == QLatin1String("--apply")) {
            apply = true;
        } else if (argument == QLatin1String("--timeout") && i + 1 < arguments.size()) {
            bool ok = false;
            const int seconds = arguments.at(++i).toInt(&ok);
            // The range is 1 to 300 seconds, and the value is stored in milliseconds: "--timeout
            // 20" becomes 20000.
            if (!ok || seconds <= 0 || seconds > 300) {
                err << "quorvexctl detect: " << tr("--timeout wants a number of seconds (1 to 300)")
                    << '\n';
                co_return Usage;
            }
            timeout = seconds * 1000;
        } else if (!argument.startsWith(u'-') && address.isEmpty()) {
            address = argument;
        } else {
            err << "quorvexctl detect: " << tr("unexpected argument %1").arg(argument) << '\n'
                << "usage: quorvexctl detect " << this->arguments() << '\n';
            co_return Usage;
        }
    }
    if (address.isEmpty()) {
        err << "usage: quorvexctl detect " << this->arguments() << '\n';
        co_return Usage;
    }
    // The address is checked here, so a malformed one is wrong usage (exit 2) and causes no
    // network lookup.
    if (const auto domain = AccountDetector::domainOf(address); !domain) {
        err << "quorvexctl detect: " << domain.errorText() << '\n';
        co_return Usage;
    }
    // Before the network is asked: an --apply that could not store anything is told at once.
    if (apply) {
        if (auto readable = context.settings().status(); !readable) {
            err << "quorvexctl detect: " << readable.errorText() << '\n';
            co_return Failed;
        }
        if (auto locked = context.lockSettings(); !locked) {
            err << "quorvexctl detect: " << locked.errorText() << '\n';
            co_return Failed;
        }
    }

    AccountDetector detector;
    detector.setTimeout(timeout);
    StopSignal stop;
    bool stopped = false;
    // The flag records that the stop came from the user, so the result below is reported as
    // interrupted and not as not found.
    QObject::connect(&stop, &StopSignal::stopRequested, &detector, [&detector, &stopped] {
        stopped = true;
        detector.cancel();
    });
    QObject::connect(&detector, &AccountDetector::progress, &detector, [&err](const QString& text) {
        err << text << "...\n";
        // Flushed at once so each step is visible while the detector is still waiting.
        err.flush();
    });
    const auto found = co_await detector.detect(address);
    // Checked before the result, because a cancelled detection may also come back as a failure.
    if (stopped) {
        err << "quorvexctl detect: " << AccountDetector::cancelledText() << '\n';
        co_return Interrupted;
    }
    if (!found) {
        err << "quorvexctl detect: " << found.errorText() << '\n';
        co_return NotFound;
    }
    for (const QString& line : found->report())
        out << line << '\n';
    // Flushed before storing, so the report is on screen even if writing the settings then fails.
    out.flush();
    if (!apply)
        co_return Found;

    const auto values = found->settings();
    // A detection can succeed and still give nothing storable. The header names the case with no
    // POP3 server, and this gives exit status 3.
    if (!values) {
        err << "quorvexctl detect: " << values.errorText() << '\n';
        co_return NotFound;
    }
    SettingsStore& store = context.settings();
    // All values are written first and synced once; only a successful sync() counts as stored.
    for (const auto& [id, value] : *values)
        store.write(id, value);
    if (auto synced = store.sync(); !synced) {
        err << "quorvexctl detect: " << synced.errorText() << '\n';
        co_return Failed;
    }
    out << tr("Stored in the settings.") << '\n';
    co_return Found;
}
