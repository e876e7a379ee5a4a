// How the quarantine behaves with 50,000 held messages: opening it, holding one more copy,
// filling the page's table, searching it, sorting it and purging a day. Prints one line per
// step in milliseconds. Usage: bench_quarantine [count] (default 50000).
#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineFilter.h"
#include "core/quarantine/QuarantineModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

// CPU time of this process, which a busy shared machine inflates far less than wall time.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double g_cpuStart = 0;

void report(const char* step, const QElapsedTimer& timer, const QString& note = {})
{
    std::printf("%-40s %9.1f ms wall %9.1f ms cpu  %s\n", step, double(timer.nsecsElapsed()) / 1e6,
                cpuMs() - g_cpuStart, qPrintable(note));
    std::fflush(stdout);
}

QByteArray message(int i)
{
    static const char* const names[] = {"Ann", "Bob", "=?UTF-8?Q?J=C3=BCrgen?=", "Dora", "Eve"};
    QByteArray m = "From: " + QByteArray(names[i % 5]) + " <sender" + QByteArray::number(i) +
                   "@example" + QByteArray::number(i % 97) + ".org>\r\n" +
                   "Subject: Offer number " + QByteArray::number(i) + " for you\r\n" +
                   "Date: Sat, 7 Mar 2026 10:00:00 +0100\r\n\r\n";
    for (int line = 0; line < 20; ++line)
        m += "Body text line " + QByteArray::number(line) + " of an ordinary message.\r\n";
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    QTemporaryDir root;
    const QString newDir = root.path() + QStringLiteral("/quarantine/new");
    QDir().mkpath(newDir);
    QDir().mkpath(root.path() + QStringLiteral("/quarantine/tmp"));

    // Copies spread over the last 30 days, written straight into new/ so the first open takes
    // them in from their headers (the crash-recovery path) and writes the index.
    QElapsedTimer timer;
    timer.start();
    g_cpuStart = cpuMs();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const QString name = newDir + QStringLiteral("/bench.%1").arg(i, 6, 10, QLatin1Char('0'));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(message(i));
        f.flush(); // or closing would stamp the file with the current time again
        f.setFileTime(now.addSecs(-qint64(30) * 86400 * (count - i) / count),
                      QFileDevice::FileModificationTime);
    }
    report("write message files (setup)", timer, QString::number(count));

    {
        Quarantine q;
        timer.start();
        g_cpuStart = cpuMs();
        if (auto opened = q.open(root.path()); !opened) {
            std::printf("open failed: %s\n", qPrintable(opened.errorText()));
            return 1;
        }
        report("first open, recovering every copy", timer, QString::number(q.count()));
    }

    Quarantine q;
    timer.start();
    g_cpuStart = cpuMs();
    (void)q.open(root.path());
    report("open with its index", timer,
           QStringLiteral("%1 entries, %2 MB").arg(q.count()).arg(q.totalSize() / 1e6, 0, 'f', 1));

    timer.start();
    g_cpuStart = cpuMs();
    const auto held = q.hold(
        message(count), {"Refused", "On Address Refuse List", "new@example.org", "New", "", now});
    report("hold one more copy", timer, held ? QString() : held.errorText());

    QuarantineModel model(q);
    QuarantineFilter filter;
    timer.start();
    g_cpuStart = cpuMs();
    filter.setSourceModel(&model);
    filter.sort(QuarantineModel::DateColumn, Qt::DescendingOrder);
    report("table model + sorted proxy", timer, QString::number(filter.rowCount()));

    timer.start();
    g_cpuStart = cpuMs();
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < QuarantineModel::ColumnCount; ++column)
            filter.data(filter.index(row, column));
    report("first screen of rows", timer);

    const QStringList searches{QStringLiteral("j"), QStringLiteral("jü"), QStringLiteral("jürgen"),
                               QStringLiteral("jürgen 4711"), QStringLiteral("")};
    for (const QString& text : searches) {
        timer.start();
        g_cpuStart = cpuMs();
        filter.setSearchText(text);
        report(qPrintable(QStringLiteral("search \"%1\"").arg(text)), timer,
               QString::number(filter.rowCount()));
    }

    timer.start();
    g_cpuStart = cpuMs();
    filter.sort(QuarantineModel::SenderColumn, Qt::AscendingOrder);
    report("sort by sender", timer);
    filter.sort(QuarantineModel::DateColumn, Qt::DescendingOrder);

    timer.start();
    g_cpuStart = cpuMs();
    const auto purged = q.purgeOlderThan(now.addDays(-29));
    report("purge copies older than 29 days", timer,
           purged ? QString::number(*purged) : purged.errorText());
    return 0;
}
