/*
 * Rewrites an XMP packet without the elements and attributes that carry a GPS name in either Exif
 * namespace. rewrite_xmp_packet pulls events from the reader and passes tags to take_tag, which
 * drops, rebuilds or copies them; other events outside a dropped element are copied as read. Names
 * that hint at a location but are not removed are noted in the caller's ReasonSlot, whatever the
 * function then returns. Names must be resolved before the next event is pulled, because the
 * reader answers for the declarations in scope at its last event.
 */
#include "privacy/xmp_gps.h"

#include "privacy/xml_writer.h"

namespace fenk::privacy {
namespace {

// A case-insensitive search for an ASCII needle. Lower-casing only ASCII letters is
// exact here: no other character lower-cases to an ASCII letter of these needles
// (only U+212A KELVIN SIGN lower-cases to ASCII at all, and U+0130 to "i" plus a
// combining dot), and bytes of invalid UTF-8 are never ASCII, so replacing them
// first would change nothing either.
bool contains_ascii_case_insensitive(std::string_view haystack, std::string_view needle)
{
    if (needle.size() > haystack.size())
        return false;
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Only the haystack is lower-cased, so the needle must be lower case already. "MyGPSTag"
    // matches "gps" at start 2.
    for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        std::size_t i = 0;
        while (i < needle.size() && lower(haystack[start + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

// The namespace decides, not the spelling of the prefix: a prefix with no declaration in scope
// does not count, whatever it is called.
bool is_exif_namespace(ResolvedName const& name)
{
    return name.binding == Binding::Bound
        && (name.known == KnownNamespace::ExifSchema || name.known == KnownNamespace::CipaExif);
}

// The match is case-sensitive and only at the start of the local name, as in "GPSLatitude".
bool is_removed_gps_name(ResolvedName const& name) { return is_exif_namespace(name) && name.local.starts_with("GPS"); }

bool is_extended_xmp_marker(ResolvedName const& name)
{
    return name.binding == Binding::Bound && name.known == KnownNamespace::XmpNote && name.local == "HasExtendedXMP";
}

bool is_native_digest(ResolvedName const& name)
{
    return name.binding == Binding::Bound && name.known == KnownNamespace::ExifSchema && name.local == "NativeDigest";
}

Error malformed(Error const& reader_error)
{
    return Error::custom(ErrorKind::InvalidData, "XMP metadata is malformed: " + reader_error.message());
}

// The state of one pass over a packet. The reader holds views into the packet and the writer
// pointers into it, so the packet must outlive this object.
struct PacketRewrite {
    XmlReader reader;
    XmlWriter writer;
    ReasonSlot& reasons;
    // How many elements are open inside a removed element, itself included; 0 means events are
    // being kept.
    std::size_t skip_depth { 0 };
    bool removed { false };
    bool in_native_digest { false };

    // A start or empty-element tag outside removed elements.
    void take_tag(XmlEvent const& event)
    {
        bool const empty = event.kind == XmlEventKind::EmptyTag;
        auto const element = reader.resolve_element(reader.element_name());
        if (is_removed_gps_name(element)) {
            removed = true;
            // An empty-element tag has no end tag to bring the depth back to 0, so skipping starts
            // only for a start tag.
            if (!empty)
                skip_depth = 1;
            return;
        }
        if (is_unremovable_location_name(element, NameRole::Element))
            reasons.set(reason_unremovable_location);
        if (is_extended_xmp_marker(element))
            reasons.set(reason_extended_xmp);
        if (!empty && is_native_digest(element))
            in_native_digest = true;

        bool dropped_any = false;
        // The first pass only looks, so that a tag that loses nothing can be written from its
        // original bytes, with its spacing and quotes intact.
        for (auto const& attribute : reader.attributes()) {
            auto const name = reader.resolve_attribute(attribute.name);
            if (is_removed_gps_name(name)) {
                dropped_any = true;
                continue;
            }
            if (is_unremovable_location_name(name, NameRole::Attribute))
                reasons.set(reason_unremovable_location);
            if (is_extended_xmp_marker(name))
                reasons.set(reason_extended_xmp);
            if (is_native_digest(name) && attribute.raw_value.find("GPS") != std::string_view::npos)
                reasons.set(reason_unremovable_location);
        }
        if (!dropped_any) {
            writer.write_event(event);
            return;
        }

        removed = true;
        writer.begin_rebuilt_tag(reader.element_name());
        // Resolving again gives the same answers as the first pass, since the reader has not moved
        // on. The attributes that stay keep their order.
        for (auto const& attribute : reader.attributes()) {
            if (!is_removed_gps_name(reader.resolve_attribute(attribute.name)))
                writer.add_rebuilt_attribute(attribute);
        }
        writer.end_rebuilt_tag(empty);
    }
};

} // namespace

bool is_unremovable_location_name(ResolvedName const& name, NameRole role)
{
    switch (name.binding) {
    case Binding::Bound:
        // Names in these two namespaces are the business of is_removed_gps_name and are not
        // reported here.
        if (name.known == KnownNamespace::ExifSchema || name.known == KnownNamespace::CipaExif)
            return false;
        break;
    case Binding::Unbound:
        break;
    case Binding::NoNamespace:
        // An attribute without a prefix is never reported, while an element in no namespace goes
        // on to the name search, as does any name with an undeclared prefix.
        if (role == NameRole::Attribute)
            return false;
        break;
    }
    return contains_ascii_case_insensitive(name.local, "gps") || contains_ascii_case_insensitive(name.local, "latitude")
        || contains_ascii_case_insensitive(name.local, "longitude");
}

Result<std::optional<std::string>> rewrite_xmp_packet(std::string_view packet, ReasonSlot& reasons)
{
    PacketRewrite rewrite { .reader = XmlReader(packet), .writer = XmlWriter(packet), .reasons = reasons };
    while (true) {
        auto next = rewrite.reader.next();
        if (!next)
            return std::unexpected(malformed(next.error()));
        XmlEvent const& event = *next;

        // Comes before the switch so that nothing inside a removed element is written or examined.
        // After a removed start tag the depth is 1; a child "<b>" makes it 2, "</b>" 1, and the
        // removed element's own end tag 0. That end tag is dropped too, because of the continue.
        if (rewrite.skip_depth > 0) {
            if (event.kind == XmlEventKind::StartTag)
                ++rewrite.skip_depth;
            else if (event.kind == XmlEventKind::EndTag)
                --rewrite.skip_depth;
            else if (event.kind == XmlEventKind::End)
                return std::unexpected(Error::custom(ErrorKind::InvalidData, "XMP metadata is truncated"));
            continue;
        }

        switch (event.kind) {
        case XmlEventKind::StartTag:
        case XmlEventKind::EmptyTag:
            rewrite.take_tag(event);
            break;
        case XmlEventKind::EndTag:
            rewrite.writer.write_event(event);
            rewrite.in_native_digest = false;
            break;
        case XmlEventKind::Text:
            if (rewrite.in_native_digest && event.text.find("GPS") != std::string_view::npos)
                reasons.set(reason_unremovable_location);
            rewrite.writer.write_event(event);
            break;
        case XmlEventKind::End:
            // An empty optional says that nothing was removed, and the copy gathered in the writer
            // is discarded. Reasons may have been set all the same.
            if (!rewrite.removed)
                return std::optional<std::string> {};
            return std::optional<std::string> { rewrite.writer.finish() };
        default:
            rewrite.writer.write_event(event);
            break;
        }
    }
}

} // namespace fenk::privacy
