// history.jsonl: which lines read as entries, how entries are written back, how an
// entry is found by its id, and how a line is appended.

#include <string>

#include <gtest/gtest.h>

#include "records/history_store.h"
#include "support/json_value.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

// Builds a line with just the eleven required keys. The extra text goes in before the closing
// brace, so it must bring its own leading comma.
std::string entry_line(std::uint64_t id, std::string const& extra = "")
{
    return "{\"id\":" + std::to_string(id)
        + ",\"timestamp\":1700000000,\"sources\":[\"/a\"],\"destination\":\"/d\",\"totalFiles\":1,\"filesCopied\":1,"
          "\"filesSkipped\":0,\"filesErrored\":0,\"totalBytes\":5,\"elapsedSecs\":12,\"avgSpeedMbps\":0.5"
        + extra + "}";
}

// Reduces a parsed text to its ids, so a test can tell which lines were kept and in what order.
std::vector<std::uint64_t> ids_of(std::string const& text)
{
    std::vector<std::uint64_t> ids;
    for (auto const& entry : parse_transfer_history(text))
        ids.push_back(entry.id);
    return ids;
}

TEST(HistoryReading, bad_lines_are_skipped_and_their_neighbours_kept)
{
    struct Case {
        char const* name;
        std::string line;
    };
    std::string const valid = entry_line(1);
    for (auto const& row : {
             // Each row spoils one thing in a line that would otherwise read. The rows with a bad
             // id cut the valid line from its timestamp on and put a new id in front. Counts must
             // be plain integers: 2.0 and 1e2 are refused although their values are whole, and
             // 18446744073709551616 is one more than 64 bits hold. Flaws inside nativeFailed cost
             // the whole line, not just that part.
             Case { "an empty line", "" },
             Case { "text after the object", valid + " x" },
             Case { "a key given twice", entry_line(2, ",\"totalFiles\":3") },
             Case { "a missing required key", "{\"id\":2}" },
             Case { "a negative count",
                 entry_line(2, "").replace(entry_line(2).find("\"totalFiles\":1"), 14, "\"totalFiles\":-1") },
             Case { "a fractional count",
                 "{" + entry_line(2).substr(entry_line(2).find("\"timestamp\"")).insert(0, "\"id\":2.0,") },
             Case { "an exponent count",
                 "{" + entry_line(2).substr(entry_line(2).find("\"timestamp\"")).insert(0, "\"id\":1e2,") },
             Case { "text in a count",
                 "{" + entry_line(2).substr(entry_line(2).find("\"timestamp\"")).insert(0, "\"id\":\"2\",") },
             Case { "a count past 64 bits",
                 "{"
                     + entry_line(2)
                           .substr(entry_line(2).find("\"timestamp\""))
                           .insert(0, "\"id\":18446744073709551616,") },
             Case { "a null privacyGuardEnabled", entry_line(2, ",\"privacyGuardEnabled\":null") },
             Case { "a nativeFailed entry without its error",
                 entry_line(2,
                     ",\"nativeFailed\":{\"destination\":\"/d\",\"symlinkMode\":false,\"privacyGuard\":false,"
                     "\"entries\":[{\"source\":\"/a\",\"relativeOutputPath\":\"a\"}]}") },
             Case { "a nativeFailed key given twice",
                 entry_line(2,
                     ",\"nativeFailed\":{\"destination\":\"/d\",\"destination\":\"/e\",\"symlinkMode\":false,"
                     "\"privacyGuard\":false,\"entries\":[]}") },
             Case { "a negative identity size",
                 entry_line(2,
                     ",\"nativeFailed\":{\"destination\":\"/d\",\"symlinkMode\":false,\"privacyGuard\":false,"
                     "\"entries\":[{\"source\":\"/a\",\"relativeOutputPath\":\"a\",\"error\":\"e\","
                     "\"identity\":{\"volume\":1,\"fileIndex\":\"1f\",\"size\":-1,\"modified\":0}}]}") },
         }) {
        // The bad line stands between entries 1 and 3, so a reader that stopped at it would lose
        // 3, and one that accepted it would show an extra id.
        auto const text = entry_line(1) + "\n" + row.line + "\n" + entry_line(3) + "\n";
        EXPECT_EQ(ids_of(text), (std::vector<std::uint64_t> { 1, 3 })) << row.name << "\n" << row.line;
    }
}

TEST(HistoryReading, line_ends_a_byte_order_mark_and_bytes_that_are_not_utf8)
{
    // The carriage return stays at the end of the first line and does no harm.
    EXPECT_EQ(ids_of(entry_line(1) + "\r\n" + entry_line(2)), (std::vector<std::uint64_t> { 1, 2 }))
        << "CR LF, and a last line without a line feed";
    // A byte order mark is not stripped: it makes the first line unreadable and costs that entry,
    // while the second is kept.
    EXPECT_EQ(ids_of("\xEF\xBB\xBF" + entry_line(1) + "\n" + entry_line(2) + "\n"), (std::vector<std::uint64_t> { 2 }));
    // A torn character costs its own line, not the entries around it.
    EXPECT_EQ(ids_of(entry_line(1) + "\n" + entry_line(2, ",\"x\":\"\xff\"") + "\n" + entry_line(3) + "\n"
                  + entry_line(4, ",\"x\":\"\xe2\x82\"") + "\n" + entry_line(5)),
        (std::vector<std::uint64_t> { 1, 3, 5 }));
    EXPECT_TRUE(ids_of("").empty());
}

TEST(HistoryReading, unknown_keys_go_absent_values_take_their_defaults_and_an_array_is_read_in_key_order)
{
    // An unknown key may appear twice, unlike a known one, which costs the line. A null outcome
    // counts as absent, though a null privacyGuardEnabled is refused. The array form has no keys,
    // so its values are matched by position: 7 is the id, 1.5 the elapsed seconds, true the
    // privacy guard.
    auto const entries = parse_transfer_history(
        entry_line(1, ",\"unknown\":{\"a\":1,\"a\":2},\"unknown\":3,\"outcome\":null,\"receipt\":{\"b\":1,\"b\":2}")
        + "\n[7,1,[\"/s\"],\"/d\",1,1,0,0,5,1.5,2,true,\"copied\",null,null]\n");
    ASSERT_EQ(entries.size(), 2u);
    auto const written = history_entry_json(entries[0]);
    EXPECT_FALSE(written.contains("unknown"));
    EXPECT_FALSE(written.contains("outcome"));
    // The line never mentioned this key, so the default of false is written out. Optional texts
    // such as the outcome are left out instead.
    EXPECT_EQ(written["privacyGuardEnabled"], false);
    EXPECT_EQ(written["receipt"], Json::parse("{\"b\":2}")) << "a repeat inside the receipt keeps its last value";
    EXPECT_EQ(entries[1].id, 7u);
    EXPECT_TRUE(entries[1].privacy_guard_enabled);
    EXPECT_EQ(entries[1].outcome, "copied");

    // An array needs at least the eleven required values and may have up to sixteen, the optional
    // ones included. This one has seventeen and the next ten, and both are dropped whole.
    EXPECT_EQ(
        parse_transfer_history("[7,1,[\"/s\"],\"/d\",1,1,0,0,5,1.5,2,true,\"copied\",null,null,null,null]").size(), 0u)
        << "more than sixteen values";
    EXPECT_EQ(parse_transfer_history("[7,1,[\"/s\"],\"/d\",1,1,0,0,5,1.5]").size(), 0u) << "fewer than eleven";
}

TEST(HistoryWriting, keys_in_order_floats_with_a_fraction_and_the_receipt_sorted_at_every_depth)
{
    auto const entries = parse_transfer_history(entry_line(5,
        ",\"errorMessage\":\"said \\\"no\\\"\\n\",\"receipt\":{\"z\":1,\"id\":2.0,\"a\":{\"y\":[{\"d\":1,\"c\":-2}],"
        "\"b\":1e2}},\"nativeFailed\":{\"destination\":\"/d\",\"symlinkMode\":true,\"privacyGuard\":false,"
        "\"entries\":[{\"source\":\"/a\",\"relativeOutputPath\":\"a\",\"error\":\"e\"}]}"));
    ASSERT_EQ(entries.size(), 1u);
    // The entry's own keys keep a fixed order, while keys inside the receipt are sorted at every
    // depth. Numbers keep their kind: -2 stays whole, 1e2 becomes 100.0, and elapsedSecs, read as
    // 12, is written as 12.0 because the field is a float. An absent identity is written as null,
    // but an absent outcome is left out.
    EXPECT_EQ(json_compact(history_entry_json(entries[0])),
        "{\"id\":5,\"timestamp\":1700000000,\"sources\":[\"/a\"],\"destination\":\"/d\",\"totalFiles\":1,"
        "\"filesCopied\":1,\"filesSkipped\":0,\"filesErrored\":0,\"totalBytes\":5,\"elapsedSecs\":12.0,"
        "\"avgSpeedMbps\":0.5,\"privacyGuardEnabled\":false,\"errorMessage\":\"said \\\"no\\\"\\n\","
        "\"receipt\":{\"a\":{\"b\":100.0,\"y\":[{\"c\":-2,\"d\":1}]},\"id\":2.0,\"z\":1},"
        "\"nativeFailed\":{\"destination\":\"/d\",\"symlinkMode\":true,\"privacyGuard\":false,"
        "\"entries\":[{\"source\":\"/a\",\"relativeOutputPath\":\"a\",\"error\":\"e\",\"identity\":null}]}}");
}

TEST(HistoryLookup, an_entry_is_found_by_its_receipt_id_or_its_own_newest_first)
{
    // The order matters, since the search goes from the last entry back. The receipt ids cover the
    // three cases: a usable integer, the float 7.0 and a negative number.
    auto const entries = parse_transfer_history(entry_line(42) + "\n" + entry_line(42, ",\"outcome\":\"copied\"") + "\n"
        + entry_line(9, ",\"receipt\":{\"id\":7}") + "\n" + entry_line(8, ",\"receipt\":{\"id\":7.0}") + "\n"
        + entry_line(6, ",\"receipt\":{\"id\":-1}") + "\n");
    ASSERT_EQ(entries.size(), 5u);
    // Blanks around the number are ignored, wide Unicode spaces among them, and one plus sign is
    // allowed.
    for (auto const* text : { "42", " 42\t", "+42",
             "\u3000"
             "42\u2003" }) {
        auto const* found = find_history_entry(entries, text);
        ASSERT_TRUE(found) << text;
        EXPECT_EQ(found->outcome, "copied") << "the later of two entries with one key";
    }
    // A blank inside, a second sign, a hex prefix or a value past 64 bits makes the text no id at
    // all, so it matches nothing.
    for (auto const* text : { "-42", "4 2", "", "+", "-", "++42", "18446744073709551616", "0x2a" })
        EXPECT_FALSE(find_history_entry(entries, text)) << text;
    // Entry 8 comes later and has a receipt id of 7.0. If that counted as 7, the newest-first
    // search would return 8 instead of 9.
    EXPECT_EQ(find_history_entry(entries, "7")->id, 9u);
    EXPECT_FALSE(find_history_entry(entries, "9")) << "a receipt id counts in place of the entry's own";
    EXPECT_EQ(find_history_entry(entries, "8")->id, 8u) << "a receipt id of 7.0 lets the entry's own count";
    // A negative receipt id is not usable either, so the entry answers to its own id.
    EXPECT_EQ(find_history_entry(entries, "6")->id, 6u);
}

TEST(HistoryAppending, one_line_per_entry_even_after_an_append_that_stopped_half_way)
{
    testkit::TempDir dir;
    auto const path = dir / "history.jsonl";
    ASSERT_TRUE(append_history_line(path, entry_line(1)));
    EXPECT_EQ(testkit::read_file(path), entry_line(1) + "\n");

    // The file ends inside a line, as after a write that failed half-way.
    testkit::write_file(path, entry_line(1) + "\n{\"id\":2,\"times");
    // The append sees that the last line is unfinished and ends it before writing its own.
    // Otherwise entry 3 would be glued to the torn text and lost with it. The torn piece stays in
    // the file, and the reader skips it.
    ASSERT_TRUE(append_history_line(path, entry_line(3)));
    EXPECT_EQ(testkit::read_file(path), entry_line(1) + "\n{\"id\":2,\"times\n" + entry_line(3) + "\n");
    EXPECT_EQ(ids_of(testkit::read_file(path)), (std::vector<std::uint64_t> { 1, 3 }));
}

TEST(HistoryAppending, the_file_is_its_owners_alone_and_a_link_in_its_place_is_refused)
{
    testkit::TempDir dir;
    auto const path = dir / "history.jsonl";
    ASSERT_TRUE(append_history_line(path, entry_line(1)));
    // The append creates the file itself, so the mode of 0600 must come from there, with nothing
    // granted to group or others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    testkit::write_file(dir / "elsewhere", "someone's file\n");
    auto const linked = dir / "linked.jsonl";
    std::filesystem::create_symlink(dir / "elsewhere", linked);
    // Following the link would add a history line to a file that is not the history, so the append
    // fails and the target keeps its text.
    EXPECT_FALSE(append_history_line(linked, entry_line(2)));
    EXPECT_EQ(testkit::read_file(dir / "elsewhere"), "someone's file\n");
}

} // namespace
} // namespace fenk::records
