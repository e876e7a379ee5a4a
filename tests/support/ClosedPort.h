// A local TCP port where nothing listens, for tests of a server that cannot be reached. The port
// stays bound (without listening) for the object's life, so a connection to it is refused and
// no other test running meanwhile can take it over.
#pragma once

#include <QString>

class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // False when no port could be bound (the test should stop then).
    bool isValid() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", the way a server setting names it.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
