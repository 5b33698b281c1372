#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

// What the caller should do about a failure. Kept small on purpose: callers branch
// on the kind, never on the text.
enum class ErrorKind : std::uint8_t {
    NotFound,
    AlreadyExists,
    PermissionDenied,
    InvalidInput,
    InvalidData,
    WriteZero,
    Unsupported,
    Interrupted, // a cancelled operation; the copy engine reads it as a cancel
    Unavailable, // try again later (a busy or absent peer)
    StorageFull, // no room left on the volume (or in the user's quota)
    Cancelled, // the user stopped the copy
    Other,
};

// The Windows error code reported for an operating-system error. The front end and
// the core branch on these codes, so every platform maps its own codes onto them.
using WindowsCode = std::uint32_t;

// One failure: either an operating-system error (made by the platform layer's
// `platform::os_error`) or a sentence of our own. Messages come from one formatter.
class [[nodiscard]] Error {
public:
    struct OsDetails {
        ErrorKind kind;
        std::string call; // the system call that failed, for logs
        int native_code; // errno on Linux
        WindowsCode windows_code;
        std::string system_text; // the system's own description
    };

    static Error from_os(OsDetails details, std::filesystem::path path = {});
    // A failure described in the system's own words.
    static Error custom(ErrorKind kind, std::string message);

    ErrorKind kind() const { return m_kind; }
    bool is_os_error() const { return m_windows_code.has_value(); }
    int native_code() const { return m_native_code; }
    std::optional<WindowsCode> windows_code() const { return m_windows_code; }
    std::string_view call() const { return m_call; }
    std::filesystem::path const& path() const { return m_path; }

    // "{system text} (os error {windows code})" for operating-system errors, the
    // sentence itself otherwise; any prefix added with `with_prefix` comes first.
    std::string message() const;

    // The same error, its message preceded by `prefix` ("Read error: ").
    Error with_prefix(std::string_view prefix) const;

private:
    Error() = default;

    ErrorKind m_kind { ErrorKind::Other };
    int m_native_code { 0 };
    std::optional<WindowsCode> m_windows_code;
    std::string m_call;
    std::filesystem::path m_path;
    std::string m_text;
    std::string m_prefix;
};

} // namespace fenk
