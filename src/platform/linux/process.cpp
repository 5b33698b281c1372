/*
 * Reads facts about the running process and adjusts its threads, limits and memory. The pthread
 * calls return their error code instead of setting errno, so those codes go straight to os_error,
 * while readlink goes through last_os_error.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace fenk::platform {

std::uint32_t process_id() { return static_cast<std::uint32_t>(getpid()); }

Result<std::filesystem::path> current_executable()
{
    std::string buffer(PATH_MAX, '\0');
    ssize_t const length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
        return std::unexpected(last_os_error("readlink", "/proc/self/exe"));
    // readlink cuts a long path without an error, so a full buffer may hold only part of it and is
    // refused.
    if (static_cast<std::size_t>(length) >= buffer.size())
        return std::unexpected(os_error("readlink", ENAMETOOLONG, "/proc/self/exe"));
    buffer.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(buffer);
}

// Waits for the thread to end, so work may use the caller's locals. An exception that leaves work
// ends the process.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> guard(&attributes, pthread_attr_destroy);
    if (int const failed = pthread_attr_setstacksize(&attributes, stack_bytes))
        return std::unexpected(os_error("pthread_attr_setstacksize", failed));

    auto body = std::make_unique<std::function<void()>>(std::move(work));
    pthread_t thread {};
    int const failed = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(argument));
            (*owned)();
            return nullptr;
        },
        body.get());
    // No thread was started, so body still owns the work and frees it.
    if (failed)
        return std::unexpected(os_error("pthread_create", failed));
    body.release(); // the thread owns it now
    pthread_join(thread, nullptr);
    return {};
}

void raise_open_file_limit()
{
    rlimit limit {};
    // Raising the soft limit up to the hard one needs no privilege; if it fails, the old limit
    // stays.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void release_free_memory() { malloc_trim(0); }

std::uint64_t unix_time_ms()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge value.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

} // namespace fenk::platform
