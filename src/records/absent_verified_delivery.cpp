// Verified Delivery is not part of this build yet. A copy that asks for it is
// refused before it starts (verified_delivery_folder), so the engine never reaches
// the other calls; they refuse the same way should one be made.

#include <string>

#include "records/verified_delivery.h"

namespace fenk::records {
namespace {

constexpr std::string_view unavailable
    = "Verified Delivery is not available in this version of Fenk. Turn it off to copy these files.";

Error unavailable_error() { return Error::custom(ErrorKind::Unsupported, std::string(unavailable)); }

// Counts the bytes it is given and computes no digest. start_source_digest returns an owning
// pointer with no way to report an error, so it hands out this working object where the other
// calls refuse.
class CountingDigest final : public SourceDigest {
public:
    void update(std::span<std::byte const> bytes) override { m_count += bytes.size(); }
    std::uint64_t byte_count() const override { return m_count; }

private:
    std::uint64_t m_count { 0 };
};

} // namespace

// Empty, yet defined ahead of the closer, because delete needs the complete type to run the right
// destructor.
class ReceiptJournal { };

void ReceiptJournalCloser::operator()(ReceiptJournal* journal) const { delete journal; }

// Refuses with the plain sentence, where the Result calls below wrap the same sentence in an
// Unsupported error. App is not consulted, so no setting changes the answer.
std::expected<std::filesystem::path, std::string> verified_delivery_folder(App const&)
{
    return std::unexpected(std::string(unavailable));
}

Result<void> require_local_ntfs(platform::FolderHandle const&) { return std::unexpected(unavailable_error()); }

Result<void> require_local_ntfs(platform::FileHandle const&) { return std::unexpected(unavailable_error()); }

Result<PlannedIdentity> read_planned_identity(std::filesystem::path const&, std::uint64_t)
{
    return std::unexpected(unavailable_error());
}

Result<void> check_source_unchanged(platform::FileHandle const&, PlannedIdentity const&)
{
    return std::unexpected(unavailable_error());
}

std::unique_ptr<SourceDigest> start_source_digest() { return std::make_unique<CountingDigest>(); }

// Fails before looking at either file, the digest or the buffer, so no VerifiedProof is made here
// and nothing staged is read or changed.
Result<copy::VerifiedProof> verify_staged_output(SourceDigest&, platform::FileHandle const&,
    platform::FileHandle const&, PlannedIdentity const&, std::span<std::byte>, copy::TransferPacer&,
    copy::TransferControl const&)
{
    return std::unexpected(unavailable_error());
}

Result<ReceiptJournalHandle> open_receipt_journal(std::filesystem::path const&, std::string_view, std::uint64_t)
{
    return std::unexpected(unavailable_error());
}

Result<void> append_file_evidence(ReceiptJournal&, std::string_view, copy::VerifiedProof const&)
{
    return std::unexpected(unavailable_error());
}

Result<void> finish_receipt_journal(ReceiptJournalHandle, bool) { return std::unexpected(unavailable_error()); }

} // namespace fenk::records
