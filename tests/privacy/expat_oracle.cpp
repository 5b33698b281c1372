/*
 * Turns a document into a list of start and end lines twice, once through expat and once through
 * the project's own reader, and reports where the two lists differ. Both sides write names in the
 * same form, with the namespace URI in front, so that the lists can be compared as plain text.
 * Documents that expat rejects are not compared.
 */
#include "privacy/expat_oracle.h"

#include <expat.h>

#include "privacy/xml_reader.h"

namespace fenk::privacy::testing {
namespace {

// XML 1.0 does not allow this character in a document, so it cannot occur in a URI or a name and
// make the joined form ambiguous.
constexpr char separator = '\x01';

void on_start(void* user, XML_Char const* name, XML_Char const** attributes)
{
    auto& outline = *static_cast<Outline*>(user);
    std::string line = "start " + std::string(name);
    // expat passes names and values in turn, ended by a null pointer, hence the step of two.
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2)
        line += " " + std::string(attributes[i]) + "=" + std::string(attributes[i + 1]);
    outline.push_back(std::move(line));
}

void on_end(void* user, XML_Char const* name) { static_cast<Outline*>(user)->push_back("end " + std::string(name)); }

// Builds the same form that expat gives its handlers: URI, separator, local name, or the bare
// local name when no namespace applies.
std::string expanded(ResolvedName const& name)
{
    if (name.binding != Binding::Bound)
        return std::string(name.local);
    return std::string(name.uri) + separator + std::string(name.local);
}

// expat's namespace mode does not report these as attributes by default, so the reader's side has
// to leave them out as well.
bool is_declaration(std::string_view attribute_name)
{
    return attribute_name == "xmlns" || attribute_name.starts_with("xmlns:");
}

std::string join(Outline const& outline)
{
    std::string text;
    for (auto const& line : outline) {
        // Shows the unprintable separator as a bar in the failure text.
        for (char const c : line)
            text += c == separator ? '|' : c;
        text += '\n';
    }
    return text;
}

} // namespace

std::optional<Outline> expat_outline(std::string_view document)
{
    XML_Parser parser = XML_ParserCreateNS("UTF-8", separator);
    Outline outline;
    XML_SetUserData(parser, &outline);
    XML_SetElementHandler(parser, on_start, on_end);
    // XML_TRUE marks this as the last piece, so an unclosed element is an error and does not wait
    // for more input.
    auto const status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    // Freed before the status is tested, so both ways out release the parser.
    XML_ParserFree(parser);
    if (status != XML_STATUS_OK)
        return std::nullopt;
    return outline;
}

std::optional<Outline> reader_outline(std::string_view document)
{
    XmlReader reader(document);
    Outline outline;
    while (true) {
        auto const event = reader.next();
        if (!event)
            return std::nullopt;
        switch (event->kind) {
        case XmlEventKind::StartTag:
        case XmlEventKind::EmptyTag: {
            std::string line = "start " + expanded(reader.resolve_element(reader.element_name()));
            for (auto const& attribute : reader.attributes()) {
                if (is_declaration(attribute.name))
                    continue;
                // expat reports values with their references already expanded, so the raw value
                // must be expanded before the two can match.
                auto const value = expand_attribute_value(attribute.raw_value);
                if (!value)
                    return std::nullopt;
                line += " " + expanded(reader.resolve_attribute(attribute.name)) + "=" + *value;
            }
            outline.push_back(std::move(line));
            // expat calls both handlers for an empty element, so one event has to give two lines
            // here.
            if (event->kind == XmlEventKind::EmptyTag)
                outline.push_back("end " + expanded(reader.resolve_element(reader.element_name())));
            break;
        }
        case XmlEventKind::EndTag:
            outline.push_back("end " + expanded(reader.resolve_element(event->text)));
            break;
        case XmlEventKind::End:
            return outline;
        // Other events add no line, so a difference in text or comments goes unreported.
        default:
            break;
        }
    }
}

// An empty result means either that the outlines agree or that no comparison was made.
std::string disagreement_with_expat(std::string_view document)
{
    // This is a plain text search, so the same characters inside a comment also skip the document.
    if (document.find("<!DOCTYPE") != std::string_view::npos)
        return {};
    auto const by_expat = expat_outline(document);
    if (!by_expat)
        return {};
    auto const by_reader = reader_outline(document);
    if (!by_reader)
        return "expat accepts the document, the reader fails";
    if (*by_reader != *by_expat)
        return "outlines differ:\nexpat:\n" + join(*by_expat) + "reader:\n" + join(*by_reader);
    return {};
}

} // namespace fenk::privacy::testing
