// The one sentence and the conclusion word of an antivirus check, from its counts.

#include <gtest/gtest.h>

#include "security/check_summary.h"
#include "support/json_value.h"

namespace fenk::security {
namespace {

// Checks how the counts of an antivirus check become one conclusion word and one sentence, without
// any daemon or file. Each row fills in a result, summarize_check writes `status` and `reason`
// into it, and both are compared. The tests after the table cover the helpers that shorten name
// lists and group digits, and the JSON form of a finished or unanswered check.
struct Case {
    char const* name;
    AntivirusCheckResult counts;
    CheckConclusion status;
    char const* reason;
};

// Starts from a default result, so a row sets only the fields it is about and all the others stay
// zero or empty. The rows use it because several fields have to be assigned within one
// initializer.
AntivirusCheckResult with(auto change)
{
    AntivirusCheckResult result;
    change(result);
    return result;
}

TEST(CheckSummary, each_rule_gives_its_sentence_and_word)
{
    Case const cases[] = {
        { "nothing at all", {}, CheckConclusion::NothingChecked, "There are no files in this selection to check." },
        { "one empty file", with([](auto& r) { r.empty = 1; }), CheckConclusion::NothingChecked,
            "There is nothing to check: 1 empty file has no content." },
        { "two empty files", with([](auto& r) { r.empty = 2; }), CheckConclusion::NothingChecked,
            "There is nothing to check: 2 empty files have no content." },
        { "two clean files", with([](auto& r) { r.checked = 2; }), CheckConclusion::Clear,
            "Your antivirus reported no threat in 2 files." },
        { "one clean file, a provider", with([](auto& r) {
             r.checked = 1;
             // A known provider takes the place of "Your antivirus" at the start of the sentence.
             r.provider = "ClamAV 1.4.6";
         }),
            CheckConclusion::Clear, "ClamAV 1.4.6 reported no threat in 1 file." },
        { "clean and empty files", with([](auto& r) {
             r.checked = 3;
             // Empty files don't make a result Partial, since there was nothing in them to check.
             // They only add a closing sentence.
             r.empty = 2;
         }),
            CheckConclusion::Clear,
            "Your antivirus reported no threat in 3 files. 2 empty files had no content to check." },
        { "a thousand and more", with([](auto& r) {
             r.checked = 1000;
             // stopped_early alone turns Clear into Partial, and the sentence then says "checked
             // files" where a complete check says "files".
             r.stopped_early = true;
         }),
            CheckConclusion::Partial,
            "Your antivirus reported no threat in 1,000 checked files. Not checked: the rest after 1,000 files or "
            "2 GB." },
        { "only a file too large", with([](auto& r) { r.too_large = 1; }), CheckConclusion::NothingChecked,
            "No file was checked. Not checked: 1 file over 64 MB." },
        { "unreadable and unchecked", with([](auto& r) {
             r.unreadable = 2;
             // With nothing checked the word is NothingChecked and not Partial, even though the
             // note lists what was left out.
             r.scan_failed = 1;
         }),
            CheckConclusion::NothingChecked,
            "No file was checked. Not checked: 2 items Fenk couldn't read; 1 file your antivirus couldn't check." },
        { "every part of the note", with([](auto& r) {
             r.checked = 1234;
             r.too_large = 2;
             r.unreadable = 1;
             r.scan_failed = 3;
             // The note has a fixed order: too large, unreadable, failed, stopped early. The
             // provider's name is used inside it as well ("files P couldn't check"). The 1,000 in
             // the last part is the walk's limit and has nothing to do with the 1,234 files
             // counted here.
             r.stopped_early = true;
             r.provider = "P";
         }),
            CheckConclusion::Partial,
            "P reported no threat in 1,234 checked files. Not checked: 2 files over 64 MB; 1 item Fenk couldn't "
            "read; 3 files P couldn't check; the rest after 1,000 files or 2 GB." },
        { "four detections", with([](auto& r) {
             r.checked = 4;
             // Three names are shown and 4 - 3 = 1 is left for "and 1 more". A path without a
             // slash, such as c.exe, is its own name.
             r.detected = { "/in/a.exe", "/in/sub/b.exe", "c.exe", "C:\\x\\d.exe" };
         }),
            CheckConclusion::ThreatFound, "Your antivirus reported a threat in a.exe, b.exe, c.exe and 1 more." },
        // Only "/" separates here: a backslash is part of the name, and the sentence
        // must not name another file of that folder.
        { "a backslash in a name", with([](auto& r) {
             r.checked = 2;
             r.detected = { "/in/report\\invoice.pdf" };
         }),
            CheckConclusion::ThreatFound, "Your antivirus reported a threat in report\\invoice.pdf." },
        { "a detection and a block", with([](auto& r) {
             r.checked = 2;
             r.detected = { "/x/bad" };
             // The detection takes the sentence and the block goes unmentioned there. It is still
             // kept in its own list, as the JSON test below shows.
             r.blocked_by_admin = { "/x/blocked" };
         }),
            CheckConclusion::ThreatFound, "Your antivirus reported a threat in bad." },
        { "a block alone, with a note", with([](auto& r) {
             r.checked = 1;
             // A block without any detection also ends as ThreatFound, but with its own wording.
             // The second "blocked" in the sentence is the file's name.
             r.blocked_by_admin = { "/x/blocked" };
             r.unreadable = 1;
         }),
            CheckConclusion::ThreatFound,
            "An administrator's policy blocks blocked. Not checked: 1 item Fenk couldn't read." },
        { "a detection among empty files", with([](auto& r) {
             r.checked = 1;
             r.empty = 1;
             r.detected = { "/x/bad" };
         }),
            CheckConclusion::ThreatFound,
            "Your antivirus reported a threat in bad. 1 empty file had no content to check." },
    };
    for (auto const& c : cases) {
        // The table is const and summarize_check changes its argument, so each row is copied
        // first.
        auto result = c.counts;
        summarize_check(result);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
    }
}

TEST(CheckSummary, the_count_after_and_more_has_no_thousands_separator)
{
    // 1237 - 3 = 1234, written without a comma, while format_count below groups its digits. Equal
    // names are not merged here, so "f" appears three times.
    std::vector<std::string> paths(1237, "/x/f");
    EXPECT_EQ(summarize_file_names(paths), "f, f, f and 1234 more");
    EXPECT_EQ(summarize_file_names({ "only" }), "only");
    EXPECT_EQ(format_count(1234567), "1,234,567");
}

TEST(CheckSummary, the_answer_keeps_its_keys_in_order_and_both_lists_whole)
{
    auto result = with([](auto& r) {
        r.checked = 2;
        r.detected = { "/x/bad" };
        r.blocked_by_admin = { "/x/blocked" };
    });
    summarize_check(result);
    // The sentence mentions only the detection, so the blocked path reaches the reader through its
    // list alone. A missing provider is written as null and the key stays.
    EXPECT_EQ(json_compact(check_result_json(result)),
        R"({"status":"threatFound","provider":null,"checked":2,"detected":["/x/bad"],"blockedByAdmin":["/x/blocked"],)"
        R"("tooLarge":0,"unreadable":0,"scanFailed":0,"empty":0,"stoppedEarly":false,)"
        R"("reason":"Your antivirus reported a threat in bad."})");

    // An unanswered check takes its reason from the caller and is complete without
    // summarize_check. Its counts are all zero and its lists are empty, but every key is still
    // written.
    auto const unanswered = unanswered_check("ClamAV 1.4.6", "no answer");
    EXPECT_EQ(json_compact(check_result_json(unanswered)),
        R"({"status":"unanswered","provider":"ClamAV 1.4.6","checked":0,"detected":[],"blockedByAdmin":[],)"
        R"("tooLarge":0,"unreadable":0,"scanFailed":0,"empty":0,"stoppedEarly":false,"reason":"no answer"})");
}

} // namespace
} // namespace fenk::security
