/*
 * Each override records what the core showed (told, prompts or certificates) and answers from its
 * own queue, or with false, an empty value or nullopt once that queue is empty; ask records
 * caption and text joined by '|', compose the recipient after "To: ".
 */
#include "ScriptedPerson.h"

QCoro::Task<> ScriptedPerson::tell(QString caption, QString text, Icon icon)
{
    told.append({caption, text, icon});
    co_return;
}

QCoro::Task<bool> ScriptedPerson::ask(QString caption, QString text)
{
    prompts.append(caption + u'|' + text);
    co_return answers.isEmpty() ? false : answers.dequeue();
}

QCoro::Task<QByteArray> ScriptedPerson::askValue(QString prompt, bool)
{
    prompts.append(prompt);
    co_return values.isEmpty() ? QByteArray() : values.dequeue();
}

QCoro::Task<std::optional<Person::Composed>> ScriptedPerson::compose(QByteArray recipient)
{
    prompts.append(QStringLiteral("To: ") + QString::fromUtf8(recipient));
    co_return compositions.isEmpty() ? std::nullopt : compositions.dequeue();
}

QCoro::Task<bool> ScriptedPerson::trustCertificate(CertificateProblem problem)
{
    certificates << problem;
    co_return trusts.isEmpty() ? false : trusts.dequeue();
}
