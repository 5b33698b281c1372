#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/path_bytes.h"

namespace fenk::copy {

// One planned file. Its position in the plan is its file index in every event.
struct PlanItem {
    // The canonical source path's bytes: a path object costs an allocation for each
    // of its parts, and planning makes an item for every file before the copy starts.
    std::string source_bytes;
    // The copy's path below the destination, parts joined with "/"; the name's bytes
    // as they were read, so that a name that is not UTF-8 is written as it is.
    std::string relative_output_path;
    std::uint64_t size { 0 }; // at planning
    // Copied as it is, by the fastest way the system has: no speed cap, no Privacy
    // Guard cleaning and no Verified Delivery apply to it. Decided once, at planning.
    bool plain { false };

    std::filesystem::path source() const { return path_from_bytes(source_bytes); }
};

using Plan = std::vector<PlanItem>;

// The relative output path as text for events and messages (U+FFFD for each
// ill-formed sequence).
std::string output_text(PlanItem const& item);

// The folder part of a relative output path ("" for a file at the top): the plan's
// names hold no separator, so it is all before the last one.
inline std::string_view output_folder_text(std::string_view relative)
{
    auto const slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

} // namespace fenk::copy
