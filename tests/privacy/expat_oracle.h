#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Cross-checks the XMP packet reader against expat, a conforming XML parser with
// namespace processing. Both describe a document by its outline: one line per start
// and end tag, names expanded to "{namespace}\x01{local}" (or the bare local name
// outside any namespace), each start line followed by the tag's attributes other
// than namespace declarations, with their normalised values.
//
// The reader is deliberately more lenient than expat (open elements at the end, a
// trailing NUL, undeclared prefixes, references to undeclared entities), so only
// one direction holds: whatever expat accepts, the reader accepts with the same
// outline. Documents with a document type declaration are left out, since a DTD can
// declare entities and default attributes that neither the reader nor XMP uses.
namespace fenk::privacy::testing {

using Outline = std::vector<std::string>;

// The outline as expat reads the document (as UTF-8, whatever it declares), or
// nothing when expat rejects it.
std::optional<Outline> expat_outline(std::string_view document);

// The outline as the packet reader reads it, or nothing when it fails.
std::optional<Outline> reader_outline(std::string_view document);

// Empty when the reader agrees with expat on this document; otherwise a description
// of the disagreement.
std::string disagreement_with_expat(std::string_view document);

} // namespace fenk::privacy::testing
