// The installation directory that holds data/ and help/: builds every data file's path and
// checks that the data set is complete before anything is loaded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DataRoot
{
public:
    DataRoot() = default;
    explicit DataRoot(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }
    bool isEmpty() const { return m_path.isEmpty(); }

    QString dataDir() const { return m_path + QStringLiteral("/data"); }
    // data root + "/data/" + name
    QString file(const QString& name) const { return dataDir() + u'/' + name; }
    QString helpPage() const { return m_path + QStringLiteral("/help/index.html"); }

    // The fourteen files that must exist at start, in the order they are checked.
    static const QStringList& dataFileNames();
    // Loaded at start too, but not part of the presence check.
    static QString requestsFileName() { return QStringLiteral("requests.dat"); }

    // The names of the data files that cannot be opened for reading; empty when all can.
    QStringList unreadableDataFiles() const;

private:
    QString m_path;
};
