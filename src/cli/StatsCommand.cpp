/*
 * Prints the filter's daily figures as tab-separated text. It parses --days in either the "--days
 * N" or the "--days=N" form, checks the value, and only then opens the workspace read-only. A
 * header of category names is followed by one line per day from stats().lastDays, ending today.
 * The header and the lines walk the same category list, so the columns line up.
 */
#include "cli/StatsCommand.h"

#include "cli/CtlContext.h"
#include "core/stats/DailyStats.h"

#include <QDate>

QString StatsCommand::summary() const
{
    return QStringLiteral("print the daily figures of the filter (the last 30 days, or N)");
}

QString StatsCommand::help() const
{
    return QStringLiteral(
               "Prints what the filter did each day, oldest day first, one tab-separated line per\n"
               "day after a header line:\n"
               "  date kept challenged refused silent requests returned delivered\n"
               "kept: reached the inbox; challenged: deleted, the sender asked to confirm;\n"
               "refused: deleted, sender or domain refused; silent: deleted without a reply\n"
               "(automated mail, delete technique, daily challenge limit); requests: strangers\n"
               "who answered a challenge; returned: own replies that came back undeliverable;\n"
               "delivered: handed back from the quarantine. A day is the local date on which\n"
               "the mail check began; days without mail show zeros.\n"
               "  --days N   the last N days up to today (default 30, at most %1)\n"
               "\n"
               "Exit status: 0 printed, 1 the data root could not be read, 2 wrong usage.")
        .arg(maxDays);
}

QCoro::Task<int> StatsCommand::run(CtlContext& context, QStringList arguments)
{
    // The default is 30. When --days is repeated, the last value wins, because each occurrence
    // overwrites days.
    int days = 30;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        QString value;
        if (option == QLatin1String("--days")) {
            if (arguments.isEmpty()) {
                context.err() << "quorvexctl stats: --days needs a number of days: stats --days "
                                 "7\n";
                co_return 2;
            }
            value = arguments.takeFirst();
        } else if (option.startsWith(QLatin1String("--days="))) {
            // mid(7) skips "--days=", so "--days=7" gives "7". "--days=" gives an empty value,
            // which toInt rejects.
            value = option.mid(7);
        } else {
            context.err() << "quorvexctl stats: unexpected argument " << option << '\n';
            co_return 2;
        }
        bool ok = false;
        days = value.toInt(&ok);
        // "0", "-3", "3661" and "abc" all end with status 2 before the data root is touched.
        if (!ok || days < 1 || days > maxDays) {
            context.err() << "quorvexctl stats: --days needs a number from 1 to " << maxDays
                          << ", not \"" << value << "\"\n";
            co_return 2;
        }
    }
    // Opened only after every argument is valid, so usage errors never read the data root.
    if (auto opened = context.open(CtlContext::Access::ReadOnly); !opened) {
        context.err() << "quorvexctl stats: " << opened.errorText() << '\n';
        co_return 1;
    }
    QByteArray header = "date";
    for (DayFigures::Category category : DayFigures::categories)
        header += '\t' + DayFigures::categoryName(category);
    context.out() << header << '\n';
    // QDate::currentDate is the local date, matching how days are counted in the help text.
    for (const DayFigures& day : context.workspace().stats().lastDays(QDate::currentDate(), days)) {
        // ISO dates such as 2024-01-05 sort correctly as text in a spreadsheet.
        QByteArray line = day.date().toString(Qt::ISODate).toLatin1();
        for (DayFigures::Category category : DayFigures::categories)
            line += '\t' + QByteArray::number(day.count(category));
        context.out() << line << '\n';
    }
    co_return 0;
}
