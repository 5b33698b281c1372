#pragma once

#include <string_view>

namespace fenk::privacy {

// Namespace names (URIs) that the XMP cleaning matches. Namespaces are always
// compared by name, never by the prefix a packet happens to use.
inline constexpr std::string_view xmp_exif_namespace = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view cipa_exif_namespace = "http://cipa.jp/exif/1.0/";
inline constexpr std::string_view xmp_note_namespace = "http://ns.adobe.com/xmp/note/";
inline constexpr std::string_view xml_namespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view xmlns_namespace = "http://www.w3.org/2000/xmlns/";

// The identifiers at the start of an APP1 payload. Each ends with a zero byte.
inline constexpr std::string_view exif_signature { "Exif\0\0", 6 };
inline constexpr std::string_view xmp_signature { "http://ns.adobe.com/xap/1.0/\0", 29 };
inline constexpr std::string_view extended_xmp_signature { "http://ns.adobe.com/xmp/extension/\0", 35 };

} // namespace fenk::privacy
