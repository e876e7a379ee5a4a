/*
 * Maps each File value to its name and checks, before loading, that the data folder and its files
 * can be used. name() holds the one switch from File to file name. dataFileNames() keeps the
 * fourteen names that must exist at start. dataFileProblems() first checks the data folder itself
 * and, if that fails, reports only that. Otherwise it checks every listed file and requests.dat,
 * one problem line per file at most.
 */
#include "core/data/DataRoot.h"

#include <QFile>
#include <QFileInfo>

QString DataRoot::name(File file)
{
    switch (file) {
    case File::AcceptText:
        return QStringLiteral("accept.txt");
    case File::OffenseText:
        return QStringLiteral("offense.txt");
    case File::PendingText:
        return QStringLiteral("pending.txt");
    case File::RefuseText:
        return QStringLiteral("refuse.txt");
    case File::UnknownText:
        return QStringLiteral("unknown.txt");
    case File::BadAddr:
        return QStringLiteral("badaddr.dat");
    case File::BadDom:
        return QStringLiteral("baddom.dat");
    case File::GoodAddr:
        return QStringLiteral("goodaddr.dat");
    case File::GoodDom:
        return QStringLiteral("gooddom.dat");
    case File::Log:
        return QStringLiteral("log.dat");
    case File::Passwords:
        return QStringLiteral("passwords.dat");
    case File::ReqCodes:
        return QStringLiteral("reqcodes.dat");
    case File::RetCodes:
        return QStringLiteral("retcodes.dat");
    case File::Temp:
        return QStringLiteral("temp.dat");
    case File::Requests:
        return QStringLiteral("requests.dat");
    case File::Replies:
        return QStringLiteral("replies.dat");
    case File::Times:
        return QStringLiteral("times.dat");
    case File::Known:
        return QStringLiteral("known.dat");
    case File::Statistics:
        return QStringLiteral("stats.dat");
    }
    // Reached only for a value cast from outside the enum, since the switch has a case for every
    // enumerator; the caller then gets an empty name.
    return {};
}

const QStringList& DataRoot::dataFileNames()
{
    // Built once, on the first call; the order is alphabetical by file name, which is the order
    // the problems are reported in.
    static const QStringList names = [] {
        QStringList list;
        for (File file :
             {File::AcceptText, File::BadAddr, File::BadDom, File::GoodAddr, File::GoodDom,
              File::Log, File::OffenseText, File::Passwords, File::PendingText, File::RefuseText,
              File::ReqCodes, File::RetCodes, File::Temp, File::UnknownText})
            list.append(name(file));
        return list;
    }();
    return names;
}

QStringList DataRoot::dataFileProblems() const
{
    const auto quoted = [](const QString& path) { return u'"' + path + u'"'; };
    const QFileInfo dir(dataDir());
    // The link test comes first because QFileInfo::isDir follows links: a link to a folder would
    // otherwise pass as the data folder.
    if (dir.isSymLink())
        return {quoted(dataDir()) + QStringLiteral(" is a symbolic link; the data folder must be a "
                                                   "folder inside the data root.")};
    // Nothing inside a missing or non-folder path can be checked, so this single line is the whole
    // answer.
    if (!dir.isDir())
        return {quoted(dataDir()) + (dir.exists() ? QStringLiteral(" is not a folder.")
                                                  : QStringLiteral(" is missing."))};
    QStringList problems;
    // Every file is tried, also after a failure.
    for (const QString& name : dataFileNames() + QStringList{requestsFileName()}) {
        const QString path = file(name);
        const QFileInfo info(path);
        // Checked before exists(), which follows links: a link leading nowhere would otherwise be
        // reported as missing rather than named as a link.
        if (info.isSymLink()) {
            problems.append(quoted(path) + QStringLiteral(" is a symbolic link; data files must "
                                                          "be files inside the data root."));
            continue;
        }
        // requests.dat is not part of the presence check: its loader reports it missing.
        if (name == requestsFileName())
            continue;
        if (!info.exists()) {
            problems.append(quoted(path) + QStringLiteral(" is missing."));
        } else if (info.isDir()) {
            problems.append(quoted(path) + QStringLiteral(" is a folder, not a file."));
        } else {
            // Opening for reading is the only content check; the file is closed when f goes out of
            // scope.
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                problems.append(quoted(path) +
                                QStringLiteral(" cannot be read: %1.").arg(f.errorString()));
        }
    }
    return problems;
}
