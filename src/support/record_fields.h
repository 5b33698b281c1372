#pragma once

// The one strict reader of the program's records (settings, history entries, failed
// records, receipts, saved workflows): a record is an object (or an array of its
// values in key order) whose known keys each appear at most once, whose required
// keys are present, and whose counts are plain non-negative JSON integers (5.0, 1e2
// and -1 are refused). Keys a record does not know are skipped. The messages follow
// the JSON reader's usual wording ("missing field `id`", "duplicate field `id`",
// "invalid type: floating point `5.0`, expected u64"). A document is parsed with
// parse_json_noting_repeats, whose repeated keys the reader refuses where they
// belong to a record.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json.h"

namespace fenk {

struct FieldSpec {
    std::string_view key;
    bool required { true };
};

// Where a record sits in the document it was read from, and the keys the reader met
// twice anywhere in that document (parse_json_noting_repeats).
struct RecordSource {
    JsonPath path;
    std::span<RepeatedKey const> repeated_keys;
};

// How a record is read field by field in the order of its document (visit): which
// repeated keys fail it, and how a wrong length of its array form is worded.
enum class RepeatedKeys { Known, Any };
enum class LengthWords {
    Plain, // "invalid length 3, expected {expecting}"
    Counted, // "..., expected {expecting} with 14 elements", "..., expected fewer elements in array"
};
struct RecordShape {
    std::span<FieldSpec const> fields;
    std::string_view expecting; // "struct AppSettings"
    RepeatedKeys repeats { RepeatedKeys::Known };
    LengthWords length_words { LengthWords::Plain };
};

// Decodes one present field (by its index in the shape) from its value; `source` is
// where the value sits.
using FieldReader
    = std::function<std::expected<void, std::string>(std::size_t field, Json const& value, RecordSource const& source)>;

class RecordFields {
public:
    // Reads `value` as a record of `fields` named `expecting` in messages ("struct
    // HistoryEntry"). In the array form the values stand in key order; a missing
    // trailing optional value is absent, and more values than keys are refused.
    static std::expected<RecordFields, std::string> read(
        Json const& value, std::span<FieldSpec const> fields, std::string_view expecting, RecordSource const& source);

    // Reads `value` as a record of `shape` in the order of its document, as a
    // streaming reader would: each member or element in turn (a repeat, or the
    // field's own decoding, failing first), then a required key missing (the first in
    // key order) or an array of the wrong length.
    static std::expected<void, std::string> visit(
        Json const& value, RecordShape const& shape, RecordSource const& source, FieldReader const& read_field);

    // The value of a known key; null when the key is absent.
    Json const* get(std::string_view key) const;
    // Where the value of `key` sits, for reading a record nested in it.
    RecordSource child(std::string_view key) const;

private:
    std::span<FieldSpec const> m_fields;
    std::vector<Json const*> m_values; // by field, null when absent
    RecordSource m_source;
    bool m_array_form { false };
};

// The value of a plain JSON integer from 0 to 2^64 - 1.
std::expected<std::uint64_t, std::string> read_count(Json const& value);
// Any JSON number.
std::expected<double, std::string> read_number(Json const& value);
std::expected<bool, std::string> read_flag(Json const& value);
std::expected<std::string, std::string> read_text(Json const& value);
std::expected<std::vector<std::string>, std::string> read_texts(Json const& value);

// `source` with `step` added to its path.
RecordSource nested_source(RecordSource const& source, std::variant<std::string, std::size_t> step);

} // namespace fenk
