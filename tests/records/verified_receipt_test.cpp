// Which journals prove a whole copy, and the receipt they give.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/verified_receipt.h"
#include "testkit/temp_dir.h"

namespace fenk::records {
namespace {

// Seventy digits, used both as the journal's file name and as the transfer id inside it.
std::string const id = "1" + std::string(69, '7');
// Sixty-four hexadecimal digits, the length of a SHA-256 written as text.
std::string const sha(64, 'c');

// The defaults give a line that can open a complete journal, and a test changes one argument to
// spoil it.
std::string started(int planned = 2, std::string const& transfer = id, int version = 1)
{
    return "{\"kind\":\"started\",\"version\":" + std::to_string(version) + ",\"transferId\":\"" + transfer
        + "\",\"plannedFiles\":" + std::to_string(planned) + "}";
}

// Path and digest go into the JSON as they are, without escaping. That lets a test write its own
// escapes or broken bytes, but a path with a quote in it would end the string early.
std::string file(std::string const& path, std::string const& digest = sha)
{
    return "{\"kind\":\"file\",\"relativePath\":\"" + path + "\",\"byteCount\":5,\"sha256\":\"" + digest
        + "\",\"verifiedAtUnixMs\":1700000000000}";
}

std::string const finished = "{\"kind\":\"finished\",\"fullyVerified\":true}";

// Puts `end` after each line, the last included. An empty element therefore becomes an empty line.
std::string lines(std::vector<std::string> const& each, std::string const& end = "\n")
{
    std::string text;
    for (auto const& line : each)
        text += line + end;
    return text;
}

// The journal is always stored under `id`, while `transfer` is the id asked for. The folder is
// gone when this returns, and the answer holds its own text.
std::expected<std::string, std::string> receipt_of(std::string const& journal, std::string const& transfer = id)
{
    testkit::TempDir dir;
    testkit::write_file(dir / (id + ".jsonl"), journal);
    return build_verified_receipt(dir.path(), transfer);
}

TEST(VerifiedReceipt, a_complete_journal_gives_the_pretty_receipt_without_a_final_line_break)
{
    // The C++ literal leaves a JSON escape in the journal. It would decode to a valid name, yet
    // the receipt is refused, so paths are expected in plain UTF-8.
    auto const receipt = receipt_of(lines({ started(2), file("Photos/a.jpg"), file("b \\u00fc.txt"), finished }));
    ASSERT_FALSE(receipt) << "an escaped path is not the journal's own";

    auto const plain = receipt_of(lines({ started(2), file("Photos/a.jpg"), file("x/y/ü.txt"), finished }));
    ASSERT_TRUE(plain) << plain.error();
    // Indented by two spaces, with files in the order of the journal and the closing brace as the
    // last byte. The kind of a line isn't carried over.
    EXPECT_EQ(*plain,
        "{\n"
        "  \"version\": 1,\n"
        "  \"transferId\": \""
            + id
            + "\",\n"
              "  \"files\": [\n"
              "    {\n"
              "      \"relativePath\": \"Photos/a.jpg\",\n"
              "      \"byteCount\": 5,\n"
              "      \"sha256\": \""
            + sha
            + "\",\n"
              "      \"verifiedAtUnixMs\": 1700000000000\n"
              "    },\n"
              "    {\n"
              "      \"relativePath\": \"x/y/ü.txt\",\n"
              "      \"byteCount\": 5,\n"
              "      \"sha256\": \""
            + sha
            + "\",\n"
              "      \"verifiedAtUnixMs\": 1700000000000\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(VerifiedReceipt, line_ends_letter_case_and_extra_keys_that_still_prove_the_copy)
{
    std::string const upper(64, 'F');
    struct Case {
        char const* name;
        std::string journal;
    };
    // The last case cuts the closing brace off the started line, adds a nested key and closes the
    // object again, with a space before it and a tab after. Keys the reader doesn't know are
    // passed over, while known ones given twice are refused in the next test.
    for (auto const& row : {
             Case { "CR LF line ends", lines({ started(1), file("a"), finished }, "\r\n") },
             Case { "no line feed after the finished line", lines({ started(1), file("a") }) + finished },
             Case { "an upper-case digest", lines({ started(1), file("a", upper), finished }) },
             Case { "extra keys and spaces around the object",
                 lines({ " " + started(1).substr(0, started(1).size() - 1) + ",\"extra\":{\"x\":[1]}}\t", file("a"),
                     finished }) },
         }) {
        auto const receipt = receipt_of(row.journal);
        EXPECT_TRUE(receipt) << row.name << ": " << receipt.error();
    }
    // Accepting upper case isn't enough: the digest must also reach the receipt unchanged, not
    // turned to lower case.
    auto const kept = receipt_of(lines({ started(1), file("a", upper), finished }));
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find(upper), std::string::npos) << "the digest keeps its letter case";
}

TEST(VerifiedReceipt, every_journal_that_does_not_prove_the_whole_copy_gives_the_same_answer)
{
    // The started line promises two files and one follows, so the count shows the gap although the
    // journal is properly finished.
    std::string const missing_file_line = lines({ started(2), file("a"), finished });
    struct Case {
        char const* name;
        std::string journal;
    };
    for (auto const& row :
        {
            Case { "an empty file", "" },
            Case { "one file line fewer than planned", missing_file_line },
            Case { "no finished line (a cancelled copy)", lines({ started(1), file("a") }) },
            Case { "a finished line that says false",
                lines({ started(1), file("a"), "{\"kind\":\"finished\",\"fullyVerified\":false}" }) },
            Case { "an empty line after the finished line", lines({ started(1), file("a"), finished, "" }) },
            Case { "a line after the finished line", lines({ started(1), file("a"), finished, file("b") }) },
            Case { "two file lines of one path", lines({ started(2), file("a"), file("a"), finished }) },
            Case { "a byte order mark", "\xEF\xBB\xBF" + lines({ started(1), file("a"), finished }) },
            Case { "planned files 0", lines({ started(0), finished }) },
            Case { "version 2", lines({ started(1, id, 2), file("a"), finished }) },
            Case { "version past a byte", lines({ started(1, id, 257), file("a"), finished }) },
            Case { "another transfer's id", lines({ started(1, "1" + std::string(69, '8')), file("a"), finished }) },
            Case { "a second started line", lines({ started(1), started(1), file("a"), finished }) },
            Case { "an unknown kind", lines({ started(1), "{\"kind\":\"File\"}", file("a"), finished }) },
            Case { "a kind given twice", lines({ started(1), "{\"kind\":\"file\"," + file("a").substr(1), finished }) },
            Case { "a known key given twice",
                lines({ started(1), file("a").substr(0, file("a").size() - 1) + ",\"byteCount\":6}", finished }) },
            Case { "a count with a fraction",
                lines({ "{\"kind\":\"started\",\"version\":1,\"transferId\":\"" + id + "\",\"plannedFiles\":1.0}",
                    file("a"), finished }) },
            Case { "a missing key", lines({ started(1), "{\"kind\":\"file\",\"relativePath\":\"a\"}", finished }) },
            Case { "an escaped transfer id",
                lines({ started(1, "1\\u0037" + std::string(68, '7')), file("a"), finished }) },
            Case { "a doubled slash", lines({ started(1), file("a//b"), finished }) },
            Case { "a leading slash", lines({ started(1), file("/a"), finished }) },
            Case { "a trailing slash", lines({ started(1), file("a/"), finished }) },
            Case { "a dot part", lines({ started(1), file("a/./b"), finished }) },
            Case { "a dot-dot part", lines({ started(1), file("../b"), finished }) },
            Case { "a drive prefix", lines({ started(1), file("C:/b"), finished }) },
            Case { "a backslash", lines({ started(1), file("a\\\\b"), finished }) },
            Case { "63 hexadecimal digits", lines({ started(1), file("a", std::string(63, 'a')), finished }) },
            Case { "65 hexadecimal digits", lines({ started(1), file("a", std::string(65, 'a')), finished }) },
            Case { "a letter after F", lines({ started(1), file("a", std::string(63, 'a') + "g"), finished }) },
            Case { "bytes that are not UTF-8", lines({ started(1), file("a\xff"), finished }) },
            Case { "an array line", lines({ started(1), "[\"file\",\"a\",5,\"" + sha + "\",1]", finished }) },
        }) {
        // The journal is asked for by its own id, so the answer concerns its content and not its
        // name.
        auto const receipt = receipt_of(row.journal);
        ASSERT_FALSE(receipt) << row.name;
        // One text for all rows: the caller learns that there is no proof, not which line was at
        // fault.
        EXPECT_EQ(receipt.error(), "This transfer has no complete verified receipt.") << row.name;
    }
}

TEST(VerifiedReceipt, an_invalid_id_or_a_missing_journal_is_refused)
{
    // The folder stays empty. "123" is refused for its form, and the well-formed id gets the same
    // answer as an incomplete journal.
    testkit::TempDir dir;
    EXPECT_EQ(build_verified_receipt(dir.path(), "123").error(), "Invalid verified transfer ID.");
    EXPECT_EQ(build_verified_receipt(dir.path(), id).error(), "This transfer has no complete verified receipt.");
}

} // namespace
} // namespace fenk::records
