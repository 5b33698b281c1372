#pragma once

#include <map>
#include <string>
#include <vector>

namespace fenk::testkit {

// Makes a system call of the platform layer fail while it lives: the libfiu point
// "fenk/sys/{call}" (platform/linux/syscall.h) injects `error_number` instead of
// calling the kernel. Only in builds with fault points (FIU_ENABLE); check
// fault_injection_available() first and skip otherwise.
class InjectedFault {
public:
    enum class Failures { Every, Once };

    // Fails every call from now on, or, with `skip_calls`, lets that many calls pass
    // first and fails the rest; with Failures::Once only the first call that would
    // fail does.
    InjectedFault(std::string call, int error_number, unsigned skip_calls = 0, Failures failures = Failures::Every);
    ~InjectedFault();
    InjectedFault(InjectedFault const&) = delete;
    InjectedFault& operator=(InjectedFault const&) = delete;

private:
    std::string m_point;
};

// Counts, by call ("write", "openat", ...), the calls of the platform layer that reach
// their fault points while it lives, and fails none of them: what a run uses, for a
// sweep of faults over it. Not together with an InjectedFault or another counter.
class CallCounter {
public:
    explicit CallCounter(std::vector<std::string> calls);
    ~CallCounter();
    CallCounter(CallCounter const&) = delete;
    CallCounter& operator=(CallCounter const&) = delete;

    std::map<std::string, unsigned> counts() const;

private:
    std::vector<std::string> m_points;
};

// Fails the call numbered `index` (0 is the first) of `call` while it lives, with
// `error_number`: only that one, or (Failures::Every) every call from it on, as a full
// disk would. Tells whether a run got that far. Not together with an InjectedFault or
// another counted point.
class NthCallFault {
public:
    NthCallFault(std::string call, int error_number, unsigned index,
        InjectedFault::Failures failures = InjectedFault::Failures::Once);
    ~NthCallFault();
    NthCallFault(NthCallFault const&) = delete;
    NthCallFault& operator=(NthCallFault const&) = delete;

    bool fired() const;

private:
    std::string m_point;
};

bool fault_injection_available();

} // namespace fenk::testkit
