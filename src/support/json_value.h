#pragma once

// The full JSON library, for the files that build, read or hold JSON values.

#include <nlohmann/json.hpp>

#include "support/json.h"

namespace fenk {

struct ParsedJson {
    Json value;
    std::vector<RepeatedKey> repeated_keys;
};

// Like parse_json_strict for a byte order mark, but a key given twice keeps its last
// value and is reported, so that a reader can refuse a repeat only where its format
// forbids one.
std::expected<ParsedJson, std::string> parse_json_noting_repeats(std::string_view text);

} // namespace fenk
