// The receipt journal of a Verified Delivery copy: one compact JSON object per line,
// a started line, one file line per verified file, and a finished line at the normal
// end of the copy. Each line goes out in one write; nothing is flushed on purpose.

#include "records/receipt_journal.h"

#include <set>
#include <string>

#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/folder_listing.h"
#include "platform/fs.h"
#include "platform/output_files.h"
#include "platform/stored_file.h"
#include "records/receipt_rules.h"
#include "records/verified_delivery.h"
#include "support/json_value.h"
#include "support/path_bytes.h"
#include "support/text.h"

namespace fenk::records {

class ReceiptJournal {
public:
    ReceiptJournal(platform::File file, std::uint64_t planned_files)
        : m_file(std::move(file))
        , m_planned_files(planned_files)
    { }

    Result<void> write_line(Json const& evidence)
    {
        std::string line = json_compact(evidence);
        line += '\n';
        return m_file.write_all(line);
    }

    // Records a path after its line; a path met twice spoils the journal.
    void note_path(std::string_view relative_path)
    {
        if (!m_paths.emplace(relative_path).second)
            m_failed = true;
    }

    bool fully_verified(bool nothing_left_out) const
    {
        return nothing_left_out && !m_failed && m_planned_files == m_paths.size();
    }

private:
    platform::File m_file;
    std::set<std::string, std::less<>> m_paths;
    std::uint64_t m_planned_files { 0 };
    bool m_failed { false };
};

void ReceiptJournalCloser::operator()(ReceiptJournal* journal) const { delete journal; }

Result<ReceiptJournalHandle> open_receipt_journal(
    std::filesystem::path const& folder, std::string_view transfer_id, std::uint64_t planned_files)
{
    // The journal names the user's files: it and its folder are its owner's only.
    TRY(platform::create_directories(folder, platform::private_folder_mode));
    auto file = TRY(platform::File::open(folder / (std::string(transfer_id) + ".jsonl"),
        platform::OpenOptions {
            .access = platform::Access::Write,
            .creation = platform::Creation::CreateNew,
            .links = platform::Links::DoNotFollow,
            .create_mode = platform::private_file_mode,
        }));
    ReceiptJournalHandle journal(new ReceiptJournal(std::move(file), planned_files));
    Json started;
    started["kind"] = "started";
    started["version"] = 1;
    started["transferId"] = std::string(transfer_id);
    started["plannedFiles"] = planned_files;
    TRY(journal->write_line(started));
    return journal;
}

Result<void> append_file_evidence(
    ReceiptJournal& journal, std::string_view relative_path, copy::VerifiedProof const& proof)
{
    Json line;
    line["kind"] = "file";
    line["relativePath"] = std::string(relative_path);
    line["byteCount"] = proof.byte_count;
    line["sha256"] = proof.sha256;
    line["verifiedAtUnixMs"] = proof.verified_at_unix_ms;
    TRY(journal.write_line(line));
    journal.note_path(relative_path);
    return {};
}

Result<void> finish_receipt_journal(ReceiptJournalHandle journal, bool nothing_left_out)
{
    Json line;
    line["kind"] = "finished";
    line["fullyVerified"] = journal->fully_verified(nothing_left_out);
    return journal->write_line(line); // the handle closes the file either way
}

Result<void> clear_receipt_journals(std::filesystem::path const& folder)
{
    auto names = platform::list_folder(folder);
    if (!names) {
        if (names.error().kind() == ErrorKind::NotFound)
            return {};
        return std::unexpected(names.error());
    }
    for (auto const& name : *names) {
        std::string const text = path_bytes(name);
        if (text.size() != 76 || !text.ends_with(".jsonl") || !is_valid_utf8(text)
            || !is_verified_transfer_id(std::string_view(text).substr(0, 70)))
            continue;
        auto const path = folder / name;
        auto const facts = TRY(platform::facts_of_path(path, platform::Links::DoNotFollow));
        if (facts.kind != platform::EntryKind::RegularFile)
            continue;
        TRY(platform::remove_file(path));
    }
    return {};
}

} // namespace fenk::records
