// The status line from the antivirus products the system names.

#include <gtest/gtest.h>

#include "security/antivirus_status.h"
#include "support/json_value.h"
#include "testkit/clam_daemon.h"
#include "testkit/temp_dir.h"

namespace fenk::security {
namespace {

// Checks how a list of antivirus products, or the error that came instead of one, turns into the
// state, label and detail shown to the user, and how that status is written as JSON. The first two
// tests build products by hand and pass them straight to describe_protection_status, so they need
// no daemon. The last one takes the longer path: it queries a daemon that never answers and passes
// the resulting error to the same function.
AntivirusProduct product(std::string name, RealTimeState state, bool up_to_date = true)
{
    return AntivirusProduct { std::move(name), state, up_to_date };
}

TEST(AntivirusStatus, each_case_gives_its_state_label_and_detail)
{
    using S = RealTimeState;
    // `detail` is optional because some states have none, and nullopt is not the same as an empty
    // text. `products` is the number of products kept in the status, which can be higher than the
    // number named in the label.
    struct Case {
        char const* name;
        ProductsOutcome outcome;
        ProtectionState state;
        std::string label;
        std::optional<std::string> detail;
        std::size_t products;
    };
    // One product that is on is enough for Protected, and then the label names only those that are
    // on. Equal names are merged in the label, while the list still holds both. Stale definitions
    // change the detail only when protection is on, as the row with ClamAV switched off shows. An
    // error becomes Unknown with its text as the detail, unlike an empty list, which means None.
    Case const cases[] = {
        { "no product", std::vector<AntivirusProduct> {}, ProtectionState::None,
            "No antivirus is running on this system", std::nullopt, 0 },
        { "one product on and current", std::vector { product("A", S::On) }, ProtectionState::Protected,
            "Protected by A", "Real-time protection is on and scans files as Fenk writes them", 1 },
        { "one current, one stale", std::vector { product("A", S::On), product("B", S::On, false) },
            ProtectionState::Protected, "Protected by A and B",
            "Real-time protection is on, but its virus definitions are out of date", 2 },
        { "one on, one off", std::vector { product("A", S::On), product("C", S::Off) }, ProtectionState::Protected,
            "Protected by A", "Real-time protection is on and scans files as Fenk writes them", 2 },
        { "the same name twice", std::vector { product("A", S::On), product("A", S::On) }, ProtectionState::Protected,
            "Protected by A", "Real-time protection is on and scans files as Fenk writes them", 2 },
        { "snoozed and expired", std::vector { product("A", S::Snoozed), product("B", S::Expired) },
            ProtectionState::Off, "A and B is installed, but its real-time protection is snoozed", std::nullopt, 2 },
        { "installed, not on", std::vector { product("ClamAV 1.4.6", S::Off, false) }, ProtectionState::Off,
            "ClamAV 1.4.6 is installed, but its real-time protection is off", std::nullopt, 1 },
        { "no answer", ProductsOutcome(std::unexpect, "Permission denied (os error 5) (0x80004005)"),
            ProtectionState::Unknown, "The system didn't say which antivirus is active",
            "Permission denied (os error 5) (0x80004005)", 0 },
    };
    for (auto const& c : cases) {
        auto const status = describe_protection_status(c.outcome);
        EXPECT_EQ(status.state, c.state) << c.name;
        EXPECT_EQ(status.label, c.label) << c.name;
        EXPECT_EQ(status.detail, c.detail) << c.name;
        EXPECT_EQ(status.products.size(), c.products) << c.name;
    }
}

TEST(AntivirusStatus, the_answer_keeps_its_keys_in_order)
{
    auto const status = describe_protection_status(std::vector { product("ClamAV 1.4.6", RealTimeState::On, false) });
    // Compared as text and not as parsed JSON, so a change in the order of the keys fails here as
    // well.
    EXPECT_EQ(json_compact(antivirus_status_json(status)),
        R"({"state":"protected","label":"Protected by ClamAV 1.4.6",)"
        R"("detail":"Real-time protection is on, but its virus definitions are out of date",)"
        R"("products":[{"name":"ClamAV 1.4.6","realTime":"on","upToDate":false}]})");
}

// A daemon that is there but hangs is not "no antivirus": the status says it could
// not be asked, and why.
TEST(AntivirusStatus, a_daemon_that_never_answers_is_not_reported_absent)
{
    testkit::TempDir dir;
    // Made after `dir` and so destroyed before it, while the folder it was given still exists.
    testkit::SilentAntivirus const silent(dir.path());
    auto const status = describe_protection_status(query_security_center_products(silent.config()));
    EXPECT_EQ(status.state, ProtectionState::Unknown);
    EXPECT_EQ(status.label, "The system didn't say which antivirus is active");
    // The query's error text arrives unchanged as the detail, just as in the "no answer" row of
    // the table.
    EXPECT_EQ(status.detail, "the ClamAV daemon did not answer in time (0x80004005)");
}

} // namespace
} // namespace fenk::security
