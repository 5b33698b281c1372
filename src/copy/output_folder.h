#pragma once

#include <filesystem>
#include <memory>

#include "platform/handles.h"
#include "support/result.h"

namespace fenk::copy {

// An open folder that outputs are created in, with the path it was reached by (for
// messages, events and the shell notices). Outputs keep a shared reference, so a
// folder stays open while a file in it is being written even when the job's folder
// cache has let it go.
struct OutputFolder {
    platform::FolderHandle handle;
    std::filesystem::path path;
};

using OutputFolderRef = std::shared_ptr<OutputFolder const>;

// Opens a folder the user named (links in its path followed: the user chose it).
Result<OutputFolderRef> open_output_folder(std::filesystem::path const& path);

} // namespace fenk::copy
