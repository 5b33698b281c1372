/*
 * Turns JSON values into C++ ones by strict type, without converting between kinds: the text "1"
 * is no number and 1 is no boolean. A mismatch comes back as an error sentence, which CommandCall
 * wraps with the key and command name.
 */
#include "ipc/json_decode.h"

#include <fmt/format.h>

#include "support/json_value.h"

namespace fenk {

std::expected<std::string, std::string> JsonDecoder<std::string>::decode(Json const& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<bool, std::string> JsonDecoder<bool>::decode(Json const& value)
{
    if (!value.is_boolean())
        return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::uint64_t, std::string> JsonDecoder<std::uint64_t>::decode(Json const& value)
{
    // The unsigned test must come first, since the next one is left to mean a negative number: 7
    // is returned, -7 is an invalid value, 7.5 an invalid type.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer())
        return std::unexpected(invalid_value(value, "u64")); // negative
    return std::unexpected(invalid_type(value, "u64"));
}

std::expected<double, std::string> JsonDecoder<double>::decode(Json const& value)
{
    // Integers pass as well, so 3 gives 3.0.
    if (!value.is_number())
        return std::unexpected(invalid_type(value, "f64"));
    return value.get<double>();
}

std::expected<std::vector<std::string>, std::string> JsonDecoder<std::vector<std::string>>::decode(Json const& value)
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> items;
    items.reserve(value.size());
    // One element of another type refuses the whole list; an empty array gives an empty list.
    for (auto const& element : value) {
        if (!element.is_string())
            return std::unexpected(invalid_type(element, "a string"));
        items.push_back(element.get<std::string>());
    }
    return items;
}

// Checks the type only; an unknown word still passes here.
std::expected<std::string, std::string> decode_word_text(Json const& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type(value, "a word"));
    return value.get<std::string>();
}

std::string unknown_variant(std::string_view got, std::vector<std::string_view> const& expected)
{
    std::string list;
    // Two names read "`a` or `b`"; any other count reads "one of `a`, `b`, `c`".
    if (expected.size() == 2) {
        list = fmt::format("`{}` or `{}`", expected[0], expected[1]);
    } else {
        list = "one of ";
        for (std::size_t i = 0; i < expected.size(); ++i)
            list += fmt::format("{}`{}`", i == 0 ? "" : ", ", expected[i]);
    }
    return fmt::format("unknown variant `{}`, expected {}", got, list);
}

} // namespace fenk
