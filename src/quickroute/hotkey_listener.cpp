#include "quickroute/hotkey_listener.h"

#include <fmt/format.h>

namespace fenk::quickroute {

// Alt+C, without key repeat: the Windows modifier and key codes stay in the
// configuration line because they are what the log has always shown.
constexpr unsigned hotkey_modifiers = 0x4001;
constexpr unsigned hotkey_virtual_key = 0x43;

void start_hotkey_listener(
    bool enabled, App const& app, DiagnosticRecorder const& recorder, HotkeyThreadStarter const& start_thread)
{
    recorder("configuration",
        fmt::format("enabled={}; modifiers=MOD_ALT|MOD_NOREPEAT(0x{:04X}); vk=VK_C(0x{:02X}); id=1", enabled,
            hotkey_modifiers, hotkey_virtual_key));
    if (enabled && start_thread)
        start_thread(app, recorder);
}

} // namespace fenk::quickroute
