#include "platform/linux/mountinfo.h"

#include <optional>

namespace fenk::platform {
namespace {

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        if (line[start] == ' ') {
            ++start;
            continue;
        }
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end;
    }
    return fields;
}

// Fields: id, parent id, major:minor, root, mount point, mount options, any number of
// optional fields ("shared:1", "master:2"), a lone "-", then fs type, source and the
// super options. The kernel escapes spaces in every field, so splitting at spaces is
// exact.
std::optional<MountInfoEntry> parse_line(std::string_view line)
{
    auto const fields = split_fields(line);
    constexpr std::size_t fixed_before_separator = 6;
    if (fields.size() < fixed_before_separator + 1)
        return std::nullopt;
    std::size_t separator = fixed_before_separator;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    // The source and the super options may be missing on very old kernels; the type
    // may not.
    if (separator + 1 >= fields.size())
        return std::nullopt;

    MountInfoEntry entry;
    // An id that is not a number stays 0, which names no mount.
    for (char const digit : fields[0]) {
        if (digit < '0' || digit > '9') {
            entry.mount_id = 0;
            break;
        }
        entry.mount_id = entry.mount_id * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    entry.device = std::string(fields[2]);
    entry.root = unescape_mount_field(fields[3]);
    entry.mount_point = unescape_mount_field(fields[4]);
    entry.fs_type = unescape_mount_field(fields[separator + 1]);
    if (separator + 2 < fields.size())
        entry.source = unescape_mount_field(fields[separator + 2]);
    if (separator + 3 < fields.size())
        entry.super_options = unescape_mount_field(fields[separator + 3]);
    return entry;
}

} // namespace

std::string unescape_mount_field(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1]) && is_octal_digit(field[i + 2])
            && is_octal_digit(field[i + 3])) {
            int const value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value & 0xFF));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountInfoEntry> parse_mountinfo(std::string_view text)
{
    std::vector<MountInfoEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (auto entry = parse_line(text.substr(start, end - start)))
            entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

} // namespace fenk::platform
