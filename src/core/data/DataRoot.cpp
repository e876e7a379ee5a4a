#include "core/data/DataRoot.h"

#include <QFile>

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

QStringList DataRoot::unreadableDataFiles() const
{
    QStringList missing;
    for (const QString& name : dataFileNames()) {
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            missing.append(name);
    }
    return missing;
}
