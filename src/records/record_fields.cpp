/*
 * Checks a JSON object or array against a list of fields and keeps a pointer to each value found,
 * which the typed readers then convert or refuse with a message. A record also carries its place
 * in the document, because repeated keys are matched by that place, and a nested record's place is
 * its parent's plus one step. The JSON value, the field list and the list of repeated keys are all
 * borrowed, so they must outlive the record.
 */
#include "records/record_fields.h"

#include <fmt/format.h>

#include "ipc/json_decode.h"
#include "support/result.h"
#include "support/json_value.h"

namespace fenk::records {

std::expected<RecordFields, std::string> RecordFields::read(
    Json const& value, std::span<FieldSpec const> fields, std::string_view expecting, RecordSource const& source)
{
    RecordFields record;
    record.m_fields = fields;
    record.m_values.assign(fields.size(), nullptr);
    record.m_source = source;

    // Array values are matched to fields by position, so repeated keys play no part at this level.
    // With three fields, the last one optional, an array of two passes and leaves the third slot
    // null, while an array of four is refused.
    if (value.is_array()) {
        record.m_array_form = true;
        if (value.size() > fields.size())
            return std::unexpected(fmt::format("invalid length {}, expected {}", value.size(), expecting));
        for (std::size_t index = 0; index < value.size(); ++index)
            record.m_values[index] = &value[index];
        for (std::size_t index = value.size(); index < fields.size(); ++index)
            if (fields[index].required)
                return std::unexpected(fmt::format("invalid length {}, expected {}", value.size(), expecting));
        return record;
    }
    if (!value.is_object())
        return std::unexpected(invalid_type(value, expecting));

    // Only a repeat at this record's own place counts, and only of a key it knows; a repeat inside
    // a nested object is left to the read of that object.
    for (auto const& repeated : source.repeated_keys) {
        if (repeated.object_path != source.path)
            continue;
        for (auto const& field : fields)
            if (field.key == repeated.key)
                return std::unexpected(fmt::format("duplicate field `{}`", field.key));
    }
    // A key whose value is JSON null still counts as present and gets a non-null pointer; the
    // typed readers then refuse its type.
    for (std::size_t index = 0; index < fields.size(); ++index) {
        auto const found = value.find(std::string(fields[index].key));
        if (found != value.end())
            record.m_values[index] = &*found;
        else if (fields[index].required)
            return std::unexpected(fmt::format("missing field `{}`", fields[index].key));
    }
    return record;
}

Json const* RecordFields::get(std::string_view key) const
{
    for (std::size_t index = 0; index < m_fields.size(); ++index)
        if (m_fields[index].key == key)
            return m_values[index];
    return nullptr;
}

RecordSource RecordFields::child(std::string_view key) const
{
    if (!m_array_form)
        return nested_source(m_source, std::string(key));
    // The step must be the position here, since the document has no key at this place: the third
    // field gives step 2.
    for (std::size_t index = 0; index < m_fields.size(); ++index)
        if (m_fields[index].key == key)
            return nested_source(m_source, index);
    return m_source;
}

RecordSource nested_source(RecordSource const& source, std::variant<std::string, std::size_t> step)
{
    RecordSource nested = source;
    nested.path.push_back(std::move(step));
    return nested;
}

std::expected<std::uint64_t, std::string> read_count(Json const& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A non-negative integer can also be held in signed form, and a signed 5 is returned as 5. -1
    // is an invalid value, while 5.0 fails both integer tests and is an invalid type.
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
    for (auto const& element : value)
        texts.push_back(TRY(read_text(element)));
    return texts;
}

} // namespace fenk::records
