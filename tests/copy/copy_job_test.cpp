// The expiry thread of a finished copy's scan session.

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "copy/copy_job.h"
#include "security/scan_session.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;

// Starts one-file scan sessions and runs scan_session_expiry on a second thread, then changes the
// shared state and checks when that thread ends. The state is held by shared_ptr, and the
// generation number tells the session being watched from one that replaced it.
WrittenFile written(std::string path) { return WrittenFile { .path = std::move(path), .identity = { 1, 0, 1 } }; }

TEST(ScanSessionExpiry, a_session_replaced_or_cleared_ends_the_wait_long_before_the_hold)
{
    struct Case {
        char const* what;
        void (*after_start)(security::VtScanSessionState&);
    };
    Case const cases[] = {
        { "a later copy's session", [](auto& state) { security::start_scan_session(state, { written("/d/b") }); } },
        { "the session cleared", [](auto& state) { security::clear_scan_session(state); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = std::make_shared<security::VtScanSessionState>();
        security::start_scan_session(*state, { written("/d/a") });
        auto const generation = state->session->generation;
        // With a hold of an hour, a wait that ends within the seconds allowed below can't have
        // ended by reaching the hold.
        auto expiry = std::async(std::launch::async, [&] { scan_session_expiry(generation, state, 1h, 10ms); });
        EXPECT_EQ(expiry.wait_for(100ms), std::future_status::timeout) << "its own session keeps it waiting";
        c.after_start(*state);
        EXPECT_EQ(expiry.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(!state->session || state->session->generation != generation);
    }
}

TEST(ScanSessionExpiry, its_own_session_goes_at_the_hold_once_nobody_holds_it)
{
    auto state = std::make_shared<security::VtScanSessionState>();
    security::start_scan_session(*state, { written("/d/a") });
    // The hold has to be in place before the thread starts: with a hold time of 0s the session is
    // due at once and could be gone before the first check.
    security::hold_scan_session(*state, true);
    auto expiry
        = std::async(std::launch::async, [&] { scan_session_expiry(state->session->generation, state, 0s, 10ms); });
    EXPECT_EQ(expiry.wait_for(100ms), std::future_status::timeout) << "a held session stays";
    security::hold_scan_session(*state, false);
    EXPECT_EQ(expiry.wait_for(5s), std::future_status::ready);
    // Here nothing replaced the session, so the expiry itself must have cleared it.
    EXPECT_FALSE(state->session);
}

} // namespace
} // namespace fenk::copy
