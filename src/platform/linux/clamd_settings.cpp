/*
 * Turns the text of clamd.conf into a socket path and three size limits. The parser cuts the text
 * into lines, splits each into an option and a value, and passes sizes through one number reader;
 * a size that reader rejects leaves the default standing. Limits are stored as written, with 0 for
 * none, and become comparable only in largest_content. Bad lines never produce an error: the only
 * failure a caller sees is that of reading the file.
 */
#include "platform/linux/clamd_settings.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <string>

#include "platform/fs.h"
#include "platform/linux/environment.h"

namespace fenk::platform {
namespace {

// The carriage return counts as blank, so a file with CRLF line ends gives the same values as one
// with plain newlines.
std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "100M", "4000K", "1G", "1048576"; nothing for anything else.
std::optional<std::uint64_t> size_value(std::string_view text)
{
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K':
            unit = 1ull << 10;
            break;
        case 'm':
        case 'M':
            unit = 1ull << 20;
            break;
        case 'g':
        case 'G':
            unit = 1ull << 30;
            break;
        default:
            break;
        }
        // A lone "M" becomes empty here and is refused below.
        if (unit != 1)
            text.remove_suffix(1);
    }
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "10MB" has no known suffix, so reading stops at "M"
    // and gives nothing. A minus sign is refused as well, since the type is unsigned.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Saturates instead of wrapping: "17179869184G" is 2^34 times 2^30, one past the range, and
    // gives the largest value rather than 0.
    if (value > std::numeric_limits<std::uint64_t>::max() / unit)
        return std::numeric_limits<std::uint64_t>::max();
    return value * unit;
}

// A value as clamd takes it: one in double quotes ends at the last quote, and what
// follows that quote is dropped.
std::string_view unquoted(std::string_view value)
{
    if (value.empty() || value.front() != '"')
        return value;
    value.remove_prefix(1);
    // The search runs from the end, so inner quotes stay: "a" b" c gives a" b.
    auto const closing = value.rfind('"');
    // clamd refuses a value without its closing quote.
    return closing == std::string_view::npos ? std::string_view {} : value.substr(0, closing);
}

std::uint64_t or_unlimited(std::uint64_t limit)
{
    return limit == 0 ? std::numeric_limits<std::uint64_t>::max() : limit;
}

} // namespace

std::uint64_t ClamdSettings::largest_content() const
{
    // The tightest limit decides: the defaults of 100, 100 and 400 MiB give 100 MiB. If all three
    // are 0, the result is the largest integer.
    return std::min({ or_unlimited(stream_max_length), or_unlimited(max_file_size), or_unlimited(max_scan_size) });
}

ClamdSettings parse_clamd_settings(std::string_view text)
{
    ClamdSettings settings;
    std::set<std::string_view> seen;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = trimmed(text.substr(0, end));
        // The last line may lack a newline; adding 1 to npos would wrap to 0 and read the same
        // text for ever.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        auto const gap = line.find_first_of(" \t");
        // An option without a value is skipped before it is noted as seen, so a later line can
        // still set it.
        if (gap == std::string_view::npos)
            continue;
        auto const option = line.substr(0, gap);
        auto const value = unquoted(trimmed(line.substr(gap)));
        // clamd keeps the first line of an option and passes over the others.
        if (!seen.insert(option).second)
            continue;
        // A first line with an unusable value still claims its option: "MaxFileSize abc" followed
        // by "MaxFileSize 50M" keeps 100 MiB.
        if (option == "LocalSocket") {
            if (!value.empty() && value.front() == '/')
                settings.local_socket = std::filesystem::path(std::string(value));
        } else if (option == "StreamMaxLength") {
            settings.stream_max_length = size_value(value).value_or(settings.stream_max_length);
        } else if (option == "MaxFileSize") {
            settings.max_file_size = size_value(value).value_or(settings.max_file_size);
        } else if (option == "MaxScanSize") {
            settings.max_scan_size = size_value(value).value_or(settings.max_scan_size);
        }
    }
    return settings;
}

std::filesystem::path default_clamd_settings_file()
{
    return absolute_from_environment(test_clamd_settings_variable).value_or(system_clamd_settings);
}

Result<ClamdSettings> read_clamd_settings(std::filesystem::path const& file)
{
    return parse_clamd_settings(TRY(read_file(file)));
}

} // namespace fenk::platform
