/*
 * Checks how location data is taken out of XMP packets and what is reported when it cannot be. A
 * table of packets goes through the rewriter, and each answer is reduced to one string: the new
 * packet, "=" for no change, or an error. Beside that answer travels a reason slot, filled when a
 * location or extended data is found that the rewriter leaves in place; a packet may be changed
 * and still give a reason. The slot keeps its first reason, so the table uses a new one per case.
 * The name rule behind many of these reasons is also tested directly, without a packet.
 */
#include <gtest/gtest.h>

#include "privacy/xmp_gps.h"

namespace fenk::privacy {
namespace {

// This tag is 65 bytes long, and the error cases count on it: in "<a></b>" the end tag is 3 bytes
// in, hence "byte 68". Any change to its length shifts those expected offsets.
constexpr std::string_view rdf_open = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
// The namespace name decides, not the prefix. Cases below bind the same name to e, or make it the
// default, and the GPS entries still go; the prefix exif bound to another name leads to a reason
// and no removal.
constexpr std::string_view exif_ns = "xmlns:exif='http://ns.adobe.com/exif/1.0/'";

// A packet body wrapped in rdf:RDF, as the cases below write it.
std::string in_rdf(std::string_view body) { return std::string(rdf_open) + std::string(body) + "</rdf:RDF>"; }

// Packet and expected text are owned strings because many are joined at run time, while the reason
// can be a view of a constant.
struct RewriteCase {
    char const* name;
    // Damage is an error even inside an element being removed: a mismatched </c> within
    // exif:GPSAltitude is found at byte 159, which is 65 + 72 + 1 + 18 + 3. Open elements at the
    // end are accepted, unless one of them is being removed, which makes the packet truncated.
    std::string packet;
    // The new packet; "=" when nothing is removed; "error: ..." for a failure.
    std::string expected;
    // Left empty, it means that no reason may be set. Extended XMP gives its own reason, whether
    // named by an attribute or by an element. An exif:NativeDigest counts as a location only when
    // its value mentions GPS; the same letters after its end tag, or in the CIPA namespace, do
    // not.
    std::string_view reason {};
};

// The slot is passed by reference and filled as a side effect, so the caller must look at it as
// well as at the returned string.
std::string run(std::string_view packet, ReasonSlot& reasons)
{
    // The result has two layers: the outer one tells failure from success, the inner one tells
    // whether there is a new packet. They must be tested in this order, since the inner layer
    // exists only on success.
    auto const result = rewrite_xmp_packet(packet, reasons);
    if (!result)
        return "error: " + result.error().message();
    // "=" keeps "nothing removed" apart from a new packet that happens to be empty.
    if (!*result)
        return "=";
    return **result;
}

// In the two EXIF namespaces, names starting with GPS are removed, so exifEX:GPSHPositioningError
// goes and exifEX:Gamma stays. The match is case-sensitive there: exif:gpsLatitude is neither
// removed nor reported. Elsewhere a location-like name is left in place and gives a reason, as
// with drone:GpsLatitude or an undeclared exif prefix.
TEST(XmpGps, rewrites)
{
    // The tag is left open on purpose, so that a case can add attributes or close it with ">" or
    // "/>". It is 72 bytes long, which also enters the offset of the mismatch inside a removed
    // element.
    std::string const desc_open = "<rdf:Description rdf:about='' " + std::string(exif_ns);
    // A tag that loses an attribute is written anew, with one blank between attributes and double
    // quotes around values; x"y keeps single quotes because it holds a double quote. Values are
    // not re-encoded, so "1.0&#x2F;" stays as written. Start tags that lose nothing keep their
    // bytes, as does white space around a removed element, which is why "\n \n" remains. Padding
    // is not lengthened to make up for removed bytes: the 200 blanks and the final NUL stay as
    // they are, and the packet becomes shorter.
    std::vector<RewriteCase> const cases = {
        { "attributes_removed_tag_rebuilt",
            in_rdf(desc_open
                + "\n  exif:GPSLatitude='48,51.4N'\texif:ExposureTime = '1/60' exif:GPSLongitude=\"2,21.1E\"\n"
                  "  exif:Flash='x\"y'/>"),
            in_rdf("<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                   "exif:ExposureTime=\"1/60\" "
                   "exif:Flash='x\"y'/>") },
        { "start_tag_rebuilt_content_kept",
            in_rdf("<rdf:Description " + std::string(exif_ns) + " exif:GPSAltitude='1' a='b'>text</rdf:Description>"),
            in_rdf("<rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" a=\"b\">text</rdf:Description>") },
        { "element_with_text_removed_white_space_stays",
            in_rdf(desc_open
                + ">\n <exif:GPSLatitude>48,51.4N</exif:GPSLatitude>\n <exif:Make>A</exif:Make>\n</rdf:Description>"),
            in_rdf(desc_open + ">\n \n <exif:Make>A</exif:Make>\n</rdf:Description>") },
        { "nested_content_goes_with_its_element",
            in_rdf(desc_open
                + "><exif:GPSTimeStamp><rdf:Seq><rdf:li>1</rdf:li><rdf:li/></rdf:Seq></exif:GPSTimeStamp>"
                  "<!-- kept --></rdf:Description  >"),
            in_rdf(desc_open + "><!-- kept --></rdf:Description>") },
        { "empty_gps_element_goes_alone",
            in_rdf(desc_open + "><exif:GPSVersionID/><exif:Make>A</exif:Make></rdf:Description>"),
            in_rdf(desc_open + "><exif:Make>A</exif:Make></rdf:Description>") },
        { "other_prefix_for_the_exif_namespace",
            in_rdf("<rdf:Description "
                   "xmlns:e='http://ns.adobe.com/exif/1.0/'><e:GPSAltitude>3</e:GPSAltitude></rdf:Description>"),
            in_rdf("<rdf:Description xmlns:e='http://ns.adobe.com/exif/1.0/'></rdf:Description>") },
        { "default_namespace_is_exif",
            in_rdf("<rdf:Description><GPSAltitude "
                   "xmlns='http://ns.adobe.com/exif/1.0/'>3</GPSAltitude></rdf:Description>"),
            in_rdf("<rdf:Description></rdf:Description>") },
        { "exif_prefix_bound_elsewhere_is_a_reason",
            in_rdf("<rdf:Description "
                   "xmlns:exif='http://example.com/drone/'><exif:GPSAltitude>3</exif:GPSAltitude></rdf:Description>"),
            "=", reason_unremovable_location },
        { "cipa_namespace_removed",
            in_rdf("<rdf:Description xmlns:exifEX='http://cipa.jp/exif/1.0/' exifEX:GPSHPositioningError='3' "
                   "exifEX:Gamma='2'/>"),
            in_rdf("<rdf:Description xmlns:exifEX=\"http://cipa.jp/exif/1.0/\" exifEX:Gamma=\"2\"/>") },
        { "lower_case_gps_in_exif_neither_removed_nor_refused",
            in_rdf(desc_open + "><exif:gpsLatitude>1</exif:gpsLatitude></rdf:Description>"), "=" },
        { "drone_namespace_gps_name",
            in_rdf("<rdf:Description xmlns:drone='http://www.dji.com/drone-dji/1.0/' drone:GpsLatitude='48.1'/>"), "=",
            reason_unremovable_location },
        { "latitude_in_any_other_namespace",
            in_rdf("<rdf:Description "
                   "xmlns:loc='http://example.com/loc/'><loc:Latitude>48</loc:Latitude></rdf:Description>"),
            "=", reason_unremovable_location },
        { "unprefixed_attribute_stays", in_rdf("<rdf:Description GPSLatitude='48'/>"), "=" },
        { "undeclared_prefix_is_a_reason",
            in_rdf("<rdf:Description><exif:GPSLatitude>48</exif:GPSLatitude></rdf:Description>"), "=",
            reason_unremovable_location },
        { "undeclared_prefix_on_an_attribute_is_a_reason", in_rdf("<rdf:Description exif:GPSLongitude='2'/>"), "=",
            reason_unremovable_location },
        { "unprefixed_element_outside_any_namespace_is_a_reason",
            in_rdf("<rdf:Description><GPSLatitude>48</GPSLatitude></rdf:Description>"), "=",
            reason_unremovable_location },
        { "has_extended_xmp_attribute",
            in_rdf("<rdf:Description xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='ABC'/>"),
            "=", reason_extended_xmp },
        { "has_extended_xmp_element",
            in_rdf("<rdf:Description xmlns:xmpNote='http://ns.adobe.com/xmp/note/'><xmpNote:HasExtendedXMP>ABC"
                   "</xmpNote:HasExtendedXMP></rdf:Description>"),
            "=", reason_extended_xmp },
        { "native_digest_text_with_gps",
            in_rdf(
                desc_open + "><exif:NativeDigest>36864,40960;GPSVersionID;ABC</exif:NativeDigest></rdf:Description>"),
            "=", reason_unremovable_location },
        { "native_digest_text_without_gps",
            in_rdf(desc_open + "><exif:NativeDigest>36864,40960;ABC</exif:NativeDigest>GPS</rdf:Description>"), "=" },
        { "cipa_native_digest_is_no_reason",
            in_rdf("<rdf:Description "
                   "xmlns:exifEX='http://cipa.jp/exif/1.0/'><exifEX:NativeDigest>GPS</exifEX:NativeDigest>"
                   "</rdf:Description>"),
            "=" },
        { "native_digest_attribute_with_gps",
            in_rdf("<rdf:Description " + std::string(exif_ns) + " exif:NativeDigest='1;GPS'/>"), "=",
            reason_unremovable_location },
        { "reason_and_removal_together",
            in_rdf(
                "<rdf:Description " + std::string(exif_ns) + " xmlns:d='urn:d' d:Longitude='2' exif:GPSLatitude='1'/>"),
            in_rdf(
                "<rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:d=\"urn:d\" d:Longitude=\"2\"/>"),
            reason_unremovable_location },
        { "real_packet_with_padding_and_trailing_nul",
            "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                + in_rdf(desc_open + ">\n<exif:GPSLatitude>1</exif:GPSLatitude>\n</rdf:Description>") + "</x:xmpmeta>\n"
                + std::string(200, ' ') + "\n<?xpacket end='w'?>" + std::string(1, '\0'),
            "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                + in_rdf(desc_open + ">\n\n</rdf:Description>") + "</x:xmpmeta>\n" + std::string(200, ' ')
                + "\n<?xpacket end='w'?>" + std::string(1, '\0') },
        { "byte_order_mark_is_dropped", "\xEF\xBB\xBF" + in_rdf(desc_open + " exif:GPSAltitude='1'/>"),
            in_rdf("<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"/>") },
        { "comments_cdata_references_and_doctype_kept",
            "<!DOCTYPE x [<!-- ] > -->]><?pi x?>"
                + in_rdf(
                    desc_open + "><![CDATA[<a>]]>&amp;&#x41;<exif:GPSAltitude>1</exif:GPSAltitude></rdf:Description>"),
            "<!DOCTYPE x [<!-- ] > -->]><?pi x?>"
                + in_rdf(desc_open + "><![CDATA[<a>]]>&amp;&#x41;</rdf:Description>") },
        { "escaped_namespace_name_is_still_exif",
            in_rdf("<rdf:Description xmlns:e='http://ns.adobe.com/exif/1.0&#x2F;' e:GPSAltitude='1' e:Make='A'/>"),
            in_rdf("<rdf:Description xmlns:e=\"http://ns.adobe.com/exif/1.0&#x2F;\" e:Make=\"A\"/>") },
        { "scope_of_a_declaration_ends_with_its_element",
            in_rdf("<rdf:Description><a " + std::string(exif_ns)
                + "/><exif:GPSAltitude>1</exif:GPSAltitude></rdf:Description>"),
            "=", reason_unremovable_location },
        { "open_elements_at_the_end_are_accepted",
            std::string(rdf_open) + desc_open + "><exif:GPSAltitude>1</exif:GPSAltitude>",
            std::string(rdf_open) + desc_open + ">" },
        { "empty_packet", "", "=" },
        { "nothing_to_remove", in_rdf(desc_open + "><exif:Make>A</exif:Make></rdf:Description>"), "=" },
        { "ends_inside_a_removed_element", std::string(rdf_open) + desc_open + "><exif:GPSAltitude><rdf:Seq>",
            "error: XMP metadata is truncated" },
        { "mismatched_end_tag", in_rdf("<a></b>"),
            "error: XMP metadata is malformed: the end tag </b> does not match <a> at byte 68" },
        { "attribute_given_twice", in_rdf("<a x='1' x='2'/>"),
            "error: XMP metadata is malformed: the attribute x is given twice at byte 65" },
        { "mismatch_inside_a_removed_element",
            in_rdf(desc_open + "><exif:GPSAltitude><b></c></exif:GPSAltitude></rdf:Description>"),
            "error: XMP metadata is malformed: the end tag </c> does not match <b> at byte 159" },
        { "faulty_namespace_declaration", in_rdf("<a xmlns:p=''/>"),
            "error: XMP metadata is malformed: the prefix p is bound to an empty name at byte 65" },
    };
    for (auto const& c : cases) {
        // A new slot for each case; since the first reason stays, a shared one would carry an
        // early case's reason into all later ones.
        ReasonSlot reasons;
        std::string const answer = run(c.packet, reasons);
        EXPECT_EQ(answer, c.expected) << c.name;
        // An unset slot reads as "", which equals the default of the expected reason. Cases
        // without one, including the failing packets, thus also check that nothing was set.
        EXPECT_EQ(reasons.reason().value_or(""), c.reason) << c.name;
    }
}

TEST(XmpGps, the_first_reason_wins)
{
    ReasonSlot reasons;
    // Set before the packet is read, to stand for a reason found earlier. The packet below would
    // otherwise give reason_extended_xmp, as a similar case in the table above shows.
    reasons.set(reason_data_after_picture);
    std::string const packet
        = in_rdf("<rdf:Description xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='A'/>");
    // A reason that is already set does not change the answer: the packet is still read and
    // reported as unchanged.
    EXPECT_EQ(run(packet, reasons), "=");
    EXPECT_EQ(reasons.reason(), reason_data_after_picture);
}

TEST(XmpGps, location_like_names)
{
    // The names are built by hand, so the rule is tested without parsing or namespace lookup.
    struct NameCase {
        ResolvedName name;
        // The role matters for names without a namespace: GPSLatitude is refused as an element but
        // not as an attribute, where lacking a prefix is ordinary.
        NameRole role;
        bool refused;
    };
    // The uri is "urn:x" whatever the known namespace is, so the expected answers for the EXIF
    // entries rest on the known value and not on the uri text.
    auto const bound = [](KnownNamespace known, std::string_view local) {
        return ResolvedName { .binding = Binding::Bound, .known = known, .uri = "urn:x", .local = local };
    };
    // Outside the EXIF namespaces, gps, latitude or longitude counts anywhere in the name and in
    // any letter case, so camLongitudeRef is refused, while Altitude alone is not. The byte FF
    // inside "g\xFFps" breaks the match. The two EXIF namespaces are exempt even for gpsLatitude
    // and Latitude, and an unbound prefix is refused for an attribute too.
    NameCase const cases[] = {
        { bound(KnownNamespace::Other, "GpsLatitude"), NameRole::Attribute, true },
        { bound(KnownNamespace::Other, "LATITUDE"), NameRole::Element, true },
        { bound(KnownNamespace::Other, "camLongitudeRef"), NameRole::Element, true },
        { bound(KnownNamespace::Other, "Altitude"), NameRole::Element, false },
        { bound(KnownNamespace::XmpNote, "gps"), NameRole::Element, true },
        { bound(KnownNamespace::ExifSchema, "gpsLatitude"), NameRole::Element, false },
        { bound(KnownNamespace::CipaExif, "Latitude"), NameRole::Attribute, false },
        { bound(KnownNamespace::Other, "g\xFFps"), NameRole::Element, false },
        { ResolvedName { .binding = Binding::Unbound, .local = "GPSLatitude" }, NameRole::Attribute, true },
        { ResolvedName { .binding = Binding::NoNamespace, .local = "GPSLatitude" }, NameRole::Attribute, false },
        { ResolvedName { .binding = Binding::NoNamespace, .local = "GPSLatitude" }, NameRole::Element, true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_unremovable_location_name(c.name, c.role), c.refused) << c.name.local;
}

} // namespace
} // namespace fenk::privacy
