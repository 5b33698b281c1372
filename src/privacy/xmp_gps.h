#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "privacy/refusal_reasons.h"
#include "privacy/xml_reader.h"
#include "support/result.h"

namespace fenk::privacy {

enum class NameRole : std::uint8_t { Element, Attribute };

// Whether a name that stays in a packet looks like a location Fenk cannot remove: its
// local name holds "gps", "latitude" or "longitude" in any case, and it is not in
// one of the two EXIF namespaces (whose GPS properties are removed instead).
//
// A prefix without declaration counts, whatever the prefix: readers such as
// exiftool fall back on the prefix and show exif:GPSLatitude as the EXIF latitude
// even when "exif" is never declared. So does an unprefixed element outside any
// namespace, which such readers list by its bare name. An unprefixed attribute
// is in no namespace and does not count: RDF gives it no meaning and readers skip
// it.
bool is_unremovable_location_name(ResolvedName const& name, NameRole role);

// Removes the GPS properties of the EXIF schemas (names beginning "GPS" in the XMP
// EXIF or CIPA EXIF namespace, as elements with all their content or as
// attributes) from one XMP packet. Markup that stays is written back from the bytes
// it was read from; only tags that lost attributes are rebuilt.
//
// Answers the new packet, or nothing when nothing was removed (the caller then
// keeps the packet as it was). Location data it cannot remove and Extended XMP are
// recorded in `reasons` without stopping the rewrite. Fails with "XMP metadata is
// malformed: {}" when the packet cannot be read, and with "XMP metadata is
// truncated" when it ends inside a removed element.
Result<std::optional<std::string>> rewrite_xmp_packet(std::string_view packet, ReasonSlot& reasons);

} // namespace fenk::privacy
