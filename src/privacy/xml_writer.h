#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "privacy/xml_reader.h"

namespace fenk::privacy {

// Writes XML events back into a growable buffer, without indentation and without
// escaping anything again: every event is written in its usual markup around the
// bytes it was read from, and a tag that lost attributes is rebuilt from the ones
// that stay.
//
// Pieces taken from the source document that follow each other there are gathered
// into one run and copied in one go, so that writing an unchanged stretch of a
// packet costs one copy however many events it holds.
class XmlWriter {
public:
    // `source` is the document the events were read from; the output is reserved
    // at its length.
    explicit XmlWriter(std::string_view source);

    // Writes an event as read. An end tag loses any blanks after its name.
    void write_event(XmlEvent const& event);

    // Writes a start tag (or, with `empty`, an empty-element tag) made of the
    // element's name and the given attributes, each as one blank, its name, '=' and
    // its raw value in double quotes (single quotes when the value holds a double
    // quote, as it can only when it was read between single quotes).
    void begin_rebuilt_tag(std::string_view name);
    void add_rebuilt_attribute(XmlAttribute const& attribute);
    void end_rebuilt_tag(bool empty);

    // The written bytes; the writer is spent afterwards.
    std::string finish();

private:
    // Appends bytes that lie inside the source document.
    void copy(std::string_view piece);
    void append(std::string_view literal);
    void flush_run();

    std::string m_out;
    char const* m_run_begin { nullptr };
    char const* m_run_end { nullptr };
};

} // namespace fenk::privacy
