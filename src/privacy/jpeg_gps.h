#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.h"

// Privacy Guard: GPS location removed from JPEG photos as they are copied.
//
// The copy engine, for every file of a copy with Privacy Guard on:
//   - a name for which `is_jpeg_name` is false is copied unchanged; its GPS outcome
//     is "unsupported";
//   - otherwise it reads the whole photo (at most 256 MiB) and calls
//     `plan_gps_removal`, the same cleaning as `strip_gps_from_jpeg` without a copy
//     of the photo: `CleanedPhoto` gives the bytes to write in the photo's place as
//     pieces, `NothingToRemove` says the photo itself is written (GPS outcome
//     "removed" or "no_gps_found"). `Refused` and an error mean that nothing is
//     written for the photo: the refusal's reason, or "its location data cannot be
//     checked" when it has none, or the error's message, becomes the cause in the
//     engine's Privacy Guard error.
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

// A photo with its GPS items removed, as stretches of the original photo and of new
// bytes, in order: joined, they are what `strip_gps_from_jpeg` gives back. Only the
// changed segments are new bytes; the picture data stays where it was read.
struct CleanedPhoto {
    struct Piece {
        bool replaced { false }; // from `replacement`, else from the original photo
        std::size_t offset { 0 };
        std::size_t length { 0 };
    };
    std::vector<Piece> pieces;
    std::string replacement;

    // One piece's bytes; `photo` is the photo the pieces were made from.
    std::string_view bytes_of(Piece const& piece, std::string_view photo) const
    {
        return (piece.replaced ? std::string_view(replacement) : photo).substr(piece.offset, piece.length);
    }
};

// Nothing to remove: the photo is copied as it is.
struct NothingToRemove { };

using GpsRemovalPlan = std::variant<CleanedPhoto, NothingToRemove, Refused>;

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

// The same walk and the same answers as `strip_gps_from_jpeg`, for a caller that
// keeps the photo while it writes the result: removed items come back as pieces, no
// GPS data as `NothingToRemove`.
Result<GpsRemovalPlan> plan_gps_removal(std::string_view photo);

} // namespace fenk::privacy
