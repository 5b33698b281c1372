#include "support/path_bytes.h"

#include <type_traits>

namespace fenk {
namespace {

// Chosen by the type of path::native(); only one of the two is called on a given
// system, but both are compiled on every one.
[[maybe_unused]] std::string bytes_of(std::string const& native, std::filesystem::path const&) { return native; }

[[maybe_unused]] std::string bytes_of(std::wstring const&, std::filesystem::path const& path)
{
    auto const text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::string path_bytes(std::filesystem::path const& path) { return bytes_of(path.native(), path); }

std::filesystem::path path_from_bytes(std::string_view bytes)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
        return std::filesystem::path(std::string(bytes));
    else
        return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

} // namespace fenk
