// The EXIF directory walk and cleaning on any TIFF data.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "privacy/exif_gps.h"
#include "privacy/xmp_names.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string payload(fenk::privacy::exif_signature);
    payload.append(reinterpret_cast<char const*>(data), size);
    std::string const before = payload;
    auto const removed = fenk::privacy::remove_exif_gps(std::span<char>(payload.data(), payload.size()));
    // A failed walk and a block without GPS data leave every byte as it was; a
    // cleaned block keeps its length (the string cannot change it) and its header,
    // and walks cleanly again with no GPS data left.
    if (!removed || !*removed) {
        if (payload != before)
            std::abort();
        return 0;
    }
    if (payload.substr(0, 14) != before.substr(0, 14))
        std::abort();
    auto const again = fenk::privacy::find_exif_gps(payload);
    if (!again || !again->empty())
        std::abort();
    return 0;
}
