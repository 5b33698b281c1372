/*
 * Turns the text of a clipboard file list into local paths: parse_file_list cuts it into lines and
 * hands each URI to local_path_of_uri, whose empty answer means "not a local file".
 */
#include "platform/linux/uri_list.h"

#include "support/text.h"

namespace fenk::platform {

std::string local_path_of_uri(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    // substr stops at the text's end, so a URI shorter than the scheme just compares unequal.
    if (!equal_ignoring_ascii_case(uri.substr(0, scheme.size()), scheme))
        return {};
    uri.remove_prefix(scheme.size());
    auto const slash = uri.find('/');
    if (slash == std::string_view::npos)
        return {};
    auto const host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return {};
    auto const encoded = uri.substr(slash);
    // Checked before decoding, so %3F in a file name still becomes a literal question mark.
    if (encoded.find_first_of("?#") != std::string_view::npos)
        return {};
    auto path = percent_decoded(encoded);
    if (!path || path->find('\0') != std::string::npos)
        return {};
    return *path;
}

ParsedFileList parse_file_list(std::string_view text, FileListFormat format)
{
    ParsedFileList parsed;
    bool first = true;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        bool const is_operation = first && format == FileListFormat::GnomeCopiedFiles;
        first = false;
        if (is_operation || line.empty() || line.front() == '#')
            continue;
        // Counted before the path is known: three URIs, one on another host, give listed 3 and two
        // paths.
        ++parsed.listed;
        if (auto path = local_path_of_uri(line); !path.empty())
            parsed.local_paths.push_back(std::move(path));
    }
    return parsed;
}

} // namespace fenk::platform
