// What a mail client remembers between its operations: whether one is running, how the last
// one failed, and a generation that Cancel() moves on, so that an operation still unwinding
// after a Cancel() leaves alone what the Cancel() set.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/MailSocket.h"

#include <QString>

struct ClientStatus
{
    MailFailure lastError = MailFailure::None;
    QString errorText;
    quint64 generation = 0;
    bool busy = false;

    // Notes a failure found on this side (a setting, a file) and returns it.
    Error fail(MailFailure failure, const QString& text)
    {
        lastError = failure;
        errorText = text;
        return Error{text};
    }

    // Every running operation becomes stale.
    void cancel()
    {
        ++generation;
        busy = false;
    }

    // Marks the client busy for one operation and clears the last error.
    class Operation
    {
    public:
        explicit Operation(ClientStatus& status) : m_status(status), m_generation(status.generation)
        {
            m_status.busy = true;
            m_status.lastError = MailFailure::None;
            m_status.errorText.clear();
        }
        ~Operation()
        {
            if (current())
                m_status.busy = false;
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        // False once a Cancel() came in between.
        bool current() const { return m_status.generation == m_generation; }

    private:
        ClientStatus& m_status;
        quint64 m_generation;
    };

    // Notes the error of a failed step (the server's own reply, or what the socket reported)
    // unless an earlier one was noted or the operation was cancelled meanwhile. True when the
    // connection is gone and the client should drop it.
    bool failed(const Operation& op, const MailSocket& socket, const Error& error)
    {
        if (!op.current())
            return false;
        if (lastError == MailFailure::None) {
            lastError = socket.lastFailure() == MailFailure::None ? MailFailure::Protocol
                                                                  : socket.lastFailure();
            errorText = error.message;
        }
        return !socket.isConnected();
    }
};

// Ends a client's coroutine with the error of a failed step (see ClientStatus::failed).
#define MAIL_STEP_FAILED(op, result)                                                               \
    do {                                                                                           \
        if (m_status.failed((op), m_socket, (result).error()))                                     \
            dropConnection();                                                                      \
        co_return (result).error();                                                                \
    } while (false)
