/*
 * Splits an XML document into events, one per call to `next`, and keeps the namespace scope in
 * which their names resolve. `next` looks at the byte at `m_pos` and hands markup and references
 * to a `read_` method, which finds where the item ends, moves `m_pos` past it and returns its
 * slices. Tags also drive three linked structures: the stack of open elements, the stack of
 * bindings, and the map from a prefix to its innermost binding. A caller must resolve the names of
 * an event before it asks for the next one, since that call closes a finished element's scope.
 */
#include "privacy/xml_reader.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "privacy/xml_syntax.h"
#include "privacy/xmp_names.h"

namespace fenk::privacy {
namespace {

// Compares byte for byte, so a URI that differs in letter case or by a trailing slash gives
// `Other`. References in the URI must be expanded first, as `declare_namespaces` does.
KnownNamespace classify(std::string_view uri)
{
    if (uri == xmp_exif_namespace)
        return KnownNamespace::ExifSchema;
    if (uri == cipa_exif_namespace)
        return KnownNamespace::CipaExif;
    if (uri == xmp_note_namespace)
        return KnownNamespace::XmpNote;
    return KnownNamespace::Other;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

} // namespace

XmlReader::XmlReader(std::string_view document)
    : m_doc(document)
{
    // A byte order mark at the very start is read over and never handed out.
    if (m_doc.starts_with(byte_order_mark))
        m_pos = byte_order_mark.size();
    // These set capacity, not a limit: a 17th attribute, element or binding just makes its vector
    // grow.
    m_attributes.reserve(16);
    m_open.reserve(16);
    m_bindings.reserve(16);
}

// `at` counts from the start of the document, a skipped byte order mark included, so the message
// points into the input as it was given.
Error XmlReader::malformed(std::string_view what, std::size_t at) const
{
    return Error::custom(ErrorKind::InvalidData, fmt::format("{} at byte {}", what, at));
}

Result<XmlEvent> XmlReader::next()
{
    // The scope of an empty-element tag, or of an element whose end tag was the
    // last event, closes only now, so that the last event's names still resolve.
    if (m_pop_pending) {
        // The count must be read before the element is popped. An element opened with 2 bindings
        // in force that declared 2 more brings the stack from 4 back to 2. The pending flag is set
        // only while an element is open, so `back()` exists here.
        unbind_to(m_open.back().bindings_before);
        m_open.pop_back();
        m_pop_pending = false;
    }

    // Does not move the position, so further calls at the end answer `End` again.
    if (m_pos >= m_doc.size())
        return XmlEvent { .kind = XmlEventKind::End };

    char const c = m_doc[m_pos];
    if (c == '<')
        return read_markup();
    if (c == '&')
        return read_reference();

    // The run holds at least one byte, and stops at '&' as well as '<': "a&amp;b" comes out as the
    // text "a", the reference "amp" and the text "b".
    std::size_t const begin = m_pos;
    std::size_t end = begin;
    while (end < m_doc.size() && m_doc[end] != '<' && m_doc[end] != '&')
        ++end;
    m_pos = end;
    auto const text = slice(begin, end);
    return XmlEvent { .kind = XmlEventKind::Text, .raw = text, .text = text };
}

Result<XmlEvent> XmlReader::read_markup()
{
    std::size_t const begin = m_pos;
    if (begin + 1 >= m_doc.size())
        return std::unexpected(malformed("the input ends inside a tag", begin));
    switch (m_doc[begin + 1]) {
    case '/':
        return read_end_tag();
    case '?':
        return read_processing_instruction();
    case '!':
        return read_bang();
    default:
        return read_tag();
    }
}

// Reads a start or empty-element tag. `m_element_name` and `m_attributes` keep this tag's data
// until the next such tag is read; text and end tags leave them alone. `m_pos` moves only after
// the checks pass.
Result<XmlEvent> XmlReader::read_tag()
{
    std::size_t const begin = m_pos;
    std::size_t p = begin + 1;
    std::size_t const name_end = scan_name(m_doc, p);
    if (name_end == p)
        return std::unexpected(malformed("a tag has no valid name", begin));
    m_element_name = slice(p, name_end);
    m_attributes.clear();
    p = name_end;

    // Attributes, each preceded by white space, until '>' or "/>".
    while (true) {
        // Remembered to tell whether white space was skipped. The test for '>' and '/' comes first
        // because they need none before them: `<a>` is accepted, while `<a b="1"c="2">` fails at
        // the c.
        std::size_t const before_space = p;
        p = skip_space(m_doc, p);
        if (p >= m_doc.size())
            return std::unexpected(malformed("the input ends inside a tag", begin));
        char const c = m_doc[p];
        if (c == '>' || c == '/')
            break;
        if (p == before_space)
            return std::unexpected(malformed("attributes are not separated by white space", p));

        std::size_t const attribute_start = p;
        std::size_t const attribute_name_end = scan_name(m_doc, p);
        if (attribute_name_end == p)
            return std::unexpected(malformed("an attribute has no valid name", p));
        p = skip_space(m_doc, attribute_name_end);
        if (p >= m_doc.size() || m_doc[p] != '=')
            return std::unexpected(malformed("an attribute has no value", attribute_start));
        p = skip_space(m_doc, p + 1);
        if (p >= m_doc.size() || (m_doc[p] != '"' && m_doc[p] != '\''))
            return std::unexpected(malformed("an attribute value is not quoted", p));
        char const quote = m_doc[p];
        std::size_t const value_begin = p + 1;
        // Searches for the same quote that opened the value, so the other kind may stand inside,
        // as in `b="it's"`. A '>' may too, which is why the tag's end is not found by a plain
        // search for '>'.
        std::size_t const value_end = m_doc.find(quote, value_begin);
        if (value_end == std::string_view::npos)
            return std::unexpected(malformed("an attribute value is not closed", p));
        auto const raw_value = slice(value_begin, value_end);
        // The fault is an index within the value; adding `value_begin` makes it a document offset,
        // so index 3 in a value that starts at 40 is reported as byte 43.
        if (auto const fault = find_attribute_value_fault(raw_value); fault != std::string_view::npos)
            return std::unexpected(
                malformed("an attribute value holds '<' or a malformed reference", value_begin + fault));
        m_attributes.push_back({ .name = slice(attribute_start, attribute_name_end), .raw_value = raw_value });
        p = value_end + 1;
    }

    bool const empty = m_doc[p] == '/';
    if (empty && (p + 1 >= m_doc.size() || m_doc[p + 1] != '>'))
        return std::unexpected(malformed("a '/' in a tag is not followed by '>'", p));
    // For a tag at byte 0, `<a>` has p = 2 and ends at 3, and `<a/>` has p = 2 and ends at 4.
    std::size_t const end = empty ? p + 2 : p + 1;
    TRY(check_attributes_unique(begin));

    // The binding count is taken before this tag's own declarations are added, so that closing the
    // element drops them too.
    m_open.push_back({ .name = m_element_name, .bindings_before = m_bindings.size() });
    TRY(declare_namespaces(begin));
    // An empty-element tag has no end tag to close it, so the next call to `next` pops it.
    m_pop_pending = empty;
    m_pos = end;
    return XmlEvent {
        .kind = empty ? XmlEventKind::EmptyTag : XmlEventKind::StartTag,
        .raw = slice(begin, end),
        .text = slice(begin + 1, p),
    };
}

// Names are compared as written, prefix included. `declare_namespaces` relies on this check having
// run: one tag cannot then declare the same prefix twice.
Result<void> XmlReader::check_attributes_unique(std::size_t tag_start) const
{
    auto const count = m_attributes.size();
    if (count < 2)
        return {};
    // Tags in real packets carry a handful of attributes; a sort only pays off for
    // the long tags that hostile input can hold.
    if (count <= 16) {
        // At most 120 comparisons for 16 attributes, with no allocation.
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (m_attributes[i].name == m_attributes[j].name)
                    return std::unexpected(
                        malformed(fmt::format("the attribute {} is given twice", m_attributes[i].name), tag_start));
            }
        }
        return {};
    }
    // Sorts a copy, so `m_attributes` keeps the order of the tag. Equal names become neighbours;
    // if several are repeated, the one named in the error is the first in sorted order, not in tag
    // order.
    std::vector<std::string_view> names;
    names.reserve(count);
    for (auto const& attribute : m_attributes)
        names.push_back(attribute.name);
    std::sort(names.begin(), names.end());
    auto const twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        return std::unexpected(malformed(fmt::format("the attribute {} is given twice", *twice), tag_start));
    return {};
}

Result<void> XmlReader::declare_namespaces(std::size_t tag_start)
{
    for (auto const& attribute : m_attributes) {
        std::string_view prefix;
        if (attribute.name == "xmlns")
            prefix = {};
        else if (attribute.name.starts_with("xmlns:"))
            prefix = attribute.name.substr(6);
        else
            continue;

        std::string_view uri = attribute.raw_value;
        // A URI may be written with references, and the comparisons below need its plain text.
        if (needs_expansion(uri)) {
            auto expanded = expand_attribute_value(uri);
            if (!expanded)
                return std::unexpected(
                    malformed(fmt::format("the namespace declaration {} is malformed", attribute.name), tag_start));
            // `uri` is a view that outlives this block, so the expanded text is moved into the
            // reader rather than left in the local.
            uri = m_expanded_uris.emplace_back(std::move(*expanded));
        }

        // Both `xmlns` and the faulty `xmlns:` give an empty prefix; this flag tells them apart.
        bool const is_default = attribute.name == "xmlns";
        if (!is_default && prefix.empty())
            return std::unexpected(malformed("a namespace declaration has an empty prefix", tag_start));
        if (prefix == "xmlns")
            return std::unexpected(malformed("the prefix xmlns cannot be declared", tag_start));
        // Both sides must hold or neither: xml may be declared again with its own URI, but not
        // with another, and no other prefix, nor the default namespace, may take that URI.
        if ((prefix == "xml") != (uri == xml_namespace))
            return std::unexpected(malformed("the prefix xml and its namespace cannot be bound elsewhere", tag_start));
        if (uri == xmlns_namespace)
            return std::unexpected(malformed("the xmlns namespace cannot be bound", tag_start));
        // An empty URI is allowed for the default namespace alone, where it cancels an outer
        // default; `resolve` handles that binding.
        if (!is_default && uri.empty())
            return std::unexpected(
                malformed(fmt::format("the prefix {} is bound to an empty name", prefix), tag_start));
        bind({ .prefix = prefix, .uri = uri, .known = classify(uri) });
    }
    return {};
}

// Matches names as written, so `</x:a>` does not close `<y:a>` even when both prefixes stand for
// one URI. White space is allowed after the name but not before it.
Result<XmlEvent> XmlReader::read_end_tag()
{
    std::size_t const begin = m_pos;
    std::size_t const name_begin = begin + 2;
    std::size_t const name_end = scan_name(m_doc, name_begin);
    if (name_end == name_begin)
        return std::unexpected(malformed("an end tag has no valid name", begin));
    std::size_t const p = skip_space(m_doc, name_end);
    if (p >= m_doc.size())
        return std::unexpected(malformed("the input ends inside an end tag", begin));
    if (m_doc[p] != '>')
        return std::unexpected(malformed("an end tag holds more than its name", p));

    auto const name = slice(name_begin, name_end);
    if (m_open.empty())
        return std::unexpected(malformed(fmt::format("the end tag </{}> has no start tag", name), begin));
    if (m_open.back().name != name)
        return std::unexpected(
            malformed(fmt::format("the end tag </{}> does not match <{}>", name, m_open.back().name), begin));
    // The element stays on the stack until the next call, so its end tag's name still resolves
    // with the element's own declarations.
    m_pop_pending = true;
    m_pos = p + 1;
    return XmlEvent { .kind = XmlEventKind::EndTag, .raw = slice(begin, m_pos), .text = name };
}

Result<XmlEvent> XmlReader::read_processing_instruction()
{
    std::size_t const begin = m_pos;
    std::size_t const target_end = scan_name(m_doc, begin + 2);
    if (target_end == begin + 2)
        return std::unexpected(malformed("a processing instruction has no valid target", begin));
    std::size_t const close = m_doc.find("?>", target_end);
    if (close == std::string_view::npos)
        return std::unexpected(malformed("a processing instruction is not closed", begin));
    m_pos = close + 2;
    // The whole target must match: "xml-stylesheet" is an ordinary processing instruction.
    bool const declaration = slice(begin + 2, target_end) == "xml";
    return XmlEvent {
        .kind = declaration ? XmlEventKind::Declaration : XmlEventKind::ProcessingInstruction,
        .raw = slice(begin, m_pos),
        .text = slice(begin + 2, close),
    };
}

Result<XmlEvent> XmlReader::read_bang()
{
    std::size_t const begin = m_pos;
    auto const rest = m_doc.substr(begin);
    if (rest.starts_with("<!--")) {
        // The search starts after the four opening bytes, so their dashes cannot count as part of
        // the close: `<!-->` is still open.
        std::size_t const close = m_doc.find("-->", begin + 4);
        if (close == std::string_view::npos)
            return std::unexpected(malformed("a comment is not closed", begin));
        m_pos = close + 3;
        return XmlEvent { .kind = XmlEventKind::Comment, .raw = slice(begin, m_pos), .text = slice(begin + 4, close) };
    }
    if (rest.starts_with("<![CDATA[")) {
        // Skips the nine opening bytes. Up to the close, '<' and '&' are plain text:
        // `<![CDATA[a<b]]>` gives "a<b".
        std::size_t const close = m_doc.find("]]>", begin + 9);
        if (close == std::string_view::npos)
            return std::unexpected(malformed("a CDATA section is not closed", begin));
        m_pos = close + 3;
        return XmlEvent { .kind = XmlEventKind::CData, .raw = slice(begin, m_pos), .text = slice(begin + 9, close) };
    }
    if (rest.starts_with("<!DOCTYPE"))
        return read_doctype();
    return std::unexpected(malformed("unknown markup after '<!'", begin));
}

Result<XmlEvent> XmlReader::read_doctype()
{
    std::size_t const begin = m_pos;
    std::size_t const end = find_doctype_end(m_doc, begin + 9);
    if (end == std::string_view::npos)
        return std::unexpected(malformed("a document type declaration is not closed", begin));
    m_pos = end + 1;
    return XmlEvent { .kind = XmlEventKind::DocType, .raw = slice(begin, m_pos), .text = slice(begin + 9, end) };
}

// Hands the reference out undecoded: `&amp;` has length 5 and its text is "amp", without the '&'
// and ';'. A length of 0 marks a malformed one.
Result<XmlEvent> XmlReader::read_reference()
{
    std::size_t const begin = m_pos;
    std::size_t const length = reference_length(m_doc.substr(begin));
    if (length == 0)
        return std::unexpected(malformed("a reference is malformed", begin));
    m_pos = begin + length;
    return XmlEvent {
        .kind = XmlEventKind::Reference, .raw = slice(begin, m_pos), .text = slice(begin + 1, m_pos - 1)
    };
}

ResolvedName XmlReader::resolve_element(std::string_view qualified_name) const { return resolve(qualified_name, true); }

// Differs from `resolve_element` only for a name without a prefix, which the default namespace
// does not cover when it is an attribute.
ResolvedName XmlReader::resolve_attribute(std::string_view qualified_name) const
{
    return resolve(qualified_name, false);
}

// The map holds indexes, which stay valid when the vector grows. If a prefix bound at index 0 is
// declared again at index 3, the new binding records 0 as shadowed and the map then says 3;
// `unbind_to` puts the 0 back.
void XmlReader::bind(NamespaceBinding binding)
{
    auto const [innermost, inserted] = m_in_scope.try_emplace(binding.prefix, m_bindings.size());
    if (!inserted) {
        binding.shadowed = innermost->second;
        innermost->second = m_bindings.size();
    }
    m_bindings.push_back(binding);
}

// Undoes bindings newest first, the reverse of `bind`, so a shadowed index put back in the map
// refers to a binding still on the stack.
void XmlReader::unbind_to(std::size_t count)
{
    while (m_bindings.size() > count) {
        auto const& binding = m_bindings.back();
        if (binding.shadowed == no_binding)
            m_in_scope.erase(binding.prefix);
        else
            m_in_scope[binding.prefix] = binding.shadowed;
        m_bindings.pop_back();
    }
}

// The pointer goes into `m_bindings`, so it must not be kept across a `bind` or `unbind_to`.
XmlReader::NamespaceBinding const* XmlReader::binding_for(std::string_view prefix) const
{
    auto const found = m_in_scope.find(prefix);
    return found == m_in_scope.end() ? nullptr : &m_bindings[found->second];
}

// An undeclared prefix is not an error here: the name comes back as `Unbound`, with an empty `uri`
// left for the caller to judge. The split is at the first colon, so "a:b:c" has the local part
// "b:c".
ResolvedName XmlReader::resolve(std::string_view qualified_name, bool is_element) const
{
    auto const colon = qualified_name.find(':');
    if (colon == std::string_view::npos) {
        ResolvedName name { .local = qualified_name };
        if (!is_element)
            return name;
        // An undeclared default namespace ("xmlns=''") leaves the element in none.
        if (auto const* binding = binding_for({}); binding != nullptr && !binding->uri.empty()) {
            name.binding = Binding::Bound;
            name.uri = binding->uri;
            name.known = binding->known;
        }
        return name;
    }

    auto const prefix = qualified_name.substr(0, colon);
    ResolvedName name { .binding = Binding::Unbound, .local = qualified_name.substr(colon + 1) };
    // The prefixes xml and xmlns are bound by the XML namespace rules themselves, so they resolve
    // without a declaration in the document.
    if (prefix == "xml") {
        name.binding = Binding::Bound;
        name.uri = xml_namespace;
        return name;
    }
    if (prefix == "xmlns") {
        name.binding = Binding::Bound;
        name.uri = xmlns_namespace;
        return name;
    }
    if (auto const* binding = binding_for(prefix)) {
        name.binding = Binding::Bound;
        name.uri = binding->uri;
        name.known = binding->known;
    }
    return name;
}

} // namespace fenk::privacy
