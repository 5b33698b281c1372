#pragma once

#include <cstddef>
#include <string_view>

// Small lexical helpers of the XMP packet reader. Positions are byte offsets into
// the document; a scan that finds nothing answers its start.
namespace fenk::privacy {

inline bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `c` may stand in an element, attribute, target or entity name. The reader
// is not a validator: it only keeps out what would make a tag ambiguous.
inline bool is_name_byte(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || is_xml_space(c))
        return false;
    switch (c) {
    case '/':
    case '>':
    case '<':
    case '=':
    case '"':
    case '\'':
    case '&':
    case '?':
    case ';':
        return false;
    default:
        return true;
    }
}

// The end of the name that starts at `at` (equal to `at` when there is none).
inline std::size_t scan_name(std::string_view doc, std::size_t at)
{
    while (at < doc.size() && is_name_byte(doc[at]))
        ++at;
    return at;
}

inline std::size_t skip_space(std::string_view doc, std::size_t at)
{
    while (at < doc.size() && is_xml_space(doc[at]))
        ++at;
    return at;
}

// The length of the well-formed reference ("&name;", "&#123;", "&#x1F;") at the start
// of `text`, or 0 when it is malformed.
std::size_t reference_length(std::string_view text);

// The offset of the first '<' or malformed reference in a raw attribute value, or
// npos when there is none.
std::size_t find_attribute_value_fault(std::string_view raw_value);

// Whether a raw attribute value differs from its normalised value: it holds a
// reference or a white-space character other than the space.
bool needs_expansion(std::string_view raw_value);

// The position of the '>' that closes a document type declaration whose keyword
// ends at `from`, or npos. Quoted literals, and comments and processing
// instructions inside the internal subset, may hold '>' and ']'.
std::size_t find_doctype_end(std::string_view doc, std::size_t from);

} // namespace fenk::privacy
