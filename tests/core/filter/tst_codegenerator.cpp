#include "core/filter/CodeGenerator.h"

#include <QSet>
#include <QTest>

class CodeGeneratorTest : public QObject
{
    Q_OBJECT

private slots:
    void unseededSequence()
    {
        CodeGenerator generator;
        QCOMPARE(generator.NewCode(), QByteArray("IAKYITTTQEIYJZGI"));
        QCOMPARE(generator.NewCode(), QByteArray("ETZJBHOXOBOZLEXV"));
    }
    void secureSeedsDiffer()
    {
        QSet<QByteArray> codes;
        for (int i = 0; i < 50; ++i) {
            CodeGenerator generator;
            generator.seedSecurely();
            codes.insert(generator.NewCode());
        }
        QCOMPARE(codes.size(), 50);
    }
};

QTEST_GUILESS_MAIN(CodeGeneratorTest)
#include "tst_codegenerator.moc"
