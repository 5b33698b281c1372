#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace fenk::platform {

// A program the desktop session starts when the user logs in.
struct AutostartProgram {
    std::string identifier; // the application identifier; names the entry ("com.fenk.app")
    std::string name; // the name the session shows for it ("Fenk")
    std::filesystem::path executable; // started without arguments
};

// The user's list of programs started at login: the Run key of the user's registry
// on Windows, the XDG autostart folder ($XDG_CONFIG_HOME/autostart) on Linux.
class AutostartList {
public:
    // Opens the list, creating it when it is absent. Fails with the system's error,
    // or with "unknown path" when the user's configuration folder cannot be
    // determined.
    static Result<AutostartList> open();

    // Registers `program`, replacing an earlier registration of the same identifier
    // whole. A failure leaves the earlier registration as it was.
    Result<void> add(AutostartProgram const& program) const;

    // Removes the registration of `identifier`. Fails with the system's error, of
    // kind NotFound when there is none.
    Result<void> remove(std::string_view identifier) const;

    std::filesystem::path const& location() const { return m_location; }

private:
    explicit AutostartList(std::filesystem::path location)
        : m_location(std::move(location))
    { }

    std::filesystem::path m_location;
};

} // namespace fenk::platform
