#include "testkit/fault_injection.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>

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

} // namespace fenk::testkit
