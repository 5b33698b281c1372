/*
 * Turns the F's saved place into JSON text and back, and works out where the window must go to
 * show the F there again. Reading is all or nothing: text passes through parse_f_position, which
 * gives a complete, checked record or none. Restoring then takes one of two paths, by offsets
 * within a uniquely named monitor or by desktop position. Both paths subtract the outline's offset
 * inside the window to get a window position, and both finish in clamp_f_into_work_area. The saved
 * coordinates belong to the outline's corner, so that subtraction must use geometry measured at
 * the scale of the target monitor.
 */
#include "quickroute/f_saved_position.h"

#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "platform/sibling_file.h"
#include "platform/stored_file.h"
#include "shell/app_data.h"
#include "support/json.h"

namespace fenk::quickroute {
namespace {

// Far larger than any record; a bigger file is not one of ours.
constexpr std::uint64_t largest_file = 64 * 1024;

// The order matters beyond lookup: from_values picks values by these indexes, and the array form
// of the file relies on the same positions.
constexpr std::array<char const*, 7> keys { "version", "monitor", "dx", "dy", "x", "y", "scale" };

// Converts without wrapping or rounding: a value outside Int's range gives none, as does a number
// with a fraction part such as 2.0. For a uint8_t, 300 fails the first limit and -1 fails the
// second.
template <typename Int> std::optional<Int> integer(Json const& value)
{
    if (value.is_number_unsigned()) {
        auto const n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(n);
    }
    if (value.is_number_integer()) {
        auto const n = value.get<std::int64_t>();
        if (n < std::int64_t(std::numeric_limits<Int>::min()) || n > std::int64_t(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return static_cast<Int>(n);
    }
    return std::nullopt;
}

// The seven values in the order of `keys`.
std::optional<SavedFPosition> from_values(std::array<Json const*, 7> const& values)
{
    auto const version = integer<std::uint8_t>(*values[0]);
    auto const dx = integer<std::int32_t>(*values[2]);
    auto const dy = integer<std::int32_t>(*values[3]);
    auto const x = integer<std::int32_t>(*values[4]);
    auto const y = integer<std::int32_t>(*values[5]);
    // The scale may be written as an integer or a fraction, so it only has to be a number; the
    // other numeric fields must be integers.
    if (!version || !values[1]->is_string() || !dx || !dy || !x || !y || !values[6]->is_number())
        return std::nullopt;
    return SavedFPosition { *version, values[1]->get<std::string>(), *dx, *dy, *x, *y, values[6]->get<double>() };
}

// The scale later divides in restore_on_named, so zero and non-finite values are turned away here
// together with other versions.
bool is_usable(SavedFPosition const& position)
{
    return position.version == f_position_version && std::isfinite(position.scale) && position.scale > 0;
}

// The place the saved offsets aim at on a monitor that bears the saved name.
std::optional<ClampResult> restore_on_named(SavedFPosition const& saved, MonitorArea const& named,
    std::span<MonitorArea const> monitors, MeasureAtScale const& measure)
{
    // Offsets are physical pixels, so they grow with the monitor's scale. Saved at scale 1 and
    // restored at 1.5, a dx of 110 becomes 165; with the work area starting at 1920 the outline's
    // corner aims at 2085.
    double const ratio = usable_scale(named.scale) / usable_scale(saved.scale);
    auto const geometry = measure(named.scale);
    platform::PhysicalPosition const target { add_sat(named.work_area.left, saturate_i32(std::round(saved.dx * ratio))),
        add_sat(named.work_area.top, saturate_i32(std::round(saved.dy * ratio))) };
    // From the outline's corner back to the window's: with body.left 45, a target of 2085 puts the
    // window at 2040.
    platform::PhysicalPosition const anchor { sub_sat(target.x, geometry.body.left),
        sub_sat(target.y, geometry.body.top) };
    auto const outline = offset_rect(geometry.body, anchor);
    auto const& work = named.work_area;
    // The subtraction is done in 64 bits because the distance between two 32-bit edges can exceed
    // 32 bits. A result of zero or less means that the outline and the work area do not overlap on
    // that axis.
    std::int64_t const width = std::int64_t(std::min(outline.right, work.right)) - std::max(outline.left, work.left);
    std::int64_t const height = std::int64_t(std::min(outline.bottom, work.bottom)) - std::max(outline.top, work.top);
    // Offsets that no longer land on the monitor (its work area shrank) give way to
    // the monitor that holds the outline best.
    MonitorArea const* monitor = width > 0 && height > 0 ? &named : best_monitor_for_rect(outline, monitors);
    if (!monitor)
        return std::nullopt;
    return clamp_f_into_work_area(anchor, geometry, *monitor);
}

// Measures twice, since the monitor is unknown until the outline has been placed. The first pass
// uses the saved scale to find a monitor, the second that monitor's own scale. The outline's
// corner stays at the saved point while the window's corner shifts: for x 2030, a body.left of 20
// gives 2010 and one of 30 gives 2000.
std::optional<ClampResult> restore_on_desktop(
    SavedFPosition const& saved, std::span<MonitorArea const> monitors, MeasureAtScale const& measure)
{
    auto const place = [&](FGeometry const& geometry) {
        platform::PhysicalPosition const anchor { sub_sat(saved.x, geometry.body.left),
            sub_sat(saved.y, geometry.body.top) };
        return std::pair { anchor, best_monitor_for_rect(offset_rect(geometry.body, anchor), monitors) };
    };
    auto const [first_anchor, first] = place(measure(usable_scale(saved.scale)));
    if (!first)
        return std::nullopt;
    auto const geometry = measure(first->scale);
    auto const [anchor, monitor] = place(geometry);
    if (!monitor)
        return std::nullopt;
    return clamp_f_into_work_area(anchor, geometry, *monitor);
}

} // namespace

std::string f_position_text(SavedFPosition const& position)
{
    Json record = Json::object();
    record["version"] = position.version;
    record["monitor"] = position.monitor;
    record["dx"] = position.dx;
    record["dy"] = position.dy;
    record["x"] = position.x;
    record["y"] = position.y;
    // Passed through usable_scale because parse_f_position refuses a record whose scale is not
    // finite and above zero.
    record["scale"] = usable_scale(position.scale);
    return json_pretty(record);
}

std::optional<SavedFPosition> parse_f_position(std::string_view text)
{
    auto const parsed = parse_json_strict(text);
    if (!parsed)
        return std::nullopt;
    // These pointers refer into `parsed`, which must outlive them; from_values copies what it
    // needs into the record.
    std::array<Json const*, 7> values {};
    if (parsed->is_object()) {
        // One absent key rejects the record, while further keys are not looked at here. The array
        // form below has no names to go by, so its length must match exactly.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto const it = parsed->find(keys[i]);
            if (it == parsed->end())
                return std::nullopt;
            values[i] = &*it;
        }
    } else if (parsed->is_array() && parsed->size() == keys.size()) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            values[i] = &(*parsed)[i];
    } else {
        return std::nullopt;
    }
    auto position = from_values(values);
    if (!position || !is_usable(*position))
        return std::nullopt;
    return position;
}

std::expected<std::filesystem::path, std::string> f_position_path(App const& app)
{
    return shell::app_data_file(app, "f-position.json");
}

// The one place the file is read, as a stored file: a link is not followed, a FIFO
// does not block and an oversized file is not taken in.
std::optional<SavedFPosition> read_f_position(std::filesystem::path const& path)
{
    auto const text = platform::read_stored_file(path, largest_file);
    if (!text)
        return std::nullopt;
    return parse_f_position(*text);
}

std::expected<void, std::string> write_f_position(std::filesystem::path const& path, SavedFPosition const& position)
{
    auto sibling = path;
    // Appends to the whole file name and keeps the existing extension, so the sibling lies in the
    // same directory.
    sibling += ".tmp";
    if (auto written = platform::write_through_sibling(path, sibling, f_position_text(position)); !written)
        return std::unexpected(written.error().message());
    return {};
}

std::optional<ClampResult> restore_f_position(
    SavedFPosition const& saved, std::span<MonitorArea const> monitors, MeasureAtScale const& measure)
{
    if (!saved.monitor.empty()) {
        MonitorArea const* named = nullptr;
        int bearing = 0;
        // The loop runs on after the first match in order to count the others: two monitors of the
        // same name give 2, and the name can no longer tell them apart.
        for (auto const& monitor : monitors) {
            if (monitor.name == saved.monitor) {
                named = named ? named : &monitor;
                ++bearing;
            }
        }
        // The named path's answer is final; when it is none, the desktop position is not tried.
        if (named && bearing == 1)
            return restore_on_named(saved, *named, monitors, measure);
    }
    return restore_on_desktop(saved, monitors, measure);
}

} // namespace fenk::quickroute
