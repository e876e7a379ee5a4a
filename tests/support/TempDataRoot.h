// A data root in a temporary directory with every data file present (empty unless given),
// and a settings file of its own, for tests that need real files.
#pragma once

#include "core/data/DataRoot.h"

#include <QByteArray>
#include <QTemporaryDir>

class TempDataRoot
{
public:
    TempDataRoot();

    const DataRoot& root() const { return m_root; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_root.file(name); }
    QString settingsFile() const { return m_dir.path() + QStringLiteral("/settings.ini"); }

    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir m_dir;
    DataRoot m_root;
};
