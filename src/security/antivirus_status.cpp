/*
 * Turns the list of installed antivirus products into a status with a label, and that status into
 * JSON. The query runs on a separate thread and yields either the products or an error text;
 * describe_protection_status accepts both, so a failed query becomes a status of its own rather
 * than an error for the caller. join_product_names words the names for the labels here and for the
 * provider of an on-demand check.
 */
#include "security/antivirus_status.h"

#include <algorithm>
#include <exception>
#include <future>

#include <fmt/format.h>

#include "support/json_value.h"

namespace fenk::security {
namespace {

constexpr std::string_view stopped_unexpectedly = "The antivirus check stopped unexpectedly";
// What a failure of the system's query is reported as: E_FAIL, since Linux has no
// result code of its own for it.
constexpr std::uint32_t query_failed_code = 0x80004005;

// The words serve both as JSON values and inside the label of a product whose protection is not
// on, so changing one changes both.
std::string_view real_time_word(RealTimeState state)
{
    switch (state) {
    case RealTimeState::On:
        return "on";
    case RealTimeState::Off:
        return "off";
    case RealTimeState::Snoozed:
        return "snoozed";
    case RealTimeState::Expired:
        return "expired";
    }
    return "off";
}

std::string_view protection_word(ProtectionState state)
{
    switch (state) {
    case ProtectionState::Protected:
        return "protected";
    case ProtectionState::Off:
        return "off";
    case ProtectionState::None:
        return "none";
    case ProtectionState::Unknown:
        return "unknown";
    }
    return "unknown";
}

ProductsOutcome read_products(platform::AntivirusConfig const& config)
{
    // The code is appended as eight hex digits, so the text ends in "(0x80004005)". This text
    // later becomes the detail of the Unknown status.
    auto const found = platform::installed_antivirus_products(config);
    if (!found)
        return std::unexpected(fmt::format("{} (0x{:08X})", found.error().message(), query_failed_code));
    std::vector<AntivirusProduct> products;
    for (auto const& facts : *found)
        products.push_back(AntivirusProduct {
            .name = facts.name,
            .real_time = facts.real_time ? RealTimeState::On : RealTimeState::Off,
            .up_to_date = facts.up_to_date,
        });
    return products;
}

Json product_json(AntivirusProduct const& product)
{
    Json json = Json::object();
    json["name"] = product.name;
    json["realTime"] = real_time_word(product.real_time);
    json["upToDate"] = product.up_to_date;
    return json;
}

} // namespace

ProductsOutcome query_security_center_products(platform::AntivirusConfig const& config)
{
    // std::async throws if no thread can be started, and get() rethrows what read_products threw;
    // one handler turns both into the fixed text. An error that read_products returns is a value
    // and passes through unchanged. The explicit async policy matters, as a deferred call would
    // run on the caller's thread.
    try {
        return std::async(std::launch::async, [config] { return read_products(config); }).get();
    } catch (std::exception const&) {
        return std::unexpected(std::string(stopped_unexpectedly));
    }
}

std::string join_product_names(std::vector<AntivirusProduct> const& products)
{
    std::vector<std::string_view> names;
    // Just neighbours are compared: A, A, B gives "A and B", while A, B, A keeps all three. The
    // views point into the products, which outlive them here.
    for (auto const& product : products)
        if (names.empty() || names.back() != product.name)
            names.push_back(product.name);
    std::string joined;
    for (auto const& name : names)
        joined += joined.empty() ? std::string(name) : fmt::format(" and {}", name);
    return joined;
}

// The cases go from strongest to weakest: one product that is on makes the state Protected even if
// others are off, and None is left for a query that succeeded with an empty list. The label names
// the active products, while the products field carries the full list.
AntivirusStatus describe_protection_status(ProductsOutcome const& outcome)
{
    if (!outcome)
        return AntivirusStatus {
            .state = ProtectionState::Unknown,
            .label = "The system didn't say which antivirus is active",
            .detail = outcome.error(),
            .products = {},
        };
    std::vector<AntivirusProduct> on;
    for (auto const& product : *outcome)
        if (product.real_time == RealTimeState::On)
            on.push_back(product);
    if (!on.empty()) {
        // Looks at the active products alone, so old definitions in a product that is off do not
        // change the detail.
        bool const all_current = std::ranges::all_of(on, [](AntivirusProduct const& p) { return p.up_to_date; });
        return AntivirusStatus {
            .state = ProtectionState::Protected,
            .label = fmt::format("Protected by {}", join_product_names(on)),
            .detail = all_current ? "Real-time protection is on and scans files as Fenk writes them"
                                  : "Real-time protection is on, but its virus definitions are out of date",
            .products = *outcome,
        };
    }
    if (!outcome->empty()) {
        // No product is on at this point. The first one in the list decides the word: "snoozed" or
        // "expired" if that is its state, otherwise "off".
        auto const first = outcome->front().real_time;
        std::string_view const word
            = first == RealTimeState::Snoozed || first == RealTimeState::Expired ? real_time_word(first) : "off";
        return AntivirusStatus {
            .state = ProtectionState::Off,
            .label
            = fmt::format("{} is installed, but its real-time protection is {}", join_product_names(*outcome), word),
            .detail = std::nullopt,
            .products = *outcome,
        };
    }
    return AntivirusStatus {
        .state = ProtectionState::None,
        .label = "No antivirus is running on this system",
        .detail = std::nullopt,
        .products = {},
    };
}

Json antivirus_status_json(AntivirusStatus const& status)
{
    Json json = Json::object();
    json["state"] = protection_word(status.state);
    json["label"] = status.label;
    // An absent detail is written as null, so the key is there in every answer.
    json["detail"] = status.detail ? Json(*status.detail) : Json(nullptr);
    Json products = Json::array();
    for (auto const& product : status.products)
        products.push_back(product_json(product));
    json["products"] = std::move(products);
    return json;
}

platform::AntivirusConfig antivirus_config(App const& app) { return app.config().antivirus; }

} // namespace fenk::security
