#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/result.h"

// Privacy Guard: GPS location removed from JPEG photos as they are copied.
//
// The copy engine, for every file of a copy with Privacy Guard on:
//   - a name for which `is_jpeg_name` is false is copied unchanged; its GPS outcome
//     is "unsupported";
//   - otherwise it reads the whole photo (at most 256 MiB) and calls
//     `strip_gps_from_jpeg`. `Removed` and `NoGpsFound` carry the bytes to write in
//     the photo's place (GPS outcome "removed" or "no_gps_found"). `Refused` and an
//     error mean that nothing is written for the photo: the refusal's reason, or
//     "its location data cannot be checked" when it has none, or the error's
//     message, becomes the cause in the engine's Privacy Guard error.
namespace fenk::privacy {

// At least one GPS item was removed: the rebuilt photo.
struct Removed {
    std::string bytes;
};

// Nothing to remove: a byte-for-byte copy of the photo.
struct NoGpsFound {
    std::string bytes;
};

// The photo holds location data, or metadata that may hold it, that Fenk cannot
// remove or cannot check: nothing may be written for it.
struct Refused {
    std::optional<std::string> reason;
};

using GpsRemoval = std::variant<Removed, NoGpsFound, Refused>;

// Whether a file name (or a relative path: only its end matters) marks a JPEG
// photo: it ends in ".jpg", ".jpeg", ".jpe" or ".jfif" in any letter case.
bool is_jpeg_name(std::string_view name);

// Removes GPS location from the EXIF block and the XMP packet of a JPEG photo held in
// memory. Works on bytes only and never changes its input; keeps nothing between
// calls, so any number may run at once.
//
// The EXIF block keeps its size and every offset (the GPS directory is unlinked and
// zeroed); the XMP packet is rewritten without its GPS properties in a segment of
// its new length. Everything from the first scan of the picture on is copied as it
// is, but walked to find metadata between the scans or data after the picture.
//
// Fails, with a sentence such as "not a JPEG image" or "EXIF directories loop back
// on themselves", when the photo's structure does not allow a safe walk.
Result<GpsRemoval> strip_gps_from_jpeg(std::string_view photo);

} // namespace fenk::privacy
