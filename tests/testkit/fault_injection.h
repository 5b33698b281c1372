#pragma once

#include <string>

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

bool fault_injection_available();

} // namespace fenk::testkit
