#pragma once
// For tests: sets or clears environment variables (which an engine we start inherits) until the end of the scope,
// then puts back what was there.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace fenk {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::string const& name, std::optional<std::string> const& value) { set(name, value); }
    ~ScopedEnvironment()
    {
        for (auto const& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

    // An empty optional removes the variable.
    void set(std::string const& name, std::optional<std::string> const& value)
    {
        if (!m_saved.contains(name)) {
            char const* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

}
