#pragma once

// A thread starter for tests that must see work go on when threads cannot start.

#include <atomic>
#include <cstddef>

#include "support/thread_pool.h"

namespace fenk::testkit {

// Starts the first `allowed` threads and refuses every one after them with
// std::system_error, as a system out of threads would; counts the refusals in `refused`
// when given (it must outlive the starter).
ThreadStarter starting_only(std::size_t allowed, std::atomic<std::size_t>* refused = nullptr);

} // namespace fenk::testkit
