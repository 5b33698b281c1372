#pragma once

// The antivirus products the system has, and the status line Fenk shows for them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/app.h"
#include "platform/antivirus.h"
#include "support/json.h"

namespace fenk::security {

// Real-time protection as the status reports it. On Linux only On and Off occur.
enum class RealTimeState : std::uint8_t { On, Off, Snoozed, Expired };

struct AntivirusProduct {
    std::string name;
    RealTimeState real_time { RealTimeState::Off };
    bool up_to_date { false };
};

// The products, or one error text ("{description} (0x{code})").
using ProductsOutcome = std::expected<std::vector<AntivirusProduct>, std::string>;

// Asks the system for its antivirus products on a thread of its own and waits for
// it. A thread that cannot be started or ends abnormally gives the error text
// "The antivirus check stopped unexpectedly".
ProductsOutcome query_security_center_products(platform::AntivirusConfig const& config);

// The names in list order, a name repeated right after itself kept once, joined
// with " and ".
std::string join_product_names(std::vector<AntivirusProduct> const& products);

enum class ProtectionState : std::uint8_t { Protected, Off, None, Unknown };

struct AntivirusStatus {
    ProtectionState state { ProtectionState::Unknown };
    std::string label;
    std::optional<std::string> detail;
    std::vector<AntivirusProduct> products;
};

AntivirusStatus describe_protection_status(ProductsOutcome const& outcome);

Json antivirus_status_json(AntivirusStatus const& status);

// Where the antivirus is found for this application.
platform::AntivirusConfig antivirus_config(App const& app);

} // namespace fenk::security
