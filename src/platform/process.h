#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/result.h"

namespace fenk::platform {

std::uint32_t process_id();

// The full path of the running program.
Result<std::filesystem::path> current_executable();

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. Fails
// only when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

// Raises the soft limit of open files to the hard limit, so that long copies never
// run short of descriptors. Failures are ignored.
void raise_open_file_limit();

// Hands the free pages of every heap back to the system. Takes a few milliseconds
// after a large piece of work.
void release_free_memory();

// Milliseconds since 1970-01-01 UTC by the wall clock; 0 when the clock reads
// earlier than that.
std::uint64_t unix_time_ms();

} // namespace fenk::platform
