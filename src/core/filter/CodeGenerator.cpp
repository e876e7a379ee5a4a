/*
 * Keeps the program-wide generator state, steps it by a fixed multiply-and-add and turns the steps
 * into capital letters.
 */
#include "core/filter/CodeGenerator.h"

#include <QRandomGenerator>

CodeGenerator& CodeGenerator::instance()
{
    static CodeGenerator generator;
    return generator;
}

int CodeGenerator::next()
{
    m_state = m_state * 22695477u + 1u;
    // The 15-bit mask keeps the result within 0..32767, never negative.
    return static_cast<int>((m_state >> 16) & 0x7FFFu);
}

void CodeGenerator::seedSecurely()
{
    m_state = QRandomGenerator::system()->generate();
}

QByteArray CodeGenerator::letters(int count)
{
    QByteArray code;
    code.reserve(count);
    for (int i = 0; i < count; ++i)
        code.append(static_cast<char>('A' + next() % 26));
    return code;
}
