// `quorvexctl config get KEY` / `config set KEY [VALUE]`: reads and changes one setting of the
// settings store by "Section/Name". The mail password is only ever reported as set or unset,
// and is taken from QUORVEX_PASSWORD or a terminal prompt, never from the command line.
#pragma once

#include "cli/CtlCommand.h"

#include <QList>

class ConfigCommand : public CtlCommand
{
public:
    enum class Kind
    {
        String,
        Integer,
        Boolean,
        Password
    };
    struct Key
    {
        QString section;
        QString name;
        Kind kind;
        QString defaultValue; // as read when the store holds nothing
    };

    QString name() const override { return QStringLiteral("config"); }
    QString arguments() const override { return QStringLiteral("get KEY | set KEY [VALUE]"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

    // Every key the program reads, in the order help lists them.
    static const QList<Key>& keys();
    // The key named "Section/Name" (exact spelling, as in the store); nullptr when unknown.
    static const Key* find(const QString& path);

private:
    QCoro::Task<int> get(CtlContext& context, const Key& key);
    QCoro::Task<int> set(CtlContext& context, const Key& key, QStringList values);
};
