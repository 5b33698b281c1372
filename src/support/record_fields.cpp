/*
 * Turns a parsed JSON value into a record checked against a list of field specs, and offers small
 * typed readers for the values inside. There are two ways in: read checks the whole shape first
 * and leaves the values to be fetched by get, while visit decodes as it walks, so a bad value is
 * reported ahead of a missing key. Both use the list of repeated keys that came with the document,
 * matched by path. Failures come back as message strings, passed up through TRY.
 */
#include "support/record_fields.h"

#include <algorithm>

#include <fmt/format.h>

#include "support/json_value.h"
#include "support/result.h"

namespace fenk {

std::expected<RecordFields, std::string> RecordFields::read(
    Json const& value, std::span<FieldSpec const> fields, std::string_view expecting, RecordSource const& source)
{
    RecordFields record;
    // The record keeps a view of the specs and pointers into `value`, not copies, so both must
    // outlive it.
    record.m_fields = fields;
    record.m_values.assign(fields.size(), nullptr);
    record.m_source = source;

    if (value.is_array()) {
        record.m_array_form = true;
        // Checked before the copy loop, which would otherwise write past the end of m_values.
        if (value.size() > fields.size())
            return std::unexpected(fmt::format("invalid length {}, expected {}", value.size(), expecting));
        for (std::size_t index = 0; index < value.size(); ++index)
            record.m_values[index] = &value[index];
        // With five fields of which the last two are optional, three elements pass and two are
        // refused, since the field at index 2 is required.
        for (std::size_t index = value.size(); index < fields.size(); ++index)
            if (fields[index].required)
                return std::unexpected(fmt::format("invalid length {}, expected {}", value.size(), expecting));
        return record;
    }
    if (!value.is_object())
        return std::unexpected(invalid_type(value, expecting));

    // The parsed object holds just the last value of a repeated key, so a repeat can be seen only
    // in this list. It covers the whole document, hence the path test: a repeat in a nested object
    // does not fail the record around it.
    for (auto const& repeated : source.repeated_keys) {
        if (repeated.object_path != source.path)
            continue;
        for (auto const& field : fields)
            if (field.key == repeated.key)
                return std::unexpected(fmt::format("duplicate field `{}`", field.key));
    }
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // A key whose value is JSON null counts as present: get then returns a pointer to that
        // null, not a null pointer.
        auto const found = value.find(std::string(fields[index].key));
        if (found != value.end())
            record.m_values[index] = &*found;
        else if (fields[index].required)
            return std::unexpected(fmt::format("missing field `{}`", fields[index].key));
    }
    return record;
}

namespace {

bool is_repeated(RecordSource const& source, std::string_view key)
{
    for (auto const& repeated : source.repeated_keys)
        if (repeated.key == key && repeated.object_path == source.path)
            return true;
    return false;
}

std::string wrong_length(RecordShape const& shape, std::size_t length, bool too_long)
{
    // The plain wording is the same for both directions; `too_long` matters only for the counted
    // one.
    if (shape.length_words == LengthWords::Plain)
        return fmt::format("invalid length {}, expected {}", length, shape.expecting);
    if (too_long)
        return fmt::format("invalid length {}, expected fewer elements in array", length);
    return fmt::format("invalid length {}, expected {} with {} elements", length, shape.expecting, shape.fields.size());
}

} // namespace

std::expected<void, std::string> RecordFields::visit(
    Json const& value, RecordShape const& shape, RecordSource const& source, FieldReader const& read_field)
{
    auto const& fields = shape.fields;
    if (value.is_array()) {
        // Elements that have a field are decoded before the length is judged. With two fields and
        // three elements, both fields are read, and a bad one fails first; only then is the array
        // refused as too long.
        std::size_t const count = std::min(value.size(), fields.size());
        for (std::size_t index = 0; index < count; ++index)
            TRY(read_field(index, value[index], nested_source(source, index)));
        for (std::size_t index = value.size(); index < fields.size(); ++index)
            if (fields[index].required)
                return std::unexpected(wrong_length(shape, value.size(), false));
        if (value.size() > fields.size())
            return std::unexpected(wrong_length(shape, value.size(), true));
        return {};
    }
    if (!value.is_object())
        return std::unexpected(invalid_type(value, shape.expecting));

    std::vector<bool> seen(fields.size(), false);
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::string const& key = it.key();
        std::size_t index = 0;
        // Ends at fields.size() for a key that the shape does not know.
        while (index < fields.size() && fields[index].key != key)
            ++index;
        bool const known = index < fields.size();
        // Tested before decoding, so a repeated key is reported even when its value is also bad.
        // With RepeatedKeys::Any an unknown key given twice fails too, though given once it is
        // skipped.
        if ((known || shape.repeats == RepeatedKeys::Any) && is_repeated(source, key))
            return std::unexpected(fmt::format("duplicate field `{}`", key));
        if (!known)
            continue;
        TRY(read_field(index, it.value(), nested_source(source, key)));
        seen[index] = true;
    }
    for (std::size_t index = 0; index < fields.size(); ++index)
        if (fields[index].required && !seen[index])
            return std::unexpected(fmt::format("missing field `{}`", fields[index].key));
    return {};
}

// Null also for a key that is not among the fields. The pointer leads into the value given to
// read.
Json const* RecordFields::get(std::string_view key) const
{
    for (std::size_t index = 0; index < m_fields.size(); ++index)
        if (m_fields[index].key == key)
            return m_values[index];
    return nullptr;
}

// The step has to take the form the parser's paths use for the same place: the key in an object,
// the index in an array. Otherwise repeats inside the nested record would not be matched.
RecordSource RecordFields::child(std::string_view key) const
{
    if (!m_array_form)
        return nested_source(m_source, std::string(key));
    for (std::size_t index = 0; index < m_fields.size(); ++index)
        if (m_fields[index].key == key)
            return nested_source(m_source, index);
    return m_source;
}

RecordSource nested_source(RecordSource const& source, std::variant<std::string, std::size_t> step)
{
    RecordSource nested = source;
    // Only the path grows; the repeated keys remain those of the whole document.
    nested.path.push_back(std::move(step));
    return nested;
}

std::expected<std::uint64_t, std::string> read_count(Json const& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // The library parses non-negative integers as unsigned, so a signed one is either negative, as
    // -1 is, or was built in code. An integer above 2^64 - 1 is parsed as floating point and ends
    // as a wrong type below.
    if (value.is_number_integer()) {
        auto const signed_value = value.get<std::int64_t>();
        if (signed_value >= 0)
            return static_cast<std::uint64_t>(signed_value);
        return std::unexpected(invalid_value(value, "u64"));
    }
    return std::unexpected(invalid_type(value, "u64"));
}

std::expected<double, std::string> read_number(Json const& value)
{
    if (value.is_number())
        return value.get<double>();
    return std::unexpected(invalid_type(value, "f64"));
}

std::expected<bool, std::string> read_flag(Json const& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return std::unexpected(invalid_type(value, "a boolean"));
}

std::expected<std::string, std::string> read_text(Json const& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return std::unexpected(invalid_type(value, "a string"));
}

std::expected<std::vector<std::string>, std::string> read_texts(Json const& value)
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    // The first element that is not a string ends the reading with its error, and the texts
    // gathered so far are dropped.
    for (auto const& element : value)
        texts.push_back(TRY(read_text(element)));
    return texts;
}

} // namespace fenk
