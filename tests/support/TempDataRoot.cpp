/*
 * Creates the data and help folders and writes every data file plus the requests file empty; write
 * and read use the data root's paths, and a file that cannot open is skipped on write and reads as
 * empty.
 */
#include "TempDataRoot.h"

#include <QDir>
#include <QFile>

TempDataRoot::TempDataRoot() : m_root(m_dir.path())
{
    QDir().mkpath(m_root.dataDir());
    QDir().mkpath(m_dir.path() + QStringLiteral("/help"));
    for (const QString& name : DataRoot::dataFileNames())
        write(name, {});
    write(DataRoot::requestsFileName(), {});
}

void TempDataRoot::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempDataRoot::read(const QString& name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
