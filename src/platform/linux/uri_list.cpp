#include "platform/linux/uri_list.h"

#include <optional>

namespace fenk::platform {
namespace {

std::optional<int> hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

bool starts_with_ascii_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string local_path_of_uri(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (!starts_with_ascii_case(uri, scheme))
        return {};
    uri.remove_prefix(scheme.size());
    auto const slash = uri.find('/');
    if (slash == std::string_view::npos)
        return {};
    auto const host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return {};
    auto const encoded = uri.substr(slash);
    if (encoded.find_first_of("?#") != std::string_view::npos)
        return {};
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        auto const high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : std::nullopt;
        auto const low = i + 2 < encoded.size() ? hex_value(encoded[i + 2]) : std::nullopt;
        if (!high || !low)
            return {};
        char const byte = static_cast<char>(*high * 16 + *low);
        if (byte == '\0')
            return {};
        path += byte;
        i += 2;
    }
    return path;
}

ParsedFileList parse_file_list(std::string_view text, FileListFormat format)
{
    ParsedFileList parsed;
    bool first = true;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        bool const is_operation = first && format == FileListFormat::GnomeCopiedFiles;
        first = false;
        if (is_operation || line.empty() || line.front() == '#')
            continue;
        ++parsed.listed;
        if (auto path = local_path_of_uri(line); !path.empty())
            parsed.local_paths.push_back(std::move(path));
    }
    return parsed;
}

} // namespace fenk::platform
