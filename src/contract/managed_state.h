#pragma once
// Typed singletons registered by the setup hook and handed to commands by type.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace fenk {

class ManagedState {
public:
    template <typename T> void manage(std::shared_ptr<T> state)
    {
        std::lock_guard lock(m_mutex);
        m_states[std::type_index(typeid(T))] = std::move(state);
    }

    // Nothing when no state of that type was registered.
    template <typename T> std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
};

}
