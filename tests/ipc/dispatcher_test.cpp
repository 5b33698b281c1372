/*
 * Runs a table of small probe commands through the command dispatcher and compares the answers,
 * down to the wording of refusals. Most calls enter as bridge text through the fixture's call(),
 * which passes them to handle_bridge_call and blocks until the reply arrives, so Ui and Async
 * commands are tested alike. One test enters lower, at dispatch_command, to look at the moment
 * between hand-over and answer. Each test gets a fresh fixture, so counts and added commands do
 * not carry over.
 */
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "ipc/dispatcher.h"
#include "support/json_value.h"
#include "testkit/recording_desktop.h"

namespace fenk {
namespace {

// Two words here and five in Taskbar cover both phrasings of a refusal: "expected `full` or
// `compact`" for a pair, "expected one of" and a list for more.
enum class Mode { Full, Compact };
// The order matters: take_state answers with the enumerator's number, so "paused" is expected as
// 2. An enumerator inserted before Paused would change that answer.
enum class Taskbar { None, Normal, Paused, Error, Indeterminate };

// Counts how often the body of take_state got past its decoding. A plain int suffices although
// that command is async, because the tests read it after the reply's future is ready, which orders
// the read after the increment.
struct Counter {
    int value { 0 };
};

} // namespace

// A specialization has to stand in the namespace of its template, so the unnamed namespace is
// closed around the decoders and reopened below. They must also come before the first arg<Mode>()
// or arg<Taskbar>() that would instantiate them.
template <> struct JsonDecoder<Mode> {
    static std::expected<Mode, std::string> decode(Json const& value)
    {
        return decode_word<Mode>(value, { { "full", Mode::Full }, { "compact", Mode::Compact } });
    }
};

template <> struct JsonDecoder<Taskbar> {
    static std::expected<Taskbar, std::string> decode(Json const& value)
    {
        // The order of the words is the order in which a refusal lists them, so the "busy" case
        // depends on it.
        return decode_word<Taskbar>(value,
            { { "none", Taskbar::None }, { "normal", Taskbar::Normal }, { "paused", Taskbar::Paused },
                { "error", Taskbar::Error }, { "indeterminate", Taskbar::Indeterminate } });
    }
};

namespace {

// A small table of commands that exercises every kind of argument.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
        : m_app(AppConfig {}, m_desktop, m_runtime)
    {
        // The state is found by its type: take_state asks with the field name "counter" and the
        // tests with no name at all, yet both reach this object. The field name serves the refusal
        // text, as take_missing_state shows.
        m_app.states().add(std::make_shared<Counter>(), "Counter");
        // TRY leaves the lambda with the error when decoding fails, so the return type is spelled
        // out to let both the error and the Json convert to it.
        m_table.add("take_text", Runs::Ui,
            [](CommandCall const& call) -> CommandOutcome { return Json(TRY(call.arg<std::string>("transferId"))); });
        // Decodes into named locals, one statement each, so the order is fixed: with both
        // arguments bad, the refusal names symlinkMode.
        m_table.add("take_flags", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
            auto const first = TRY(call.arg<bool>("symlinkMode"));
            auto const second = TRY(call.arg<bool>("privacyGuard"));
            return Json::array({ first, second });
        });
        // An absent key and an explicit null both come back as null, while a present value of the
        // wrong kind, such as -1 or 1.5, is still refused.
        m_table.add("take_generation", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
            auto const generation = TRY(call.optional_arg<std::uint64_t>("generation"));
            return generation ? Json(*generation) : Json(nullptr);
        });
        // A whole number is accepted for a double and printed as one: 120 goes in and 120.0 comes
        // out.
        m_table.add("take_height", Runs::Ui,
            [](CommandCall const& call) -> CommandOutcome { return Json(TRY(call.arg<double>("height"))); });
        m_table.add("take_paths", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
            return Json(TRY(call.arg<std::vector<std::string>>("paths")));
        });
        m_table.add("take_mode", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
            auto const mode = TRY(call.arg<Mode>("mode"));
            return Json(mode == Mode::Full ? "full" : "compact");
        });
        // The increment stands after both TRY lines, so the counter moves only when the state was
        // found and the argument decoded.
        m_table.add("take_state", Runs::Async, [](CommandCall const& call) -> CommandOutcome {
            auto const counter = TRY(call.state<Counter>("counter"));
            auto const taskbar = TRY(call.arg<Taskbar>("state"));
            counter->value++;
            return Json(static_cast<int>(taskbar));
        });
        // No std::string is registered as state, so TRY returns the refusal and the null below is
        // not reached.
        m_table.add("take_missing_state", Runs::Ui, [](CommandCall const& call) -> CommandOutcome {
            (void)TRY(call.state<std::string>("text"));
            return Json(nullptr);
        });
        // An exception from a body has to arrive as an error reply holding its what() text, here
        // "boom", and not escape into the caller.
        m_table.add("throws", Runs::Ui, [](CommandCall const&) -> CommandOutcome { throw std::runtime_error("boom"); });
    }

    // Calls through the bridge's entry and waits for the one answer.
    platform::BridgeReply call(std::string command, std::string arguments, bool bytes = false)
    {
        // The promise and the count are shared with the reply closure, so a reply that comes after
        // this function has returned still finds them alive.
        auto answered = std::make_shared<std::promise<platform::BridgeReply>>();
        auto count = std::make_shared<std::atomic<int>>(0);
        handle_bridge_call(m_table, m_app,
            platform::BridgeCall {
                .command = std::move(command),
                .arguments = std::move(arguments),
                .bytes_payload = bytes,
                .window = "main",
                .reply =
                    [answered, count](platform::BridgeReply reply) {
                        // Only the first answer fulfils the promise, since a second set_value
                        // would throw inside the dispatcher. Later answers just raise the count,
                        // which is checked below.
                        if (count->fetch_add(1) == 0)
                            answered->set_value(std::move(reply));
                    },
            });
        // Blocks without a time limit, so a command that is never answered hangs the test instead
        // of failing it.
        auto reply = answered->get_future().get();
        EXPECT_EQ(count->load(), 1) << "answered more than once";
        return reply;
    }

    // Members are built in this order, and m_app's constructor takes the desktop and the runtime,
    // so both must stay above it. Destruction runs in reverse, with the table going first.
    testkit::RecordingDesktop m_desktop;
    Runtime m_runtime;
    App m_app;
    CommandTable m_table;
};

TEST_F(DispatcherTest, arguments_decode_or_are_refused_with_the_readers_words)
{
    struct Case {
        char const* command;
        char const* arguments;
        bool ok;
        // The exact JSON text of the reply, so a string answer carries its own quotes: the text 7
        // is expected as "7" with quotes, a number without.
        std::string answer;
    };
    Case const cases[] = {
        { "take_text", R"({"transferId":"7"})", true, R"("7")" },
        { "take_text", R"({"transfer_id":"7"})", false,
            R"("invalid args `transferId` for command `take_text`: command take_text missing required key transferId")" },
        { "take_text", R"({"transferId":null})", false,
            R"("invalid args `transferId` for command `take_text`: invalid type: null, expected a string")" },
        { "take_text", R"({"transferId":7})", false,
            R"("invalid args `transferId` for command `take_text`: invalid type: integer `7`, expected a string")" },
        { "take_text", R"({"transferId":"7","extra":[1,2]})", true, R"("7")" },
        { "take_flags", R"({"privacyGuard":"yes"})", false,
            R"("invalid args `symlinkMode` for command `take_flags`: command take_flags missing required key symlinkMode")" },
        { "take_flags", R"({"symlinkMode":true,"privacyGuard":"yes"})", false,
            R"("invalid args `privacyGuard` for command `take_flags`: invalid type: string \"yes\", expected a boolean")" },
        { "take_generation", R"({})", true, "null" },
        { "take_generation", R"({"generation":null})", true, "null" },
        { "take_generation", R"({"generation":18446744073709551615})", true, "18446744073709551615" },
        { "take_generation", R"({"generation":-1})", false,
            R"("invalid args `generation` for command `take_generation`: invalid value: integer `-1`, expected u64")" },
        { "take_generation", R"({"generation":1.5})", false,
            R"("invalid args `generation` for command `take_generation`: invalid type: floating point `1.5`, expected u64")" },
        { "take_height", R"({"height":120})", true, "120.0" },
        { "take_height", R"({"height":120.5})", true, "120.5" },
        { "take_paths", R"({"paths":["a","b"]})", true, R"(["a","b"])" },
        { "take_paths", R"({"paths":["a",3]})", false,
            R"("invalid args `paths` for command `take_paths`: invalid type: integer `3`, expected a string")" },
        { "take_paths", R"({"paths":"a"})", false,
            R"("invalid args `paths` for command `take_paths`: invalid type: string \"a\", expected a sequence")" },
        { "take_mode", R"({"mode":"compact"})", true, R"("compact")" },
        { "take_mode", R"({"mode":"hidden"})", false,
            R"("invalid args `mode` for command `take_mode`: unknown variant `hidden`, expected `full` or `compact`")" },
        { "take_state", R"({"state":"busy"})", false,
            R"("invalid args `state` for command `take_state`: unknown variant `busy`, expected one of `none`, `normal`, `paused`, `error`, `indeterminate`")" },
        { "take_state", R"({"state":"paused"})", true, "2" },
        { "take_missing_state", R"({})", false,
            R"("state not registered for field `text` on command `take_missing_state`")" },
        { "throws", R"({})", false, R"("boom")" },
        { "no_such_command", R"({})", false, R"("Command no_such_command not found")" },
        { "Take_Text", R"({"transferId":"7"})", false, R"("Command Take_Text not found")" },
    };
    // The cases share one fixture, so none may rely on a fresh counter. Each message names the
    // command and arguments, since the line number is the same for all.
    for (auto const& c : cases) {
        auto const reply = call(c.command, c.arguments);
        EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.arguments;
        EXPECT_EQ(reply.json, c.answer) << c.command << " " << c.arguments;
    }
}

TEST_F(DispatcherTest, a_bytes_payload_is_refused_at_the_first_json_argument)
{
    // The payload kind is noticed when an argument is asked for, so the refusal names symlinkMode,
    // the first one the body reads.
    auto const reply = call("take_flags", "", true);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json,
        R"("invalid args `symlinkMode` for command `take_flags`: command take_flags expected a value for key symlinkMode but the IPC call used a bytes payload")");
}

TEST_F(DispatcherTest, decoding_stops_at_the_first_refused_argument)
{
    // The state comes first in the table, so a broken later argument still refuses
    // the call without the body running.
    auto const counter = m_app.state<Counter>();
    // The counter state is found, then the number 7 is refused where a word is expected, so the
    // body ends before the increment and the value stays 0.
    auto const refused = call("take_state", R"({"state":7})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(counter->value, 0);
    EXPECT_TRUE(call("take_state", R"({"state":"none"})").ok);
    EXPECT_EQ(counter->value, 1);
}

TEST_F(DispatcherTest, async_commands_are_handed_over_before_they_decode)
{
    std::promise<void> release;
    // A shared future can be copied, which lets the closure hold its own handle on the gate.
    auto gate = release.get_future().share();
    m_table.add("slow", Runs::Async, [gate](CommandCall const& call) -> CommandOutcome {
        gate.wait();
        return Json(TRY(call.arg<bool>("flag")));
    });

    std::promise<platform::BridgeReply> answered;
    // Enters below the bridge, with a payload already parsed and an outcome not yet turned into
    // text, so the reply builds the BridgeReply itself. It may capture by reference because the
    // test waits for the answer before leaving.
    bool const handled = dispatch_command(m_table, m_app,
        Invocation {
            .command = "slow",
            .payload = Json::object(),
            .window = "main",
            .reply =
                [&](CommandOutcome outcome) {
                    answered.set_value(
                        { .ok = outcome.has_value(), .json = json_compact(outcome ? *outcome : outcome.error()) });
                },
        });
    // Returned before the body ran or its argument was looked at.
    EXPECT_TRUE(handled);
    // Must come after the dispatch has returned. Had the body run on this thread, it would wait at
    // the gate forever and this line would not be reached.
    release.set_value();
    auto const reply = answered.get_future().get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"("invalid args `flag` for command `slow`: command slow missing required key flag")");
}

TEST_F(DispatcherTest, unreadable_argument_text_is_refused_not_dropped)
{
    // Text no JSON reader takes: cut short, a lone surrogate, bytes that are not UTF-8.
    for (std::string const text : { "{not json", R"({"transferId":"\udc80"})", "{\"transferId\":\"\xff\"}" }) {
        auto const reply = call("take_text", text);
        EXPECT_FALSE(reply.ok);
        // Only the start is compared, as the rest is the reader's own detail. The next check keeps
        // the JSON library's exception tag out of what the caller sees.
        EXPECT_TRUE(reply.json.starts_with("\"invalid arguments for command take_text:")) << reply.json;
        EXPECT_EQ(reply.json.find("json.exception"), std::string::npos) << reply.json;
    }
}

} // namespace
} // namespace fenk
