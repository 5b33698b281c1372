#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/result.h"

namespace fenk::privacy {

enum class XmlEventKind : std::uint8_t {
    StartTag,
    EmptyTag,
    EndTag,
    Text,
    CData,
    Comment,
    Declaration, // <?xml ...?>
    ProcessingInstruction,
    DocType,
    Reference, // &name; or &#...;
    End, // the end of the input, also while elements are still open
};

// One event and the bytes it was read from. `raw` is the event's whole extent in
// the input, delimiters included, so writing `raw` back reproduces the input.
// `text` is what lies inside the delimiters: for a start or empty-element tag the
// text between the angle brackets without the closing '/', for an end tag its name.
struct XmlEvent {
    XmlEventKind kind { XmlEventKind::End };
    std::string_view raw;
    std::string_view text;
};

// One attribute of the last start or empty-element tag: its name as written and its
// raw value, the bytes between its quotes with references left unexpanded.
struct XmlAttribute {
    std::string_view name;
    std::string_view raw_value;
};

// The namespaces the XMP cleaning needs to tell apart; every other bound
// namespace is `Other`.
enum class KnownNamespace : std::uint8_t { Other, ExifSchema, CipaExif, XmpNote };

enum class Binding : std::uint8_t {
    NoNamespace, // no prefix, and for elements no default namespace in scope
    Unbound, // a prefix with no declaration in scope
    Bound,
};

struct ResolvedName {
    Binding binding { Binding::NoNamespace };
    KnownNamespace known { KnownNamespace::Other }; // only meaningful when Bound
    std::string_view uri; // empty unless Bound
    std::string_view local;
};

// A pull reader over an XMP packet (UTF-8, not validated) that hands out every
// event with the bytes it was read from, resolves names against the namespace
// declarations in scope, and checks what the rewrite relies on: tags and other
// markup are closed, end tags match their start tags, attributes are well-formed
// and not given twice, namespace declarations are legal.
//
// It is deliberately more lenient than a conforming XML parser where real packets
// need it: the end of the input is reported even while elements are open, text
// outside the root element (padding, a trailing NUL) is plain text, references are
// passed through unexpanded, and a prefix without declaration is not an error.
//
// Every failure is a sentence that ends with the byte offset where it was found.
class XmlReader {
public:
    explicit XmlReader(std::string_view document);

    Result<XmlEvent> next();

    // The name and attributes of the last start or empty-element tag.
    std::string_view element_name() const { return m_element_name; }
    std::span<XmlAttribute const> attributes() const { return m_attributes; }

    // Names resolved against the declarations in scope at the last event. The last
    // tag's own declarations are in scope until the next event after an empty-element
    // tag or an end tag.
    ResolvedName resolve_element(std::string_view qualified_name) const;
    ResolvedName resolve_attribute(std::string_view qualified_name) const;

    // How many elements are open.
    std::size_t depth() const { return m_open.size(); }

private:
    static constexpr std::size_t no_binding = static_cast<std::size_t>(-1);
    struct NamespaceBinding {
        std::string_view prefix; // empty for the default namespace
        std::string_view uri; // empty when the default namespace is undeclared
        KnownNamespace known;
        std::size_t shadowed { no_binding }; // the declaration of the same prefix it hides
    };
    struct OpenElement {
        std::string_view name;
        std::size_t bindings_before;
    };

    Result<XmlEvent> read_markup();
    Result<XmlEvent> read_tag();
    Result<XmlEvent> read_end_tag();
    Result<XmlEvent> read_processing_instruction();
    Result<XmlEvent> read_bang();
    Result<XmlEvent> read_doctype();
    Result<XmlEvent> read_reference();
    Result<void> check_attributes_unique(std::size_t tag_start) const;
    Result<void> declare_namespaces(std::size_t tag_start);
    ResolvedName resolve(std::string_view qualified_name, bool is_element) const;
    void bind(NamespaceBinding binding);
    void unbind_to(std::size_t count);
    NamespaceBinding const* binding_for(std::string_view prefix) const;

    Error malformed(std::string_view what, std::size_t at) const;
    std::string_view slice(std::size_t begin, std::size_t end) const { return m_doc.substr(begin, end - begin); }

    std::string_view m_doc;
    std::size_t m_pos { 0 };
    bool m_pop_pending { false };
    std::string_view m_element_name;
    std::vector<XmlAttribute> m_attributes;
    std::vector<OpenElement> m_open;
    std::vector<NamespaceBinding> m_bindings;
    // For each prefix, the index in m_bindings of its innermost declaration in scope:
    // a lookup costs the same however many declarations are in scope, which a hostile
    // packet could otherwise make quadratic.
    std::unordered_map<std::string_view, std::size_t> m_in_scope;
    // Namespace names that had to be expanded (references, white space) live here;
    // a deque keeps the views into it valid as it grows.
    std::deque<std::string> m_expanded_uris;
};

// The normalised value of an attribute as an XML processor reports it: references to
// the five predefined entities and character references expanded, each white-space
// character (a CR LF pair counting once) turned into a space. Fails on a reference
// to any other entity or a malformed reference.
Result<std::string> expand_attribute_value(std::string_view raw_value);

} // namespace fenk::privacy
