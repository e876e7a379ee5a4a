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

    // Every data file; its name is written in DataRoot::name only.
    enum class File
    {
        AcceptText, // the five reply texts
        OffenseText,
        PendingText,
        RefuseText,
        UnknownText,
        BadAddr, // the four sender lists
        BadDom,
        GoodAddr,
        GoodDom,
        Log,
        Passwords,
        ReqCodes,
        RetCodes,
        Temp,       // the message being decided
        Requests,   // pending requests: loaded at start, not part of the presence check
        Replies,    // the replies sent lately, for the reply limits
        Times,      // when codes were issued and requests arrived, for their expiry
        Known,      // decisions on messages left on the server, by unique id
        Statistics, // the daily figures: only ever shown, never needed for filtering
    };
    static QString name(File file);
    QString file(File which) const { return file(name(which)); }

    // The fourteen files that must exist at start, in the order they are checked.
    static const QStringList& dataFileNames();
    static QString requestsFileName() { return name(File::Requests); }

    // One line for each data file that cannot be opened for reading or that is a symbolic
    // link (a file in the data root is never written through one; the data root itself may
    // be a link), naming it and saying why; empty when all are fine.
    QStringList dataFileProblems() const;

private:
    QString m_path;
};
