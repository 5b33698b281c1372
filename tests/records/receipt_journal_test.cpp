// The receipt journal as the copy engine writes it, the journal's path rule, and the
// removal of every journal by the history's clear.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "records/receipt_journal.h"
#include "records/receipt_rules.h"
#include "records/verified_delivery.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

std::string const id = "1" + std::string(69, '2');

// Evidence for one file with a fixed hash and time, so a test can spell out the journal's exact
// text; only the byte count varies.
copy::VerifiedProof proof(std::uint64_t bytes)
{
    return { .sha256 = std::string(64, 'a'), .byte_count = bytes, .verified_at_unix_ms = 1700000000123 };
}

TEST(ReceiptJournal, two_verified_files_give_a_started_two_file_lines_and_a_finished_line)
{
    testkit::TempDir dir;
    // Neither folder exists yet, so opening the journal has to create both.
    auto journal = open_receipt_journal(dir / "verified-delivery" / "nested", id, 2);
    ASSERT_TRUE(journal) << journal.error().message();
    ASSERT_TRUE(append_file_evidence(**journal, "Photos/a.jpg", proof(3)));
    ASSERT_TRUE(append_file_evidence(**journal, "b.txt", proof(0)));
    // Finishing takes the journal over, so no file line can follow the finished line.
    ASSERT_TRUE(finish_receipt_journal(std::move(*journal), true));

    std::string const sha(64, 'a');
    // The text is compared byte for byte, which fixes the key order, the order of the lines and
    // the closing line feed. An empty file gets a line like any other.
    EXPECT_EQ(testkit::read_file(dir / "verified-delivery" / "nested" / (id + ".jsonl")),
        "{\"kind\":\"started\",\"version\":1,\"transferId\":\"" + id
            + "\",\"plannedFiles\":2}\n"
              "{\"kind\":\"file\",\"relativePath\":\"Photos/a.jpg\",\"byteCount\":3,\"sha256\":\""
            + sha
            + "\",\"verifiedAtUnixMs\":1700000000123}\n"
              "{\"kind\":\"file\",\"relativePath\":\"b.txt\",\"byteCount\":0,\"sha256\":\""
            + sha
            + "\",\"verifiedAtUnixMs\":1700000000123}\n"
              "{\"kind\":\"finished\",\"fullyVerified\":true}\n");
}

TEST(ReceiptJournal, the_finished_line_says_false_for_each_way_the_copy_was_not_whole)
{
    struct Case {
        char const* name;
        std::vector<std::string> paths;
        bool nothing_left_out;
    };
    // Each row breaks one condition for true: every planned file has a line, nothing was left out
    // by the plan, and the paths differ. In the last row two lines meet a plan of two, so counting
    // lines alone would wrongly say true.
    for (auto const& row : {
             Case { "a planned file without a line (skipped at a conflict)", { "a" }, true },
             Case { "a system file left out by the plan", { "a", "b" }, false },
             Case { "one path recorded twice", { "a", "a" }, true },
         }) {
        testkit::TempDir dir;
        auto journal = open_receipt_journal(dir.path(), id, 2);
        ASSERT_TRUE(journal);
        for (auto const& path : row.paths)
            ASSERT_TRUE(append_file_evidence(**journal, path, proof(1)));
        ASSERT_TRUE(finish_receipt_journal(std::move(*journal), row.nothing_left_out));
        auto const text = testkit::read_file(dir / (id + ".jsonl"));
        EXPECT_TRUE(text.ends_with("{\"kind\":\"finished\",\"fullyVerified\":false}\n")) << row.name << "\n" << text;
        // Apart from the started and finished lines there is one line per recorded path, so a
        // repeated path is still written down and only the verdict changes.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(row.paths.size()) + 2) << row.name;
    }
}

TEST(ReceiptJournal, a_dropped_journal_has_no_finished_line_and_an_existing_one_is_never_reopened)
{
    testkit::TempDir dir;
    {
        auto journal = open_receipt_journal(dir.path(), id, 1);
        ASSERT_TRUE(journal);
        ASSERT_TRUE(append_file_evidence(**journal, "a", proof(1)));
    } // a cancelled copy drops its journal
    // The missing finished line is what sets an interrupted copy apart from one that ended with
    // false.
    auto const text = testkit::read_file(dir / (id + ".jsonl"));
    EXPECT_EQ(text.find("finished"), std::string::npos);

    auto again = open_receipt_journal(dir.path(), id, 1);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
    // The refused open must not cut the existing file short, or the evidence of the first copy
    // would be gone.
    EXPECT_EQ(testkit::read_file(dir / (id + ".jsonl")), text);
}

TEST(ReceiptJournal, a_journal_path_needs_seventy_digits_beginning_with_one)
{
    // The rows are one digit short, one too long, a leading zero, a letter in the last place, and
    // nothing at all. As only digits pass, an id cannot carry a slash or dots out of the folder.
    for (auto const& bad : { std::string(69, '1'), std::string(71, '1'), "0" + std::string(69, '1'),
             "1" + std::string(68, '1') + "x", std::string() }) {
        auto const path = receipt_journal_path("/f", bad);
        ASSERT_FALSE(path) << bad;
        EXPECT_EQ(path.error(), "Invalid verified transfer ID.");
    }
    EXPECT_EQ(receipt_journal_path("/f", id).value(), std::filesystem::path("/f") / (id + ".jsonl"));
}

TEST(ReceiptJournal, clearing_deletes_only_regular_files_named_like_journals)
{
    testkit::TempDir dir;
    auto const folder = dir / "verified-delivery";
    EXPECT_TRUE(clear_receipt_journals(folder)) << "a missing folder is success";

    auto const journal = id + ".jsonl";
    auto const other_id = "1" + std::string(69, '3');
    // Only these two are journals. Each of the others misses by one point: another name, an
    // upper-case ending, a first digit of 2, a folder, and a link, the last two under perfectly
    // valid names.
    testkit::write_file(folder / journal, "x");
    testkit::write_file(folder / (other_id + ".jsonl"), "x");
    testkit::write_file(folder / "notes.txt", "x");
    testkit::write_file(folder / ("1" + std::string(69, '4') + ".JSONL"), "x");
    testkit::write_file(folder / ("2" + std::string(69, '4') + ".jsonl"), "x");
    std::filesystem::create_directories(folder / ("1" + std::string(69, '5') + ".jsonl"));
    testkit::write_file(dir / "outside.jsonl", "kept");
    std::filesystem::create_symlink(dir / "outside.jsonl", folder / ("1" + std::string(69, '6') + ".jsonl"));

    ASSERT_TRUE(clear_receipt_journals(folder));
    EXPECT_EQ(testkit::names_in(folder),
        (std::vector<std::string> { "1" + std::string(69, '4') + ".JSONL", "1" + std::string(69, '5') + ".jsonl",
            "1" + std::string(69, '6') + ".jsonl", "2" + std::string(69, '4') + ".jsonl", "notes.txt" }));
    // The link is neither deleted nor followed, so the file outside the folder keeps its content.
    EXPECT_EQ(testkit::read_file(dir / "outside.jsonl"), "kept");
}

TEST(ReceiptRules, safe_relative_paths_and_linux_names_a_receipt_cannot_carry)
{
    // Dots are refused only as a whole part of the path, so ..a and b.. may pass.
    for (auto const* safe : { "a", "Photos/a.jpg", "x/y/z", "naïve/ü.txt", "..a/b.." })
        EXPECT_TRUE(is_safe_relative_path(safe)) << safe;
    // Empty parts count as unsafe, which covers a leading, trailing or doubled slash. Colons and
    // backslashes are refused anywhere, as they can mean a drive or a separator on Windows.
    for (auto const* unsafe : { "", "/a", "a/", "a//b", "./a", "a/../b", "..", "C:/a", "a\\b", "a:b" })
        EXPECT_FALSE(is_safe_relative_path(unsafe)) << unsafe;

    struct Case {
        std::string name;
        char const* says;
    };
    // Linux allows all these characters in a file name, but a receipt cannot hold them. The
    // refusal must name the one at fault, so the user knows what to rename.
    for (auto const& row : {
             Case { "dir/a\\b.txt", "a backslash" },
             Case { "a:b.txt", "a colon" },
             Case { "say \"hi\".txt", "a quotation mark" },
             Case { "line\nbreak.txt", "a control character" },
             Case { "tab\there", "a control character" },
             Case { "bad\xff.txt", "bytes that are not UTF-8" },
         }) {
        auto const refusal = receipt_name_refusal(row.name);
        ASSERT_TRUE(refusal) << row.name;
        // Only the telling parts of the message are looked for, so the wording around them may
        // change.
        EXPECT_NE(refusal->find(row.says), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find("Rename it, or copy it without Verified Delivery."), std::string::npos) << *refusal;
    }
    // Blanks, brackets and letters beyond ASCII are no reason to refuse a name.
    EXPECT_FALSE(receipt_name_refusal("Fotos/Überblick (1).jpg"));
}

} // namespace
} // namespace fenk::records
