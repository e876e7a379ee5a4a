#include "core/data/DataRoot.h"

#include <QFile>
#include <QFileInfo>

const QStringList& DataRoot::dataFileNames()
{
    static const QStringList names{
        QStringLiteral("accept.txt"),   QStringLiteral("badaddr.dat"),
        QStringLiteral("baddom.dat"),   QStringLiteral("goodaddr.dat"),
        QStringLiteral("gooddom.dat"),  QStringLiteral("log.dat"),
        QStringLiteral("offense.txt"),  QStringLiteral("passwords.dat"),
        QStringLiteral("pending.txt"),  QStringLiteral("refuse.txt"),
        QStringLiteral("reqcodes.dat"), QStringLiteral("retcodes.dat"),
        QStringLiteral("temp.dat"),     QStringLiteral("unknown.txt"),
    };
    return names;
}

QStringList DataRoot::dataFileProblems() const
{
    const auto quoted = [](const QString& path) { return u'"' + path + u'"'; };
    const QFileInfo dir(dataDir());
    if (dir.isSymLink())
        return {quoted(dataDir()) + QStringLiteral(" is a symbolic link; the data folder must be a "
                                                   "folder inside the data root.")};
    if (!dir.isDir())
        return {quoted(dataDir()) + (dir.exists() ? QStringLiteral(" is not a folder.")
                                                  : QStringLiteral(" is missing."))};
    QStringList problems;
    // Every file is tried, also after a failure.
    for (const QString& name : dataFileNames() + QStringList{requestsFileName()}) {
        const QString path = file(name);
        const QFileInfo info(path);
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
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                problems.append(quoted(path) +
                                QStringLiteral(" cannot be read: %1.").arg(f.errorString()));
        }
    }
    return problems;
}
