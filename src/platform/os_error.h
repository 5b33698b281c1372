#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/error.h"

namespace fenk::platform {

// The error for a failed system call, with the Windows code this platform maps its
// native code to. EINTR never reaches here: the wrappers retry it.
Error os_error(std::string_view call, int native_code, std::filesystem::path path = {});

// The same for the calling thread's last error (errno).
Error last_os_error(std::string_view call, std::filesystem::path path = {});

// "{system text} (os error {windows code})" for a native code.
std::string os_error_message(int native_code);

// The Windows code a native code is reported as. `call` tells the two meanings of
// "already exists" apart: 183 for renames and folder creation, 80 otherwise.
WindowsCode windows_code_for(int native_code, std::string_view call = {});

} // namespace fenk::platform
