#include "testkit/fault_injection.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string_view>

#ifdef FIU_ENABLE
#include <fiu-control.h>
#include <fiu.h>
#endif

namespace fenk::testkit {
namespace {

#ifdef FIU_ENABLE
// One counted point at a time is enough for the tests; libfiu's external callback
// carries no state of its own.
std::atomic<unsigned> calls_to_pass { 0 };
std::atomic<int> counted_error { 0 };

int fail_after_count(char const*, int* failnum, void** failinfo, unsigned*)
{
    unsigned remaining = calls_to_pass.load();
    while (remaining > 0) {
        if (calls_to_pass.compare_exchange_weak(remaining, remaining - 1))
            return 0;
    }
    *failnum = 1;
    *failinfo = reinterpret_cast<void*>(static_cast<std::intptr_t>(counted_error.load()));
    return 1;
}

// The counter's and the n-th call's state: the calls may come from any of a copy's
// threads.
std::mutex counted_mutex;
std::map<std::string, unsigned> counted_calls;
unsigned nth_seen { 0 };
unsigned nth_index { 0 };
int nth_error { 0 };
bool nth_every { false };
bool nth_fired { false };

constexpr std::string_view point_prefix = "fenk/sys/";

int count_call(char const* name, int*, void**, unsigned*)
{
    std::string_view call(name);
    if (call.starts_with(point_prefix))
        call.remove_prefix(point_prefix.size());
    std::lock_guard const lock(counted_mutex);
    ++counted_calls[std::string(call)];
    return 0;
}

int fail_nth_call(char const*, int* failnum, void** failinfo, unsigned*)
{
    std::lock_guard const lock(counted_mutex);
    unsigned const seen = nth_seen++;
    if (seen < nth_index || (seen > nth_index && !nth_every))
        return 0;
    nth_fired = true;
    *failnum = 1;
    *failinfo = reinterpret_cast<void*>(static_cast<std::intptr_t>(nth_error));
    return 1;
}

void initialise_once()
{
    static bool const initialised = [] {
        fiu_init(0);
        return true;
    }();
    (void)initialised;
}
#endif

} // namespace

bool fault_injection_available()
{
#ifdef FIU_ENABLE
    return true;
#else
    return false;
#endif
}

InjectedFault::InjectedFault(std::string call, [[maybe_unused]] int error_number, [[maybe_unused]] unsigned skip_calls,
    [[maybe_unused]] Failures failures)
    : m_point("fenk/sys/" + call)
{
#ifdef FIU_ENABLE
    initialise_once();
    auto* const info = reinterpret_cast<void*>(static_cast<std::intptr_t>(error_number));
    unsigned const flags = failures == Failures::Once ? FIU_ONETIME : 0;
    int result = 0;
    if (skip_calls == 0) {
        result = fiu_enable(m_point.c_str(), 1, info, flags);
    } else {
        calls_to_pass = skip_calls;
        counted_error = error_number;
        result = fiu_enable_external(m_point.c_str(), 1, info, flags, fail_after_count);
    }
    if (result != 0)
        throw std::runtime_error("cannot enable the fault point " + m_point);
#else
    throw std::runtime_error("this build has no fault points");
#endif
}

InjectedFault::~InjectedFault()
{
#ifdef FIU_ENABLE
    fiu_disable(m_point.c_str());
#endif
}

CallCounter::CallCounter(std::vector<std::string> calls)
{
#ifdef FIU_ENABLE
    initialise_once();
    {
        std::lock_guard const lock(counted_mutex);
        counted_calls.clear();
    }
    // One point each: libfiu tells a callback the name that was enabled, so a
    // wildcard would not say which call came.
    for (auto const& call : calls) {
        m_points.push_back("fenk/sys/" + call);
        if (fiu_enable_external(m_points.back().c_str(), 1, nullptr, 0, count_call) != 0)
            throw std::runtime_error("cannot enable the fault point " + m_points.back());
    }
#else
    (void)calls;
    throw std::runtime_error("this build has no fault points");
#endif
}

CallCounter::~CallCounter()
{
#ifdef FIU_ENABLE
    for (auto const& point : m_points)
        fiu_disable(point.c_str());
#endif
}

std::map<std::string, unsigned> CallCounter::counts() const
{
#ifdef FIU_ENABLE
    std::lock_guard const lock(counted_mutex);
    return counted_calls;
#else
    return {};
#endif
}

NthCallFault::NthCallFault(std::string call, [[maybe_unused]] int error_number, [[maybe_unused]] unsigned index,
    [[maybe_unused]] InjectedFault::Failures failures)
    : m_point("fenk/sys/" + call)
{
#ifdef FIU_ENABLE
    initialise_once();
    {
        std::lock_guard const lock(counted_mutex);
        nth_seen = 0;
        nth_index = index;
        nth_error = error_number;
        nth_every = failures == InjectedFault::Failures::Every;
        nth_fired = false;
    }
    if (fiu_enable_external(m_point.c_str(), 1, nullptr, 0, fail_nth_call) != 0)
        throw std::runtime_error("cannot enable the fault point " + m_point);
#else
    throw std::runtime_error("this build has no fault points");
#endif
}

NthCallFault::~NthCallFault()
{
#ifdef FIU_ENABLE
    fiu_disable(m_point.c_str());
#endif
}

bool NthCallFault::fired() const
{
#ifdef FIU_ENABLE
    std::lock_guard const lock(counted_mutex);
    return nth_fired;
#else
    return false;
#endif
}

} // namespace fenk::testkit
