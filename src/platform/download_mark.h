#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/handles.h"
#include "support/result.h"

namespace fenk::platform {

// The downloaded-from-the-internet mark of a file (Windows' `:Zone.Identifier`
// stream). On Linux: the user extended attributes user.Zone.Identifier,
// user.xdg.origin.url and user.xdg.referrer.url, those that the file has.
struct DownloadMark {
    std::vector<std::pair<std::string, std::string>> attributes; // name, value

    bool empty() const { return attributes.empty(); }
};

// The mark of an open file. A file without one, or on a file system that keeps no
// user attributes (ENODATA, ENOTSUP), gives an empty mark; any other failure is the
// operating-system error.
Result<DownloadMark> read_download_mark(FileHandle const& file);

// Writes the mark onto an open file; an empty mark writes nothing. Fails with the
// operating-system error of the first attribute that cannot be written.
Result<void> write_download_mark(FileHandle const& file, DownloadMark const& mark);

} // namespace fenk::platform
