// `quorvexctl config get KEY` / `config set KEY [VALUE]`: reads and changes one setting of the
// settings store by "Section/Name". The mail password is only ever reported as set or unset,
// and is taken from QUORVEX_PASSWORD or a terminal prompt, never from the command line.
#pragma once

#include "cli/CtlCommand.h"
#include "core/config/SettingKey.h"

class ConfigCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("config"); }
    QString arguments() const override { return QStringLiteral("get KEY | set KEY [VALUE]"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

private:
    using Key = SettingKey;
    using Kind = SettingKey::Kind;
    QCoro::Task<int> get(CtlContext& context, const Key& key);
    QCoro::Task<int> set(CtlContext& context, const Key& key, QStringList values);
};
