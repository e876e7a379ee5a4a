#include "core/session/MailPassword.h"

#include "core/config/ServerSettings.h"
#include "core/session/Person.h"

QCoro::Task<bool> MailPassword::ensure(ServerSettings& servers, Person& person)
{
    if (!servers.password().isEmpty())
        co_return true;
    const QByteArray typed = co_await person.askValue(prompt(), true);
    if (typed.isEmpty())
        co_return false;
    servers.setPassword(QString::fromUtf8(typed));
    co_return true;
}
