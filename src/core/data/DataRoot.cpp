#include "core/data/DataRoot.h"

#include <QFile>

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
    }
    return {};
}

const QStringList& DataRoot::dataFileNames()
{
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
