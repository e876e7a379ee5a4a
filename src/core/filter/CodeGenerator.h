// The program's one pseudo-random generator: request and return codes and the magic number
// are drawn from it. Its sequence is fixed; only the seeding comes from the system's secure
// random source, so that codes cannot be predicted from the time they were sent.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class CodeGenerator
{
public:
    // The program-wide generator (state 1 until seeded).
    static CodeGenerator& instance();

    explicit CodeGenerator(quint32 state = 1) : m_state(state) {}

    // state = state * 22695477 + 1 (mod 2^32); yields bits 16..30 of the new state.
    int next();
    void seed(quint32 state) { m_state = state; }
    // Seeds from QRandomGenerator::system().
    void seedSecurely();
    quint32 state() const { return m_state; }

    // `count` capital letters, each 'A' + next() % 26.
    QByteArray letters(int count);
    // A request or return code: 16 capital letters.
    QByteArray NewCode() { return letters(16); }

private:
    quint32 m_state;
};
