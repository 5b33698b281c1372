#pragma once

// JSON for the whole program. nlohmann/json is heavy to compile, so this header only
// forward-declares it; include <nlohmann/json.hpp> in the .cpp files that build or
// read values.

#include <cstddef>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace fenk {

// Objects keep their keys in insertion order: records are written in their declared
// key order. Payloads that must list keys in ascending byte order are written with
// KeyOrder::Sorted.
using Json = nlohmann::ordered_json;

enum class KeyOrder : bool { AsInserted, Sorted };

// Compact JSON text (no whitespace between tokens). Never throws: text that is not
// valid UTF-8 is written with U+FFFD in place of each ill-formed sequence. Floating
// point numbers take their shortest round-trip form as "2.0", "0.25", "1e16";
// NaN and infinities are written as null.
std::string json_compact(Json const& value, KeyOrder order = KeyOrder::AsInserted);

// The same, laid out with two spaces per level: each member and element on its own
// line, "[]" and "{}" for empty containers, no line break after the last bracket.
std::string json_pretty(Json const& value);

// How deep arrays and objects may nest in a text any of the readers below accepts.
// Nothing the program reads or receives comes near it; a deeper text is refused
// before it is parsed, so that hostile nesting costs neither time nor stack.
inline constexpr std::size_t json_nesting_limit = 128;

// Reads one JSON text with optional surrounding whitespace (space, tab, CR, LF). A
// key given twice keeps its last value. Fails with a description of the fault, and
// on nesting deeper than json_nesting_limit.
std::expected<Json, std::string> parse_json(std::string_view text);

// Like parse_json, but also refuses a byte order mark and any key given twice in
// one object. Used for the program's own files, whose readers are strict.
std::expected<Json, std::string> parse_json_strict(std::string_view text);

// The way from the outermost value to an inner one: member keys and element indexes.
using JsonPath = std::vector<std::variant<std::string, std::size_t>>;

// A key met more than once in one object while reading: the way to that object and
// the key.
struct RepeatedKey {
    JsonPath object_path;
    std::string key;
};

// The reader's description of a parse failure, without the library's error number.
std::string describe_json_exception(std::exception const& error);

// A decoding error in the JSON reader's usual words: "invalid type: {value},
// expected {expected}" and "invalid value: {value}, expected {expected}".
std::string invalid_type(Json const& value, std::string_view expected);
std::string invalid_value(Json const& value, std::string_view expected);

// How a value is named in a decoding error: `string "abc"`, "integer `-1`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe_json_value(Json const& value);

} // namespace fenk
