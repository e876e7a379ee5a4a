// A value or an error text, returned by every operation that can fail (files, servers), so that
// failures travel as values to whoever tells the person.
#pragma once

#include <QString>
#include <utility>
#include <variant>

// Result<T> holds either a T or an Error in one variant, so ok() simply reports which one it
// holds. Calling value(), operator* or operator-> on a failure throws std::bad_variant_access, as
// does calling error() on a success. Result<void> keeps a flag beside a default Error instead.
// [[nodiscard]] makes the compiler warn when a returned Result is ignored.
struct Error
{
    QString message;
};

template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    // On an rvalue Result the held T is moved out through std::get on the moved variant.
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    const Error& error() const { return std::get<Error>(m_state); }
    QString errorText() const { return ok() ? QString() : error().message; }

private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }
    QString errorText() const { return m_error.message; }

private:
    Error m_error;
    bool m_failed = false;
};
