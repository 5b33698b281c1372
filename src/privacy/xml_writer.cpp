/*
 * Builds the output from stretches of the source and short literals. While copied pieces touch,
 * copy only widens a pending pointer range; the bytes reach m_out in flush_run, which append and
 * finish call first so that the order holds. The source bytes must therefore stay alive and in
 * place until finish.
 */
#include "privacy/xml_writer.h"

namespace fenk::privacy {

XmlWriter::XmlWriter(std::string_view source) { m_out.reserve(source.size()); }

void XmlWriter::copy(std::string_view piece)
{
    if (piece.empty())
        return;
    if (m_run_end == piece.data()) {
        m_run_end += piece.size();
        return;
    }
    flush_run();
    m_run_begin = piece.data();
    m_run_end = piece.data() + piece.size();
}

void XmlWriter::append(std::string_view literal)
{
    flush_run();
    m_out += literal;
}

void XmlWriter::flush_run()
{
    if (m_run_begin != m_run_end)
        m_out.append(m_run_begin, m_run_end);
    m_run_begin = m_run_end = nullptr;
}

void XmlWriter::write_event(XmlEvent const& event)
{
    if (event.kind != XmlEventKind::EndTag) {
        copy(event.raw);
        return;
    }
    // "</" and the name stand together in the source; blanks before '>' are dropped.
    std::size_t const through_name = 2 + event.text.size();
    // For "</a >" the name ends at 3 and raw has 5 bytes instead of 4, so "</a" is copied and a
    // literal '>' completes the tag.
    if (event.raw.size() == through_name + 1) {
        copy(event.raw);
        return;
    }
    copy(event.raw.substr(0, through_name));
    append(">");
}

void XmlWriter::begin_rebuilt_tag(std::string_view name)
{
    append("<");
    copy(name);
}

void XmlWriter::add_rebuilt_attribute(XmlAttribute const& attribute)
{
    bool const single = attribute.raw_value.find('"') != std::string_view::npos;
    append(" ");
    copy(attribute.name);
    append(single ? "='" : "=\"");
    copy(attribute.raw_value);
    append(single ? "'" : "\"");
}

void XmlWriter::end_rebuilt_tag(bool empty) { append(empty ? "/>" : ">"); }

std::string XmlWriter::finish()
{
    flush_run();
    return std::move(m_out);
}

} // namespace fenk::privacy
