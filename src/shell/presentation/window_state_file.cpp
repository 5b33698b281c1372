/*
 * Converts the saved window geometry to and from JSON text and reads or writes that text as a
 * file. Parsing goes from the document to its two parts and down to single fields, and a misfit at
 * any level empties the whole part it belongs to but not the other part. Writing produces the
 * object form, using the same keys the parser looks up.
 */
#include "shell/presentation/window_state_file.h"

#include <cstdint>
#include <limits>

#include "platform/sibling_file.h"
#include "platform/stored_file.h"
#include "support/json_value.h"

namespace fenk::shell {
namespace {

// An integer written without fraction or exponent that fits the field's type.
template <typename Int> std::optional<Int> integer_field(Json const& value)
{
    // Unsigned values must be tested first, because is_number_integer is true for them as well,
    // and one above the signed 64-bit maximum would change its value when read as int64_t.
    if (value.is_number_unsigned()) {
        auto const number = value.get<std::uint64_t>();
        // For example, 3000000000 fits a 32-bit unsigned width but exceeds 2147483647, so as an x
        // coordinate it is refused rather than wrapped.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(number);
    }
    if (value.is_number_integer()) {
        auto const number = value.get<std::int64_t>();
        // Negative numbers arrive here: -8 is accepted for a signed coordinate, while for an
        // unsigned width it lies below the minimum of 0.
        if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min())
            || number > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(number);
    }
    return std::nullopt;
}

// The values of a record's fields in their declared order, from an object (unknown
// keys ignored, a repeated key counting with its last value) or from an array of the
// values. Fields past `required` may be missing. Null when the shape does not fit.
std::optional<std::vector<Json const*>> record_fields(
    Json const& value, std::vector<char const*> const& names, std::size_t required)
{
    // The entries point into `value`, so they are valid only as long as it lives. On success those
    // below `required` are never null, which lets callers dereference them unchecked; later ones
    // must be tested.
    std::vector<Json const*> fields(names.size(), nullptr);
    if (value.is_object()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto const it = value.find(names[i]);
            if (it != value.end())
                fields[i] = &*it;
            else if (i < required)
                return std::nullopt;
        }
        return fields;
    }
    if (value.is_array()) {
        // An array longer than the list of names is refused, whereas unknown object keys are
        // ignored. For the full part, [[10,20,1280,800]] is accepted with its flag missing, but a
        // third element would reject it.
        if (value.size() < required || value.size() > names.size())
            return std::nullopt;
        for (std::size_t i = 0; i < value.size(); ++i)
            fields[i] = &value[i];
        return fields;
    }
    return std::nullopt;
}

std::optional<Rect> rect_from(Json const& value)
{
    auto const fields = record_fields(value, { "x", "y", "w", "h" }, 4);
    if (!fields)
        return std::nullopt;
    auto const x = integer_field<std::int32_t>(*(*fields)[0]);
    auto const y = integer_field<std::int32_t>(*(*fields)[1]);
    auto const w = integer_field<std::uint32_t>(*(*fields)[2]);
    auto const h = integer_field<std::uint32_t>(*(*fields)[3]);
    if (!x || !y || !w || !h)
        return std::nullopt;
    return Rect { *x, *y, *w, *h };
}

// Only the rectangle is required, so a record without the flag counts as not maximized.
std::optional<SavedFull> full_from(Json const& value)
{
    auto const fields = record_fields(value, { "rect", "maximized" }, 1);
    if (!fields)
        return std::nullopt;
    auto const rect = rect_from(*(*fields)[0]);
    if (!rect)
        return std::nullopt;
    bool maximized = false;
    if (auto const* flag = (*fields)[1]) {
        // A flag that is present but not a boolean, including null, rejects the whole record
        // instead of falling back to false.
        if (!flag->is_boolean())
            return std::nullopt;
        maximized = flag->get<bool>();
    }
    return SavedFull { *rect, maximized };
}

std::optional<SavedCompactPos> compact_from(Json const& value)
{
    auto const fields = record_fields(value, { "monitor", "dx", "dy" }, 3);
    // The null test on `fields` has to come first, since the string test dereferences it.
    if (!fields || !(*fields)[0]->is_string())
        return std::nullopt;
    auto const dx = integer_field<std::int32_t>(*(*fields)[1]);
    auto const dy = integer_field<std::int32_t>(*(*fields)[2]);
    if (!dx || !dy)
        return std::nullopt;
    return SavedCompactPos { (*fields)[0]->get<std::string>(), *dx, *dy };
}

} // namespace

WindowStateParts parse_window_state(std::string_view text)
{
    // The reader skips a byte order mark; this file's format does not allow one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return {};
    auto const parsed = parse_json(text);
    if (!parsed || !parsed->is_object())
        return {};
    WindowStateParts parts;
    // A missing key and a value that does not convert end the same way, with the part left empty.
    if (auto const it = parsed->find("full"); it != parsed->end())
        parts.full = full_from(*it);
    if (auto const it = parsed->find("compact"); it != parsed->end())
        parts.compact = compact_from(*it);
    return parts;
}

std::string window_state_text(WindowStateParts const& parts)
{
    Json document = Json::object();
    if (parts.full) {
        // These are the keys rect_from asks for, so renaming one here alone would make saved
        // geometry unreadable at the next start.
        auto const& r = parts.full->rect;
        document["full"] = Json { { "rect", { { "x", r.x }, { "y", r.y }, { "w", r.w }, { "h", r.h } } },
            { "maximized", parts.full->maximized } };
    }
    if (parts.compact)
        document["compact"]
            = Json { { "monitor", parts.compact->monitor }, { "dx", parts.compact->dx }, { "dy", parts.compact->dy } };
    return json_pretty(document);
}

WindowStateParts read_window_state_file(std::filesystem::path const& path)
{
    auto const text = platform::read_stored_file(path, window_state_read_limit);
    if (!text)
        return {};
    return parse_window_state(*text);
}

Result<void> write_window_state_file(std::filesystem::path const& path, WindowStateParts const& parts)
{
    auto sibling = path;
    // The suffix is appended to the full name, giving window-state.json.tmp in the same folder, so
    // the final rename stays within one directory.
    sibling += ".tmp";
    return platform::write_through_sibling(path, sibling, window_state_text(parts));
}

} // namespace fenk::shell
