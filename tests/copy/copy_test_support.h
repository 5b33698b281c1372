#pragma once

// Helpers shared by the copy engine's tests.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "copy/output_folder.h"
#include "copy/transfer_pacer.h"

namespace fenk::copy::test {

// The names in a folder, sorted.
inline std::vector<std::string> entries_of(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::span<std::byte const> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Bytes that differ from file to file (by `seed`) and from place to place, so that a
// copy that mixes up or misplaces any stretch of them shows.
inline std::string patterned(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2'654'435'761u + 1;
    for (auto& byte : bytes) {
        state = state * 1'664'525u + 1'013'904'223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline unsigned mode_of(std::filesystem::path const& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777u) : 0u;
}

inline OutputFolderRef folder_ref(std::filesystem::path const& path)
{
    auto folder = open_output_folder(path);
    if (!folder)
        throw std::runtime_error(folder.error().message());
    return *folder;
}

// A clock that only moves when the pacer sleeps or the test says so.
class SimulatedClock final : public PacerClock {
public:
    std::chrono::nanoseconds now() override { return m_now; }
    void sleep_for(std::chrono::nanoseconds duration) override
    {
        m_now += duration;
        ++sleeps;
        longest_sleep = std::max(longest_sleep, duration);
        if (on_sleep)
            on_sleep(m_now);
    }
    void advance(std::chrono::nanoseconds duration) { m_now += duration; }

    std::function<void(std::chrono::nanoseconds now)> on_sleep;
    std::uint64_t sleeps { 0 };
    std::chrono::nanoseconds longest_sleep {};

private:
    std::chrono::nanoseconds m_now { std::chrono::seconds(1000) };
};

} // namespace fenk::copy::test
