/*
 * Writes Json values as text and reads text back into Json values. Both writers set up a Writer,
 * which walks the value recursively and hands strings and doubles to write_string and
 * write_double; describe_json_value uses the same two for error texts. The readers run
 * check_nesting before the library's parser and turn its exceptions into error strings. Two of
 * them also pass the parser a callback that follows the open objects to find repeated keys, which
 * the finished value no longer shows.
 */
#include "support/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/json_value.h"
#include "support/result.h"
#include "support/text.h"

namespace fenk {
namespace {

void write_string(std::string& out, std::string_view raw)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string lossy;
    // Valid text is used in place. Otherwise the view points into `lossy`, which is declared
    // outside the expression so that it outlives the view.
    std::string_view const text = is_valid_utf8(raw) ? raw : std::string_view(lossy = utf8_lossy(raw));
    out += '"';
    // Runs of bytes that need no escape are appended whole: most text has none.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        // For ab"c the quote at index 2 flushes "ab" and moves the run to 3; the append after the
        // loop then adds "c".
        out.append(text, run, i - run);
        run = i + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

// Shortest round-trip digits, laid out the way Rust's ryu-based writers do: plain
// decimals for magnitudes from 1e-5 up to 1e16, an exponent without '+' or leading
// zeros beyond them, and ".0" on whole numbers so that a float stays a float.
void write_double(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // The shortest scientific form of a double has at most 24 characters (sign, 17 digits, point,
    // "e-" and three exponent digits), so the conversion cannot run out of room.
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    bool const negative = scientific.front() == '-';
    if (negative)
        scientific.remove_prefix(1);
    auto const e_at = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_at))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e_at + 1);
    // std::from_chars accepts a minus sign but no plus, and to_chars writes "e+03".
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    int const length = static_cast<int>(digits.size());
    // For 1234.5 the text is "1.2345e+03": digits "12345", exponent 3, length 5, so k = -1 and kk
    // = 4, and the point goes after the fourth digit.
    int const k = exponent - length + 1; // value = digits * 10^k
    int const kk = length + k; // 10^(kk-1) <= value < 10^kk

    if (negative)
        out += '-';
    // Whole numbers: 120 has digits "12", k = 1 and kk = 3, which gives "120.0". 1e15 still fits
    // with kk = 16, while 1e16 has kk = 17 and falls through to the exponent form.
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // Here -kk zeros follow the point: 1e-5 has kk = -4 and becomes "0.00001". 1e-6 has kk =
        // -5 and is written with an exponent.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        // One digit stands before the point, so the exponent is one less than kk: 1.5e300 has kk =
        // 301.
        out += fmt::format("e{}", kk - 1);
    }
}

// Holds the output and the layout choices for one walk over a value. The depth passed along serves
// indentation only; it does not limit the nesting.
struct Writer {
    std::string out;
    KeyOrder order { KeyOrder::AsInserted };
    bool pretty { false };

    void newline(int depth)
    {
        if (!pretty)
            return;
        out += '\n';
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void write(Json const& value, int depth)
    {
        switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            write_double(out, value.get<double>());
            break;
        case Json::value_t::string:
            write_string(out, value.get_ref<std::string const&>());
            break;
        // Bytes have no JSON form, so they are written as null and the text stays valid.
        case Json::value_t::binary:
            out += "null";
            break;
        case Json::value_t::discarded:
            out += "null";
            break;
        case Json::value_t::array:
            write_array(value, depth);
            break;
        case Json::value_t::object:
            write_object(value, depth);
            break;
        }
    }

    void write_array(Json const& value, int depth)
    {
        out += '[';
        bool first = true;
        for (auto const& element : value) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            write(element, depth + 1);
        }
        // `first` is still true when there were no elements, which keeps an empty array as "[]" in
        // the pretty layout too.
        if (!first)
            newline(depth);
        out += ']';
    }

    void write_object(Json const& value, int depth)
    {
        // Sorting works on pointers to the keys and members, so the value itself keeps its order
        // and nothing is copied. The pointers hold because the value is not changed during the
        // walk.
        std::vector<std::pair<std::string const*, Json const*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(&it.key(), &it.value());
        // std::string compares its characters as unsigned bytes, so "Z" comes before "a" and
        // non-ASCII keys follow the ASCII ones. Nested objects are sorted as well, because write
        // comes back here for each of them.
        if (order == KeyOrder::Sorted)
            std::stable_sort(
                members.begin(), members.end(), [](auto const& a, auto const& b) { return *a.first < *b.first; });

        out += '{';
        bool first = true;
        for (auto const& [key, member] : members) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            write_string(out, *key);
            out += pretty ? ": " : ":";
            write(*member, depth + 1);
        }
        if (!first)
            newline(depth);
        out += '}';
    }
};

// Refuses a text whose arrays and objects nest deeper than the limit. Brackets inside
// strings do not count; a text that is not JSON at all is left to the parser.
std::expected<void, std::string> check_nesting(std::string_view text)
{
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (in_string) {
            // Skips the escaped character, so that \" does not end the string and a bracket after
            // it is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            // The 128th open bracket still passes and the 129th is refused.
            if (++depth > json_nesting_limit)
                return std::unexpected(fmt::format("nesting deeper than {} levels", json_nesting_limit));
            break;
        case ']':
        case '}':
            // The unsigned depth would wrap around on a stray closing bracket; such a text is left
            // for the parser to report.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

} // namespace

std::string describe_json_exception(std::exception const& error)
{
    // nlohmann prefixes "[json.exception.parse_error.101] "; the rest reads well.
    std::string_view what = error.what();
    if (what.starts_with("[json.exception.")) {
        auto const end = what.find("] ");
        if (end != std::string_view::npos)
            what.remove_prefix(end + 2);
    }
    return std::string(what);
}

std::string json_compact(Json const& value, KeyOrder order)
{
    Writer writer;
    writer.order = order;
    writer.write(value, 0);
    // A plain return would copy, because a member of a local object is not moved implicitly.
    return std::move(writer.out);
}

std::string json_pretty(Json const& value)
{
    Writer writer;
    writer.pretty = true;
    writer.write(value, 0);
    return std::move(writer.out);
}

std::expected<Json, std::string> parse_json(std::string_view text)
{
    TRY(check_nesting(text));
    try {
        return Json::parse(text);
    } catch (Json::exception const& error) {
        return std::unexpected(describe_json_exception(error));
    }
}

std::expected<Json, std::string> parse_json_strict(std::string_view text)
{
    // The library's parser silently skips a leading byte order mark, so it has to be caught before
    // the parse.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected("a byte order mark is not allowed at the start of the text");
    TRY(check_nesting(text));

    // One set of seen keys per open object, innermost last.
    std::vector<std::set<std::string>> open_objects;
    std::string duplicate;
    auto const watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            // An array adds no set, since a key always belongs to the innermost open object.
            // {"a":{"a":1}} passes because each object has its own set. Only the first repeat is
            // kept for the message.
            if (!open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                duplicate = parsed.get<std::string>();
            break;
        default:
            break;
        }
        // Returning false would make the parser drop the value from the result.
        return true;
    };

    try {
        Json value = Json::parse(text, watch);
        // Looked at only after the whole parse, so a syntax error anywhere is reported in
        // preference to a repeated key.
        if (!duplicate.empty())
            return std::unexpected(fmt::format("duplicate key `{}`", duplicate));
        return value;
    } catch (Json::exception const& error) {
        return std::unexpected(describe_json_exception(error));
    }
}

// Accepts repeated keys but returns where each was met. In {"a":[{},{"b":1,"b":2}]} the array's
// path is "a"; the empty object raises its element count to 1, so the second object's path is "a",
// 1, and the repeat is noted there with key "b".
std::expected<ParsedJson, std::string> parse_json_noting_repeats(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected("a byte order mark is not allowed at the start of the text");
    TRY(check_nesting(text));

    // One frame per open object or array, innermost last: the way to it, for an
    // object the keys seen so far and the last of them, for an array the number of
    // elements read so far.
    struct Frame {
        bool object { false };
        JsonPath path;
        std::set<std::string> keys;
        std::string last_key;
        std::size_t elements { 0 };
    };
    std::vector<Frame> open_values;
    std::vector<RepeatedKey> repeated;
    auto const open = [&](bool object) {
        Frame frame;
        frame.object = object;
        if (!open_values.empty()) {
            auto const& parent = open_values.back();
            // The path is copied before the push below, which may move the frames and leave
            // `parent` dangling.
            frame.path = parent.path;
            if (parent.object)
                frame.path.emplace_back(parent.last_key);
            else
                frame.path.emplace_back(parent.elements);
        }
        open_values.push_back(std::move(frame));
    };
    // A value was read whole: it counts as an element of an array around it.
    auto const count_element = [&] {
        // Members of an object need no count, as their key event has already set last_key. After
        // the outermost value closes, no frame is left to count in.
        if (!open_values.empty() && !open_values.back().object)
            ++open_values.back().elements;
    };
    auto const watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open(true);
            break;
        case Json::parse_event_t::array_start:
            open(false);
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            // The pop comes first, so that the finished value is counted in its parent and not in
            // itself.
            open_values.pop_back();
            count_element();
            break;
        case Json::parse_event_t::key: {
            auto& frame = open_values.back();
            frame.last_key = parsed.get<std::string>();
            // Each further occurrence is noted: a key given three times adds two entries.
            if (!frame.keys.insert(frame.last_key).second)
                repeated.push_back(RepeatedKey { frame.path, frame.last_key });
            break;
        }
        case Json::parse_event_t::value:
            count_element();
            break;
        }
        return true;
    };

    try {
        Json value = Json::parse(text, watch);
        return ParsedJson { std::move(value), std::move(repeated) };
    } catch (Json::exception const& error) {
        return std::unexpected(describe_json_exception(error));
    }
}

std::string invalid_type(Json const& value, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string invalid_value(Json const& value, std::string_view expected)
{
    return fmt::format("invalid value: {}, expected {}", describe_json_value(value), expected);
}

// Numbers and strings go through the writer's own functions, so an error text shows them as the
// JSON output would: 2.0 stays "2.0" and quotes inside a string are escaped.
std::string describe_json_value(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: {
        std::string number;
        write_double(number, value.get<double>());
        return fmt::format("floating point `{}`", number);
    }
    case Json::value_t::string: {
        std::string quoted;
        write_string(quoted, value.get_ref<std::string const&>());
        return "string " + quoted;
    }
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    // Binary and discarded values end here.
    default:
        return "value";
    }
}

} // namespace fenk
