#pragma once
#include "base/result.h"
#include <string>
#include <system_error>

namespace fenk {

// The system's message followed by " (os error N)", as users see system failures.
inline std::string os_error_text(int code)
{
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

inline std::string os_error_text(std::error_code const& code)
{
    return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

// "what failed: No such file or directory (os error 2)"
inline Error os_error(std::string const& what, int code, ErrorKind kind = ErrorKind::Failed)
{
    return Error { what + ": " + os_error_text(code), kind, code };
}

inline Error os_error(std::string const& what, std::error_code const& code, ErrorKind kind = ErrorKind::Failed)
{
    bool const system = code.category() == std::generic_category() || code.category() == std::system_category();
    return Error { what + ": " + os_error_text(code), kind, system ? code.value() : 0 };
}

}
