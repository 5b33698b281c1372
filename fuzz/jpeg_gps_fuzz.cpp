// The whole photo walk: any bytes, no crash, no hang, no sanitizer report, and
// answers that keep their promises: a cleaned photo has nothing left to remove.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "privacy/jpeg_gps.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const photo(reinterpret_cast<char const*>(data), size);
    auto const result = fenk::privacy::strip_gps_from_jpeg(photo);
    if (!result)
        return 0;
    if (auto const* same = std::get_if<fenk::privacy::NoGpsFound>(&*result)) {
        if (same->bytes != photo)
            std::abort();
    } else if (auto const* cleaned = std::get_if<fenk::privacy::Removed>(&*result)) {
        // The EXIF block keeps its size and a cleaned XMP packet never grows, so a
        // cleaned photo is never larger; it starts and ends as the input does.
        if (cleaned->bytes.size() > photo.size() || cleaned->bytes.substr(0, 2) != photo.substr(0, 2))
            std::abort();
        if (photo.size() >= 2 && cleaned->bytes.substr(cleaned->bytes.size() - 2) != photo.substr(photo.size() - 2))
            std::abort();
        // Cleaning again finds nothing left to remove.
        auto const again = fenk::privacy::strip_gps_from_jpeg(cleaned->bytes);
        if (!again || !std::holds_alternative<fenk::privacy::NoGpsFound>(*again))
            std::abort();
    }
    return 0;
}
