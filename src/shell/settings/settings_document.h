#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "support/json_value.h"

namespace fenk::shell {

// A JSON text parsed for the settings reader. The library keeps the last of a key
// given twice; the reader must refuse a repeated key in the record and in a routing
// rule, yet skip whatever an unknown key holds, so the repeats are kept aside with the
// place where they occurred.
struct SettingsDocument {
    Json value;
    // (JSON pointer of the object, key) for every key that occurred more than once.
    std::set<std::pair<std::string, std::string>> repeated_keys;

    bool is_repeated(std::string_view object_pointer, std::string_view key) const;
};

// Parses one JSON value with optional surrounding space, tab, carriage return and
// line feed. Fails on a byte order mark, on anything after the value and on every
// syntax error, with the parser's description.
std::expected<SettingsDocument, std::string> parse_settings_document(std::string_view text);

// `pointer` extended by one object key, escaped as JSON pointers ask ("~0", "~1").
std::string pointer_to_key(std::string_view pointer, std::string_view key);
// `pointer` extended by one array index.
std::string pointer_to_index(std::string_view pointer, std::size_t index);

} // namespace fenk::shell
