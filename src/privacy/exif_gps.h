#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace fenk::privacy {

// A byte range [begin, end) of the TIFF data inside an EXIF payload.
struct ExifRange {
    std::uint64_t begin;
    std::uint64_t end;
};

// A GPS Info pointer entry to delete: the offset of its directory and its index there.
struct GpsPointer {
    std::uint32_t directory;
    std::uint32_t index;
};

// The GPS data of one EXIF block, found by `find_exif_gps`: the pointer entries to
// delete, in the order in which deleting them keeps the rest valid, and the bytes of
// the GPS directories and their values. Empty when the block has no GPS data.
struct ExifGpsPlan {
    std::vector<GpsPointer> pointers;
    std::vector<ExifRange> gps_ranges;

    bool empty() const { return pointers.empty(); }
};

// Walks every directory reachable from the first one in an EXIF payload (the
// "Exif\0\0" signature, then the TIFF data) without changing it, and answers the GPS
// data to remove. Fails on any structural fault in what it walks, whether or not
// the block holds GPS data, and when GPS data, or a directory that loses its GPS
// pointer, shares bytes with other metadata.
Result<ExifGpsPlan> find_exif_gps(std::string_view payload);

// Removes what `find_exif_gps` found in the same payload (or a byte-for-byte copy of
// it): each GPS Info pointer entry is deleted from its directory, whose later
// entries and next-directory offset move up and whose freed last 12 bytes become
// zero, and the GPS directories and their values are overwritten with zero bytes.
// The payload keeps its length and every other byte its place, so no offset in the
// block, the thumbnail's included, changes.
void erase_exif_gps(std::span<char> payload, ExifGpsPlan const& plan);

// Both steps on one payload, in place: answers whether GPS data was removed. The
// payload is untouched when nothing was found or the walk failed.
Result<bool> remove_exif_gps(std::span<char> payload);

} // namespace fenk::privacy
