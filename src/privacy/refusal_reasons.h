#pragma once

#include <optional>
#include <string_view>

namespace fenk::privacy {

// Why a photo is refused: it holds location data, or metadata that may hold it, that
// Fenk cannot remove or cannot even look at. These texts reach the user inside the
// copy engine's Privacy Guard error.
inline constexpr std::string_view reason_extended_xmp = "it uses Extended XMP, which Fenk cannot check for location";
inline constexpr std::string_view reason_unremovable_location
    = "it stores a location in a format Fenk cannot safely remove";
inline constexpr std::string_view reason_data_after_picture
    = "it has extra data after the picture (such as a motion-photo video), which Fenk cannot check for location";
inline constexpr std::string_view reason_metadata_between_scans
    = "it has metadata between parts of the picture, which Fenk cannot check for location";

// The refusal reason of one photo. The first reason found (in file order) is the
// one reported; later ones never replace it. Finding a reason does not stop the
// walk: a structural error further on still fails the photo.
class ReasonSlot {
public:
    void set(std::string_view reason)
    {
        if (!m_reason)
            m_reason = reason;
    }
    std::optional<std::string_view> reason() const { return m_reason; }
    bool empty() const { return !m_reason.has_value(); }

private:
    std::optional<std::string_view> m_reason;
};

} // namespace fenk::privacy
