/*
 * Makes chosen system calls of the platform layer fail, or counts them, through libfiu points
 * named after the call. Simple faults are left to libfiu; counting and failing the n-th call go
 * through callbacks that share the state below under one mutex. Constructors enable points and
 * destructors disable them, so an effect lasts as long as its object. Without FIU_ENABLE the
 * constructors throw.
 */
#include "testkit/fault_injection.h"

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
// The counter's and the n-th call's state: one counted point at a time (libfiu's
// external callback carries no state of its own), and the calls may come from any
// of a copy's threads.
std::mutex counted_mutex;
std::map<std::string, unsigned> counted_calls;
// nth_seen counts the calls since arming and nth_index is the number of the first one to fail,
// both from 0.
unsigned nth_seen { 0 };
unsigned nth_index { 0 };
int nth_error { 0 };
bool nth_every { false };
bool nth_fired { false };

constexpr std::string_view point_prefix = "fenk/sys/";

// Returning 0 tells libfiu not to fail the call. The prefix is removed so that the counts have the
// names the caller passed in.
int count_call(char const* name, int*, void**, unsigned*)
{
    std::string_view call(name);
    if (call.starts_with(point_prefix))
        call.remove_prefix(point_prefix.size());
    std::lock_guard const lock(counted_mutex);
    ++counted_calls[std::string(call)];
    return 0;
}

// With nth_index 2, calls 0 and 1 pass and call 2 fails; call 3 passes again unless nth_every is
// set. A failing call returns 1 and hands over the error number inside the pointer, which is not
// an address.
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

// Arms fail_nth_call: the call numbered `index` fails, and with Failures::Every each
// one after it too.
void fail_from(unsigned index, int error_number, InjectedFault::Failures failures)
{
    // Resets the whole state in one step. It must run before the point is enabled, or early calls
    // would be judged by the numbers of an earlier fault.
    std::lock_guard const lock(counted_mutex);
    nth_seen = 0;
    nth_index = index;
    nth_error = error_number;
    nth_every = failures == InjectedFault::Failures::Every;
    nth_fired = false;
}

void initialise_once()
{
    // A static local is initialised once even when threads race, so fiu_init runs once in the
    // process however many objects are made.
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
    // This flag serves the direct path only. On the counted path nth_every decides whether later
    // calls fail too.
    unsigned const flags = failures == Failures::Once ? FIU_ONETIME : 0;
    int result = 0;
    // With nothing to skip, libfiu needs no callback. Otherwise the number of calls to skip is
    // also the index of the first to fail: skipping 3 lets calls 0, 1 and 2 pass and fails call 3.
    if (skip_calls == 0) {
        result = fiu_enable(m_point.c_str(), 1, info, flags);
    } else {
        fail_from(skip_calls, error_number, failures);
        result = fiu_enable_external(m_point.c_str(), 1, nullptr, 0, fail_nth_call);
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
        // Cleared before the points are enabled, so that the counts begin with this object.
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
    // Returns a copy, since other threads may still be counting. A call that never came has no
    // entry, rather than a zero.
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
    fail_from(index, error_number, failures);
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
    // False means that the run made too few calls to reach the index, which tells a sweep over the
    // indices that it can stop.
    std::lock_guard const lock(counted_mutex);
    return nth_fired;
#else
    return false;
#endif
}

} // namespace fenk::testkit
