#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace fenk {

// Shared states reachable by their type from every command and handler. Each type
// is registered once; a state is held by reference, so a holder such as a running
// copy job keeps it alive on its own.
class StateRegistry {
public:
    // Registers `state` under its type. Returns false (and keeps the first) when the
    // type is already registered.
    template <typename T> bool add(std::shared_ptr<T> state, std::string_view name)
    {
        std::lock_guard lock(m_mutex);
        auto const [it, inserted] = m_states.try_emplace(std::type_index(typeid(T)), std::move(state));
        if (inserted)
            m_order.emplace_back(name);
        return inserted;
    }

    // The registered state of type T, or null.
    template <typename T> std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        auto const it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // The names given at registration, in registration order.
    std::vector<std::string> names_in_order() const
    {
        std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
    std::vector<std::string> m_order;
};

} // namespace fenk
