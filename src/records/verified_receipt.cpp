/*
 * Turns a receipt journal into the exported receipt, or refuses the journal as a whole: one bad
 * line is enough. build_verified_receipt reads the text, proven_files walks its lines in order,
 * and read_evidence turns each line into one of three typed records or into nothing. The walk must
 * meet a started line, then the file lines, then a finished line, and hands out the files only at
 * that last one. No state outlives a call.
 */
#include "records/verified_receipt.h"

#include <array>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "platform/stored_file.h"
#include "records/receipt_rules.h"
#include "support/json_value.h"
#include "support/record_fields.h"
#include "support/result.h"
#include "support/text.h"

namespace fenk::records {
namespace {

struct StartedLine {
    std::uint64_t version { 0 };
    std::string transfer_id;
    std::uint64_t planned_files { 0 };
};
struct FileLine {
    std::string relative_path;
    std::uint64_t byte_count { 0 };
    std::string sha256;
    std::uint64_t verified_at_unix_ms { 0 };
};
struct FinishedLine {
    bool fully_verified { false };
};
using Evidence = std::variant<StartedLine, FileLine, FinishedLine>;

// read_evidence picks one of these three tables by the line's kind and gives it to
// RecordFields::read; a failed read makes the line no evidence.
constexpr std::array<FieldSpec, 4> started_fields { { { "kind" }, { "version" }, { "transferId" },
    { "plannedFiles" } } };
constexpr std::array<FieldSpec, 5> file_fields { { { "kind" }, { "relativePath" }, { "byteCount" }, { "sha256" },
    { "verifiedAtUnixMs" } } };
constexpr std::array<FieldSpec, 2> finished_fields { { { "kind" }, { "fullyVerified" } } };

// The member's text when, in the raw line, its string is written without an escape
// sequence: the journal's ids and paths are never escaped, so an escape means the
// line was not written by the journal. The line is known to be one valid JSON object.
bool member_written_with_escape(std::string_view line, std::string_view key)
{
    int depth = 0;
    char last = 0; // the last token of the outermost object: '{', ',', ':' or 'v' (a value)
    std::string current_key;
    for (std::size_t at = 0; at < line.size(); ++at) {
        char const c = line[at];
        if (c == '"') {
            std::size_t end = at + 1;
            bool escaped = false;
            while (end < line.size() && line[end] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string.
                if (line[end] == '\\') {
                    escaped = true;
                    ++end;
                }
                ++end;
            }
            if (depth == 1) {
                auto const raw = line.substr(at, end - at + 1);
                // A string after '{' or ',' is a key. It is decoded before it is compared, so a
                // key that is itself written with escapes still matches, and a repeated key is
                // checked at each occurrence.
                if (last == '{' || last == ',') {
                    auto const decoded = parse_json(raw);
                    current_key = decoded && decoded->is_string() ? decoded->get<std::string>() : std::string();
                } else if (last == ':' && current_key == key && escaped) {
                    return true;
                }
                last = 'v';
            }
            // Resumes after the closing quote, so braces, commas and colons inside a string never
            // reach the switch.
            at = end;
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            // In {"a":[1,2]} the bracket raises the depth to 2, so the comma inside the array
            // leaves the last token alone and 2 is not taken for the start of a member.
            ++depth;
            if (depth == 1)
                last = c;
            break;
        case '}':
        case ']':
            --depth;
            // Back at depth 1, what just closed was a member's value.
            if (depth == 1)
                last = 'v';
            break;
        case ',':
        case ':':
            if (depth == 1)
                last = c;
            break;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            break;
        default:
            if (depth == 1)
                last = 'v';
        }
    }
    return false;
}

// Gives nothing for a line that is no JSON object, has no text kind, names an unknown kind or has
// a member that cannot be read. An empty line ends here too, so a blank line inside a journal
// spoils it.
std::optional<Evidence> read_evidence(std::string_view line)
{
    auto parsed = parse_json_noting_repeats(line);
    if (!parsed || !parsed->value.is_object())
        return std::nullopt;
    Json const& value = parsed->value;
    RecordSource const source { .path = {}, .repeated_keys = parsed->repeated_keys };
    auto const kind = value.find("kind");
    if (kind == value.end() || !kind->is_string())
        return std::nullopt;

    auto const text_without_escape
        = [&](RecordFields const& fields, std::string_view key) -> std::optional<std::string> {
        // The looked-up field is dereferenced unchecked, so this may run only after the fields
        // were read successfully and with a key from that line's table.
        auto const text = read_text(*fields.get(key));
        if (!text || member_written_with_escape(line, key))
            return std::nullopt;
        return *text;
    };
    std::string const& name = kind->get_ref<std::string const&>();
    if (name == "started") {
        auto const fields = RecordFields::read(value, started_fields, "Evidence::Started", source);
        if (!fields)
            return std::nullopt;
        auto const version = read_count(*fields->get("version"));
        auto const transfer_id = text_without_escape(*fields, "transferId");
        auto const planned = read_count(*fields->get("plannedFiles"));
        // A version above 255 makes the line unreadable; a smaller one is passed on, and
        // proven_files then accepts 1 alone.
        if (!version || *version > 255 || !transfer_id || !planned)
            return std::nullopt;
        return StartedLine { *version, *transfer_id, *planned };
    }
    if (name == "file") {
        auto const fields = RecordFields::read(value, file_fields, "Evidence::File", source);
        if (!fields)
            return std::nullopt;
        auto const path = text_without_escape(*fields, "relativePath");
        auto const bytes = read_count(*fields->get("byteCount"));
        auto const sha = read_text(*fields->get("sha256"));
        auto const at = read_count(*fields->get("verifiedAtUnixMs"));
        if (!path || !bytes || !sha || !at)
            return std::nullopt;
        return FileLine { *path, *bytes, *sha, *at };
    }
    if (name == "finished") {
        auto const fields = RecordFields::read(value, finished_fields, "Evidence::Finished", source);
        if (!fields)
            return std::nullopt;
        auto const fully = read_flag(*fields->get("fullyVerified"));
        if (!fully)
            return std::nullopt;
        return FinishedLine { *fully };
    }
    return std::nullopt;
}

// Lines end at each line feed, with one carriage return before it removed; text
// after the last line feed is a last line.
std::vector<std::string_view> split_lines(std::string_view text)
{
    // The views point into the given text, which must outlive them. "a\r\nb\n" gives "a" and "b":
    // a final line feed adds no empty line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_hex_digest(std::string_view text)
{
    // Upper-case digits pass as well, and the receipt repeats the digest as the journal spells it.
    return text.size() == 64 && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The verified files of a journal that proves the whole copy of `transfer_id`.
std::optional<std::vector<FileLine>> proven_files(std::string_view text, std::string_view transfer_id)
{
    auto const lines = split_lines(text);
    if (lines.empty())
        return std::nullopt;
    auto const first = read_evidence(lines.front());
    // The pointer looks into the optional above, which therefore stays alive for the whole walk.
    auto const* started = first ? std::get_if<StartedLine>(&*first) : nullptr;
    if (!started || started->version != 1 || started->transfer_id != transfer_id || started->planned_files < 1)
        return std::nullopt;

    std::vector<FileLine> files;
    std::set<std::string, std::less<>> paths;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        auto evidence = read_evidence(lines[index]);
        if (!evidence)
            return std::nullopt;
        if (auto* file = std::get_if<FileLine>(&*evidence)) {
            // The set refuses a path it already holds, so one file listed twice cannot stand in
            // for two planned ones. The insertion copies the path, which leaves the record intact
            // for the move below.
            if (!is_safe_relative_path(file->relative_path) || !is_hex_digest(file->sha256)
                || !paths.insert(file->relative_path).second)
                return std::nullopt;
            files.push_back(std::move(*file));
            continue;
        }
        auto const* finished = std::get_if<FinishedLine>(&*evidence);
        // A second started line fails here, being neither file nor finished. With 2 planned files
        // the finished line must be at index 3 of 4 lines: anything after it, or a file too few or
        // too many, refuses the journal.
        if (!finished || !finished->fully_verified || index + 1 != lines.size()
            || files.size() != started->planned_files)
            return std::nullopt;
        return files;
    }
    return std::nullopt; // no finished line
}

} // namespace

std::expected<std::string, std::string> build_verified_receipt(
    std::filesystem::path const& folder, std::string_view transfer_id)
{
    // The id is turned into a path first, so a failure here carries its own text instead of the
    // one for an incomplete receipt.
    auto const path = TRY(receipt_journal_path(folder, transfer_id));
    auto const text = platform::read_stored_file(path, journal_read_limit);
    // A journal that cannot be read, is not UTF-8 or proves too little gives the same text, so the
    // caller cannot tell these cases apart.
    if (!text || !is_valid_utf8(*text))
        return std::unexpected(std::string(no_complete_receipt_text));
    auto const files = proven_files(*text, transfer_id);
    if (!files)
        return std::unexpected(std::string(no_complete_receipt_text));

    // Starts from the journal's own order of files, which the receipt keeps.
    Json listed = Json::array();
    for (auto const& file : *files) {
        Json element;
        element["relativePath"] = file.relative_path;
        element["byteCount"] = file.byte_count;
        element["sha256"] = file.sha256;
        element["verifiedAtUnixMs"] = file.verified_at_unix_ms;
        listed.push_back(std::move(element));
    }
    Json receipt;
    // The receipt's own version, written as a constant and not taken from the started line.
    receipt["version"] = 1;
    receipt["transferId"] = std::string(transfer_id);
    receipt["files"] = std::move(listed);
    return json_pretty(receipt);
}

} // namespace fenk::records
