// Reading a large mbox of sent mail for the import: throughput, addresses found, and the peak
// resident memory, which must not grow with the size of the file.
// Usage: bench_import FILE [MEGABYTES]   (writes FILE first when MEGABYTES is given)
#include "core/import/AddressImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Messages to 1 to 3 of 5,000 people, with bodies of 2 to 40 KB and every 50th message a
// base64 attachment of about 2 MB, so that big single messages are in the mix.
bool writeMbox(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line(76, 'x');
    quint32 seed = 12345;
    // The high half: the low bits of this generator repeat with short periods.
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    for (int n = 0; file.size() < megabytes * 1024 * 1024; ++n) {
        QByteArray message = "From me@example.org Mon Jan  1 10:00:00 2024\n"
                             "From: Me <me@example.org>\nTo: ";
        const int recipients = 1 + int(next() % 3);
        for (int r = 0; r < recipients; ++r)
            message += QByteArray(r ? ", " : "") + "=?UTF-8?Q?Person_" +
                       QByteArray::number(next() % 5000) + "?= <p" +
                       QByteArray::number(next() % 5000) + "@corr.example>";
        message += "\nCc: team@corr.example\nSubject: message " + QByteArray::number(n) +
                   "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                   "Content-Type: text/plain\n\n";
        const int lines = 25 + int(next() % 500);
        for (int l = 0; l < lines; ++l)
            message += (l % 97 == 0 ? ">From the archive " : "") + line + '\n';
        if (n % 50 == 0) {
            message += "--b\nContent-Type: application/octet-stream\n"
                       "Content-Transfer-Encoding: base64\n\n";
            for (int l = 0; l < 27000; ++l)
                message += line + '\n';
        }
        message += "--b--\n\n";
        file.write(message);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 2) {
        out << "usage: bench_import FILE [MEGABYTES]\n";
        return 2;
    }
    if (args.size() > 2 && !writeMbox(args.at(1), args.at(2).toLongLong())) {
        out << "cannot write " << args.at(1) << "\n";
        return 1;
    }
    const qint64 size = QFile(args.at(1)).size();
    out << "file: " << size / (1024 * 1024) << " MB, peak before reading: " << peakKilobytes()
        << " KB\n";
    out.flush();

    AddressImport import;
    int lastTenth = -1;
    QObject::connect(&import, &AddressImport::progressChanged, [&](int permille) {
        if (permille / 100 != lastTenth) {
            lastTenth = permille / 100;
            out << "  " << permille / 10 << "%: peak " << peakKilobytes() << " KB\n";
            out.flush();
        }
    });
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(import.read({args.at(1)}));
    const double seconds = clock.elapsed() / 1000.0;
    out << "read in " << seconds << " s (" << size / (1024.0 * 1024.0) / seconds << " MB/s), "
        << import.rowCount() << " addresses, errors: " << import.errors().size()
        << ", peak resident: " << peakKilobytes() << " KB\n";
    return import.errors().isEmpty() ? 0 : 1;
}
