/*
 * Reads, searches and extends the history file. Reading takes the end of the file, drops a first
 * line that the window may have cut, and passes the text to the line parser, which skips what it
 * cannot read instead of failing. The search runs over entries already parsed. Appending parses
 * nothing: it looks at the file's last byte alone and writes the new line after it.
 */
#include "records/history_store.h"

#include <array>
#include <charconv>

#include "platform/file.h"
#include "platform/stored_file.h"
#include "shell/app_data.h"
#include "support/text.h"

namespace fenk::records {
namespace {

// The whole text must be used up: " +42 " gives 42, while "++42", "-1", "4 2" and a number too
// large for 64 bits give nothing.
std::optional<std::uint64_t> read_history_id(std::string_view text)
{
    text = trim_white_space(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::uint64_t key_of(HistoryEntry const& entry)
{
    if (entry.receipt && entry.receipt->is_object())
        if (auto const id = entry.receipt->find("id"); id != entry.receipt->end())
            if (id->is_number_unsigned() || (id->is_number_integer() && id->get<std::int64_t>() >= 0))
                return id->get<std::uint64_t>();
    return entry.id;
}

} // namespace

std::vector<HistoryEntry> parse_transfer_history(std::string_view text)
{
    std::vector<HistoryEntry> entries;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The last line may lack a line feed and is still parsed, but it keeps a trailing carriage
        // return.
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        // A torn character spoils its own line only.
        if (!is_valid_utf8(line))
            continue;
        // Repeated keys are noted while parsing because the parsed value no longer shows them;
        // read_history_entry needs the list to refuse the line.
        auto parsed = parse_json_noting_repeats(line);
        if (!parsed)
            continue;
        auto entry
            = read_history_entry(parsed->value, RecordSource { .path = {}, .repeated_keys = parsed->repeated_keys });
        if (entry)
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<HistoryEntry> read_transfer_history(App const& app)
{
    auto const path = shell::app_data_file(app, history_file_name);
    if (!path)
        return {};
    // One byte before the window tells whether its first line is whole.
    auto const tail = platform::read_stored_file_tail(*path, history_read_limit + 1);
    if (!tail)
        return {};
    std::string_view text = tail->bytes;
    // At offset 0 the first line is whole and stays. Otherwise everything up to the first line
    // feed goes. If the extra byte is itself a line feed, only that byte is dropped and the line
    // after it survives.
    if (tail->offset > 0) {
        auto const first_line_end = text.find('\n');
        text.remove_prefix(first_line_end == std::string_view::npos ? text.size() : first_line_end + 1);
    }
    return parse_transfer_history(text);
}

HistoryEntry const* find_history_entry(std::vector<HistoryEntry> const& entries, std::string_view id_text)
{
    auto const wanted = read_history_id(id_text);
    if (!wanted)
        return nullptr;
    // Searched from the back so that the newest of several entries with one key wins. The pointer
    // leads into the caller's vector and lasts only as long as its elements stay put.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (key_of(*it) == *wanted)
            return &*it;
    return nullptr;
}

Result<void> append_history_line(std::filesystem::path const& path, std::string_view line)
{
    auto file = TRY(platform::open_stored_file_for_append(path, platform::private_file_mode));
    std::string buffer;
    buffer.reserve(line.size() + 2);
    // An empty file is left out because size - 1 would wrap around to a huge offset.
    if (auto const size = TRY(file.size()); size > 0) {
        TRY(file.seek(size - 1));
        std::array<std::byte, 1> last {};
        if (TRY(file.read(last)) == 1 && last[0] != std::byte { '\n' })
            buffer += '\n';
    }
    buffer += line;
    buffer += '\n';
    return file.write_all(buffer);
}

} // namespace fenk::records
