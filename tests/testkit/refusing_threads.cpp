/*
 * Makes a thread starter that works a set number of times and then fails as std::thread does when
 * the system has no threads left.
 */
#include "refusing_threads.h"

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace fenk::testkit {

ThreadStarter starting_only(std::size_t allowed, std::atomic<std::size_t>* refused)
{
    // Shared, so copies of the starter draw on one count.
    auto started = std::make_shared<std::atomic<std::size_t>>(0);
    return [started, allowed, refused](std::function<void()> body) {
        // fetch_add gives the count before this call: with 2 allowed, calls seeing 0 and 1 start
        // and the third, seeing 2, throws.
        if (started->fetch_add(1) >= allowed) {
            if (refused)
                ++*refused;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    };
}

} // namespace fenk::testkit
