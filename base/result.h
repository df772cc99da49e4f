#pragma once
// Errors are values that carry the user's text: a fixed sentence, or "what failed: cause".
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fenk {

// What went wrong, for a caller that answers by it (the engine picks its HTTP status from the kind, never from the
// words). Made where the error is made; everything not named is a failed operation.
enum class ErrorKind {
    Failed,
    InvalidInput,
    Denied,
    NotFound,
    Conflict,
    TooLarge,
    Unprocessable,
    Unavailable,
};

struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::Failed;
    int os_code = 0; // The errno of a failed system call, for callers that branch on it.
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(Error error)
        : m_value(std::move(error))
    {
    }
    explicit operator bool() const { return std::holds_alternative<T>(m_value); }
    bool has_value() const { return std::holds_alternative<T>(m_value); }
    T& value() & { return std::get<T>(m_value); }
    T const& value() const& { return std::get<T>(m_value); }
    T&& value() && { return std::get<T>(std::move(m_value)); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    Error const& error() const { return std::get<Error>(m_value); }

private:
    std::variant<T, Error> m_value;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {
    }
    explicit operator bool() const { return !m_error; }
    bool has_value() const { return !m_error; }
    Error const& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

}
