/*
 * Runs an XML pull reader over short in-memory documents and checks the events, names, offsets and
 * error texts it yields. Two helpers carry much of the work: one flattens the events into strings
 * that end in "eof[]" or an error, the other feeds the events to a writer so that the output can
 * be compared with the input. Namespace checks ask the reader itself to resolve names between
 * calls to next(), so they depend on where the reader stands. Further tests hold the reader
 * against expat, first where the two must agree and then where the reader deliberately accepts
 * more. Attribute value expansion is tested alone, without a reader.
 */
#include <gtest/gtest.h>

#include "privacy/expat_oracle.h"
#include "privacy/xml_reader.h"
#include "privacy/xml_writer.h"
#include "privacy/xmp_names.h"

namespace fenk::privacy {
namespace {

using namespace testing;

// The short names become part of the expected strings in the tests, so changing one means changing
// those strings too.
char const* kind_name(XmlEventKind kind)
{
    // There is no default case, which lets a compiler warn when an enumerator has no name here.
    switch (kind) {
    case XmlEventKind::StartTag:
        return "start";
    case XmlEventKind::EmptyTag:
        return "empty";
    case XmlEventKind::EndTag:
        return "end";
    case XmlEventKind::Text:
        return "text";
    case XmlEventKind::CData:
        return "cdata";
    case XmlEventKind::Comment:
        return "comment";
    case XmlEventKind::Declaration:
        return "decl";
    case XmlEventKind::ProcessingInstruction:
        return "pi";
    case XmlEventKind::DocType:
        return "doctype";
    case XmlEventKind::Reference:
        return "ref";
    case XmlEventKind::End:
        return "eof";
    }
    // Reached only by a value that matches no case above; the "?" would then show up in a failed
    // comparison.
    return "?";
}

// "kind[text]" per event, or the error text at the end.
std::vector<std::string> events_of(std::string_view document)
{
    // Reading stops at the first error, so a result has at most one error entry and it is the
    // last. The texts are copied into strings, and the result can therefore outlive the reader.
    XmlReader reader(document);
    std::vector<std::string> out;
    while (true) {
        auto const event = reader.next();
        if (!event) {
            out.push_back("error: " + event.error().message());
            return out;
        }
        // The entry is added before the check for the end, which is why a complete run finishes
        // with "eof[]".
        out.push_back(std::string(kind_name(event->kind)) + "[" + std::string(event->text) + "]");
        if (event->kind == XmlEventKind::End)
            return out;
    }
}

// Every event written back as read.
std::string round_trip(std::string_view document)
{
    // Reader and writer are both set up on the same document, and events go straight from one to
    // the other without being changed.
    XmlReader reader(document);
    XmlWriter writer(document);
    while (true) {
        auto const event = reader.next();
        // An error ends the loop just as the end of input does. The output then lacks the rest of
        // the document, so a comparison with the full text still fails.
        if (!event || event->kind == XmlEventKind::End)
            return writer.finish();
        writer.write_event(*event);
    }
}

TEST(XmlReader, hands_out_every_event_with_the_bytes_it_was_read_from)
{
    // The string is built from a plain literal, so it stops before the written "\0" and its last
    // counted byte is the line feed. The literal also packs in the awkward cases: a '>' inside a
    // quoted value, an entity declaration inside the DOCTYPE, and blanks before the closing of a
    // tag.
    std::string const document = "\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'x'>]><!--c--><?pi data?>"
                                 "<r a='1' b=\"2>\">t&amp;u&#x41;<![CDATA[<x>]]><e/><f  /></r  >\n\0";
    // Texts come without their delimiters: "&amp;" gives "amp" and "<!--c-->" gives "c". Blanks
    // stay in "empty[f  ]" but are gone from "end[r]", and the byte order mark yields no event.
    // The last text needs an explicit length of 8 (five bytes of "text[", line feed, NUL,
    // bracket), since a plain literal would end at the NUL.
    std::vector<std::string> const expected = {
        "decl[xml version='1.0']",
        "doctype[ r [<!ENTITY e 'x'>]]",
        "comment[c]",
        "pi[pi data]",
        "start[r a='1' b=\"2>\"]",
        "text[t]",
        "ref[amp]",
        "text[u]",
        "ref[#x41]",
        "cdata[<x>]",
        "empty[e]",
        "empty[f  ]",
        "end[r]",
        std::string("text[\n\0]", 8),
        "eof[]",
    };
    // The extra byte is the string's own terminator, which data() guarantees at that position. It
    // puts a real NUL after the line feed, and the reader must hand it out as text.
    EXPECT_EQ(events_of(std::string_view(document.data(), document.size() + 1)), expected);
}

TEST(XmlReader, writing_every_event_back_reproduces_the_document_except_blanks_in_end_tags_and_the_bom)
{
    // The byte order mark here sits inside an attribute-like value, so it must survive; only one
    // at the very start is dropped. The CDATA section holds just "]]", directly before its own
    // "]]>", which would trip a search that consumes brackets in pairs.
    std::string const body
        = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:a xmlns:x='u'\r\n  x:b = 'v'>"
          "<!-- - -->t&lt;<![CDATA[]]]]><c/><d\t/></x:a>   \n<?xpacket end='w'?>";
    EXPECT_EQ(round_trip(body), body);
    EXPECT_EQ(round_trip("\xEF\xBB\xBF" + body), body);
    EXPECT_EQ(round_trip("<a><b></b \n></a\t>"), "<a><b></b></a>");
}

TEST(XmlReader, open_elements_at_the_end_are_no_error)
{
    // The end event comes with two elements still open, so balance is checked only when an end tag
    // arrives.
    EXPECT_EQ(events_of("<a><b>text"), (std::vector<std::string> { "start[a]", "start[b]", "text[text]", "eof[]" }));
}

TEST(XmlReader, names_resolve_against_the_declarations_in_scope)
{
    // The element c clears the default namespace and rebinds p for its own content. After it
    // closes, p must mean urn:p again, which p:e shows, while q is never declared.
    std::string_view const document = "<a xmlns='urn:d' xmlns:p='urn:p'>"
                                      "<p:b p:x='1' y='2' xml:lang='en'/>"
                                      "<c xmlns='' xmlns:p='http://ns.adobe.com/exif/1.0/'><p:GPSx/></c>"
                                      "<q:d/><p:e/></a>";
    XmlReader reader(document);
    std::vector<std::string> seen;
    auto describe = [](ResolvedName const& name) {
        switch (name.binding) {
        case Binding::NoNamespace:
            return "none:" + std::string(name.local);
        case Binding::Unbound:
            return "unbound:" + std::string(name.local);
        case Binding::Bound:
            break;
        }
        return std::string(name.uri) + (name.known == KnownNamespace::ExifSchema ? "(exif)" : "") + ":"
            + std::string(name.local);
    };
    // Names are resolved while their event is the current one, because the bindings in force
    // change as reading goes on.
    while (true) {
        auto const event = reader.next();
        ASSERT_TRUE(event.has_value()) << event.error().message();
        if (event->kind == XmlEventKind::End)
            break;
        if (event->kind == XmlEventKind::StartTag || event->kind == XmlEventKind::EmptyTag) {
            std::string line = describe(reader.resolve_element(reader.element_name()));
            for (auto const& attribute : reader.attributes())
                line += " " + describe(reader.resolve_attribute(attribute.name));
            seen.push_back(line);
        }
        // The scope of an element must still hold when its end tag is handed out. For </c> the
        // answer is "none:c"; had the scope been dropped already, the outer default would give
        // "urn:d:c".
        if (event->kind == XmlEventKind::EndTag)
            seen.push_back("/" + describe(reader.resolve_element(event->text)));
    }
    // The default declaration "xmlns" is itself an unprefixed attribute: no namespace.
    std::vector<std::string> const expected = {
        "urn:d:a none:xmlns http://www.w3.org/2000/xmlns/:p",
        "urn:p:b urn:p:x none:y http://www.w3.org/XML/1998/namespace:lang",
        "none:c none:xmlns http://www.w3.org/2000/xmlns/:p",
        "http://ns.adobe.com/exif/1.0/(exif):GPSx",
        "/none:c",
        "unbound:d",
        "urn:p:e",
        "/urn:d:a",
    };
    EXPECT_EQ(seen, expected);
}

TEST(XmlReader, faults)
{
    struct FaultCase {
        std::string_view document;
        std::string_view error;
    };
    // Offsets count from 0 and name either the exact spot or the start of the markup. In "<a
    // b=1/>" the unquoted value is at byte 5, while a repeated attribute or a bad namespace
    // declaration is reported at the '<' of its tag. The xml prefix and its namespace belong
    // together, so binding either one to something else gives the same error.
    FaultCase const cases[] = {
        { "<a", "the input ends inside a tag at byte 0" },
        { "<", "the input ends inside a tag at byte 0" },
        { "<a b='1'", "the input ends inside a tag at byte 0" },
        { "< a/>", "a tag has no valid name at byte 0" },
        { "<a b/>", "an attribute has no value at byte 3" },
        { "<a b=1/>", "an attribute value is not quoted at byte 5" },
        { "<a b='1/>", "an attribute value is not closed at byte 5" },
        { "<a b='1'c='2'/>", "attributes are not separated by white space at byte 8" },
        { "<a b='<'/>", "an attribute value holds '<' or a malformed reference at byte 6" },
        { "<a b='&x'/>", "an attribute value holds '<' or a malformed reference at byte 6" },
        { "<a b='1' b='2'/>", "the attribute b is given twice at byte 0" },
        { "<a / >", "a '/' in a tag is not followed by '>' at byte 3" },
        { "</a>", "the end tag </a> has no start tag at byte 0" },
        { "<a></b>", "the end tag </b> does not match <a> at byte 3" },
        { "<a></a x>", "an end tag holds more than its name at byte 7" },
        { "<a></a", "the input ends inside an end tag at byte 3" },
        { "<!-- x", "a comment is not closed at byte 0" },
        { "<![CDATA[ x", "a CDATA section is not closed at byte 0" },
        { "<?pi", "a processing instruction is not closed at byte 0" },
        { "<? x?>", "a processing instruction has no valid target at byte 0" },
        { "<!DOCTYPE a [ ", "a document type declaration is not closed at byte 0" },
        { "<!ELEMENT a>", "unknown markup after '<!' at byte 0" },
        { "a & b", "a reference is malformed at byte 2" },
        { "&#xZ;", "a reference is malformed at byte 0" },
        { "<a xmlns:xmlns='urn:x'/>", "the prefix xmlns cannot be declared at byte 0" },
        { "<a xmlns:xml='urn:x'/>", "the prefix xml and its namespace cannot be bound elsewhere at byte 0" },
        { "<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
            "the prefix xml and its namespace cannot be bound elsewhere at byte 0" },
        { "<a xmlns='http://www.w3.org/2000/xmlns/'/>", "the xmlns namespace cannot be bound at byte 0" },
        { "<a xmlns:p=''/>", "the prefix p is bound to an empty name at byte 0" },
        { "<a xmlns:='urn:x'/>", "a namespace declaration has an empty prefix at byte 0" },
        { "<a xmlns:p='&bogus;'/>", "the namespace declaration xmlns:p is malformed at byte 0" },
    };
    // Only the last entry is compared, so events read before the fault are not checked here.
    for (auto const& c : cases)
        EXPECT_EQ(events_of(c.document).back(), "error: " + std::string(c.error)) << c.document;
}

// Documents that expat accepts, chosen for the places where a hand-written reader
// goes wrong: quotes and '>' inside values, white space and references inside
// namespace names, scopes that end and resume, markup that looks like tags.
TEST(XmlReader, agrees_with_expat_on_well_formed_documents)
{
    std::string_view const documents[] = {
        "<a/>",
        "<?xml version='1.0' encoding='UTF-8'?>\n<a b=\"x>y\" c='\"' d=\"'\"><!-- <b> --><![CDATA[</a>]]></a>",
        "<a xmlns='urn:one'><b xmlns=''><c/></b><d/></a>",
        "<p:a xmlns:p='urn:p'><p:b xmlns:p='urn:q'><p:c/></p:b><p:d/></p:a>",
        "<a xmlns:e='http://ns.adobe.com/exif/1.0&#x2F;' e:GPSAltitude='1'/>",
        "<a xmlns:e=' urn:x\r\n\t' e:v='a&#10;b\r\nc&lt;&amp;&gt;&apos;&quot;'/>",
        "<a xml:lang='en'><b xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:space='preserve'/></a>",
        "<a\n  b = '1'\n  c\t=\t\"2\"\n/>",
        "<?pi <a> ?><a><?q ?>x<![CDATA[]]>y</a><!-- after --><?pi?>",
        "\xEF\xBB\xBF<a>\xC3\xA9</a>",
        "<a><b><c><d><e><f/></e></d></c></b></a>",
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:GPSLatitude='1'>"
        "<exif:GPSLongitude>2</exif:GPSLongitude></rdf:Description></rdf:RDF></x:xmpmeta>",
    };
    for (auto const document : documents) {
        // Acceptance by expat is asserted first, so a document with a typing mistake ends the test
        // here instead of being compared.
        ASSERT_TRUE(expat_outline(document).has_value()) << "expat should accept: " << document;
        EXPECT_EQ(disagreement_with_expat(document), "") << document;
    }
}

// What the reader accepts although expat does not, because real packets need it.
TEST(XmlReader, is_more_lenient_than_expat_where_packets_need_it)
{
    // The NUL is appended as a char because a literal would end at it. The string has a name
    // because the array below holds only views, and a temporary would be gone before the loop
    // runs.
    std::string const trailing_nul = std::string("<a/>\n") + '\0';
    std::string_view const documents[] = {
        trailing_nul, // padding ended by a NUL
        "<a><b>", // elements open at the end
        "<a><exif:GPSLatitude/></a>", // an undeclared prefix
        "<a>&nbsp;</a>", // a reference to an undeclared entity
        "<a/><b/>", // more than one root
    };
    for (auto const document : documents) {
        // Both sides are checked: a document that expat came to accept would no longer show any
        // leniency and would fail here.
        EXPECT_FALSE(expat_outline(document).has_value()) << document;
        EXPECT_TRUE(reader_outline(document).has_value()) << document;
    }
}

TEST(XmlReader, expands_attribute_values_like_an_xml_processor)
{
    // Raw white space turns into blanks, with "\r\n" counting as one, but a tab written as &#9;
    // stays a tab. U+10000 becomes the four UTF-8 bytes F0 90 80 80.
    EXPECT_EQ(expand_attribute_value("a\r\nb\rc\nd\te&#9;f&#x10000;&lt;").value(), "a b c d e\tf\xF0\x90\x80\x80<");
    // These fail because XML allows no such character: zero, a surrogate, and a number above
    // 10FFFF. The last one, &nbsp;, fails as an entity that XML does not predefine.
    EXPECT_FALSE(expand_attribute_value("&#0;").has_value());
    EXPECT_FALSE(expand_attribute_value("&#xD800;").has_value());
    EXPECT_FALSE(expand_attribute_value("&#x110000;").has_value());
    EXPECT_FALSE(expand_attribute_value("&nbsp;").has_value());
}

} // namespace
} // namespace fenk::privacy
