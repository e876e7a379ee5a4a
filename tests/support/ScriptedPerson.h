// A Person for tests: answers come from queues filled in advance, and everything the core
// told is recorded for the test to read.
#pragma once

#include "core/session/Person.h"

#include <QList>
#include <QQueue>

class ScriptedPerson : public Person
{
public:
    struct Told
    {
        QString caption;
        QString text;
        Icon icon;
    };

    QList<Told> told;
    QStringList prompts; // every prompt of askValue / compose / ask, in order
    QQueue<bool> answers;
    QQueue<QByteArray> values;
    QQueue<std::optional<Composed>> compositions;
    int restores = 0;
    QQueue<bool> trusts;                    // answers to trustCertificate (false when empty)
    QList<CertificateProblem> certificates; // every certificate shown

    QCoro::Task<> tell(QString caption, QString text, Icon icon) override;
    QCoro::Task<bool> ask(QString caption, QString text) override;
    QCoro::Task<QByteArray> askValue(QString prompt, bool masked) override;
    QCoro::Task<std::optional<Composed>> compose(QByteArray recipient) override;
    QCoro::Task<bool> trustCertificate(CertificateProblem problem) override;
    void restore() override { ++restores; }
};
