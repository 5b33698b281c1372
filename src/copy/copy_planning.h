#pragma once

// Copy planning: the sources expanded, depth first in listing order, into the plan
// of files to copy. Only regular files are planned (links, pipes, sockets and devices
// are left out unseen); system files by name (.DS_Store, "._" files, __MACOSX
// folders) are left out and counted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/outcome_batch.h"
#include "copy/plan_item.h"
#include "support/result.h"

namespace fenk::copy {

enum class Verification : std::uint8_t { Off, On };

struct ExpandedSources {
    Plan plan;
    std::uint64_t total_bytes { 0 };
    std::uint64_t skipped_system_files { 0 };
    // A left-out folder could not be counted to its end.
    bool skipped_incomplete { false };
};

// Expands the sources in request order. A source that cannot be read, or a walk that
// fails, raises transfer-error straight through the batch (no failed entry: nothing
// was planned for it) and gives the planning failure ("{name}: ..." with its cause's
// kind; a source that is not there is "{name}: source not found").
Result<ExpandedSources> expand_sources(
    std::vector<std::string> const& sources, Verification verification, OutcomeBatch& batch);

// Marks the files that are copied as they are (PlanItem::plain): all of them, unless
// the copy is verified or capped; with Privacy Guard, all but JPEG photos.
void mark_plain_files(Plan& plan, bool verified, bool privacy_guard, bool speed_capped);

// Whether a name is left out as a system file: ".DS_Store" (ASCII case ignored),
// anything beginning with "._", and a folder named "__MACOSX" (ASCII case ignored).
// A name that is not UTF-8 is never left out.
bool is_system_name(std::string_view name, bool is_folder);

// The first item whose output path repeats an earlier one, letters compared without
// regard to ASCII case (Verified Delivery needs each file to have its own name).
std::optional<std::size_t> find_duplicate_output(Plan const& plan);

// The last component of a path as given ("a/b/" gives "b"), empty for a root.
std::filesystem::path last_component(std::filesystem::path const& path);

} // namespace fenk::copy
