#pragma once

// Decoding of command arguments from JSON values. Messages follow the JSON reader's
// usual wording ("invalid type: {}, expected {}") so that a refusal names what was
// wrong. A module that owns a record or word type specialises JsonDecoder for it.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"

namespace fenk {

template <typename T> struct JsonDecoder; // specialise with: static std::expected<T, std::string> decode(Json const&)

// invalid_type and invalid_value are the JSON helpers' (support/json.h).

template <> struct JsonDecoder<std::string> {
    static std::expected<std::string, std::string> decode(Json const& value);
};

template <> struct JsonDecoder<bool> {
    static std::expected<bool, std::string> decode(Json const& value);
};

template <> struct JsonDecoder<std::uint64_t> {
    static std::expected<std::uint64_t, std::string> decode(Json const& value);
};

template <> struct JsonDecoder<double> {
    static std::expected<double, std::string> decode(Json const& value);
};

template <> struct JsonDecoder<std::vector<std::string>> {
    static std::expected<std::vector<std::string>, std::string> decode(Json const& value);
};

// A word of an enumeration: a JSON string that must be one of `words`.
template <typename Enum>
std::expected<Enum, std::string> decode_word(
    Json const& value, std::initializer_list<std::pair<std::string_view, Enum>> words);

std::string unknown_variant(std::string_view got, std::vector<std::string_view> const& expected);
std::expected<std::string, std::string> decode_word_text(Json const& value);

template <typename Enum>
std::expected<Enum, std::string> decode_word(
    Json const& value, std::initializer_list<std::pair<std::string_view, Enum>> words)
{
    auto const text = decode_word_text(value);
    if (!text)
        return std::unexpected(text.error());
    std::vector<std::string_view> names;
    for (auto const& [word, member] : words) {
        if (word == *text)
            return member;
        names.push_back(word);
    }
    return std::unexpected(unknown_variant(*text, names));
}

} // namespace fenk
