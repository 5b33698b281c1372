/*
 * Asks the installed antivirus about a selection of files and folders and gathers its answers into
 * one result. Both public entry points turn their paths into pending items and meet in
 * check_items, which asks for the active product names, opens the antivirus, requires the
 * self-test to pass and only then lets Walk visit the items. Walk holds the stack, the read buffer
 * and the running totals of one check, while check_file streams a single file and returns its
 * outcome. Counts and lists go straight into the shared result, from which summarize_check words
 * the conclusion at the end.
 */
#include "security/antivirus_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/file_identity.h"
#include "platform/folder_listing.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "security/antivirus_status.h"

namespace fenk::security {
namespace {

// Set once the antivirus has detected the test file; never cleared while Fenk runs.
std::atomic<bool> self_test_passed { false };

// Files are read and sent in pieces of this size.
constexpr std::size_t read_piece = 1u << 20;

// What became of one file.
enum class FileOutcome : std::uint8_t { Clean, Threat, Blocked, Unreadable, TooLarge, Empty, ScanFailed };

struct FileCheck {
    FileOutcome outcome;
    std::uint64_t bytes_read { 0 };
};

// Gives nullopt both when the product query failed and when no product has real-time protection
// on. Neither stops the check; the summary then falls back to a general wording.
std::optional<std::string> provider_of(ProductsOutcome const& products)
{
    if (!products)
        return std::nullopt;
    std::vector<AntivirusProduct> on;
    for (auto const& product : *products)
        if (product.real_time == RealTimeState::On)
            on.push_back(product);
    if (on.empty())
        return std::nullopt;
    return join_product_names(on);
}

Result<platform::ScanVerdict> scan_bytes(platform::Antivirus& antivirus, std::string_view bytes)
{
    auto scan = TRY(antivirus.begin_scan());
    TRY(scan->send(std::as_bytes(std::span(bytes.data(), bytes.size()))));
    return scan->finish();
}

bool passes_self_test(platform::Antivirus& antivirus)
{
    // A success is kept and spares later checks the scan. A failure is not kept, so the next check
    // tries again. Two checks that start together may both run the test and would store the same
    // value.
    if (self_test_passed.load())
        return true;
    auto const verdict = scan_bytes(antivirus, eicar_test_file());
    // Clean fails here too: an antivirus that misses the test file gives no ground for believing
    // its other answers.
    if (!verdict || *verdict != platform::ScanVerdict::Threat)
        return false;
    self_test_passed.store(true);
    return true;
}

// NotScanned joins the failed scans, so a file the antivirus skipped is not reported as clean. A
// value outside the enum ends the same way after the switch.
FileOutcome outcome_of(platform::ScanVerdict verdict)
{
    switch (verdict) {
    case platform::ScanVerdict::Clean:
        return FileOutcome::Clean;
    case platform::ScanVerdict::Threat:
        return FileOutcome::Threat;
    case platform::ScanVerdict::BlockedByPolicy:
        return FileOutcome::Blocked;
    case platform::ScanVerdict::NotScanned:
        return FileOutcome::ScanFailed;
    }
    return FileOutcome::ScanFailed;
}

// Reads one regular file to its end, but never past the size limit plus one byte (a
// file that grows while it is read is too large), sending its bytes to the antivirus
// as they come. Only a file that is still a regular file when opened is read: the open
// neither follows a link nor waits on a pipe.
FileCheck check_file(platform::Antivirus& antivirus, std::filesystem::path const& path, std::vector<std::byte>& buffer)
{
    auto opened = platform::open_source(path, platform::ReadPattern::Sequential);
    if (!opened)
        return { FileOutcome::Unreadable };
    std::unique_ptr<platform::AntivirusScan> scan;
    bool scan_failed = false;
    std::uint64_t total = 0;
    for (;;) {
        // Room is never zero, since a total above the limit has already returned; a zero-length
        // read would look like the end of the file. With exactly 64 MiB read, room is 1: a file
        // that ends there gives 0 bytes and is accepted, while one more byte makes it too large.
        auto const room = std::min<std::uint64_t>(buffer.size(), largest_checked_file + 1 - total);
        auto const got = platform::read_some(opened->handle, std::span(buffer).first(room));
        // An error midway gives up the scan without asking for its verdict, because the antivirus
        // has seen just part of the content.
        if (!got)
            return { FileOutcome::Unreadable, total };
        if (*got == 0)
            break;
        total += *got;
        if (total > largest_checked_file)
            return { FileOutcome::TooLarge, total };
        // The scan begins with the first bytes, so an empty file never starts one.
        if (!scan) {
            auto begun = antivirus.begin_scan();
            if (!begun) {
                scan_failed = true;
                break;
            }
            scan = std::move(*begun);
        }
        if (!scan->send(std::span<std::byte const>(buffer).first(*got))) {
            scan_failed = true;
            break;
        }
    }
    // Must stay ahead of finish(): with no bytes read, no scan was begun and the pointer is null.
    // A failed begin or send has a total above zero and is caught by the next test, which also
    // keeps it away from finish().
    if (total == 0)
        return { FileOutcome::Empty };
    if (scan_failed)
        return { FileOutcome::ScanFailed, total };
    auto const verdict = scan->finish();
    if (!verdict)
        return { FileOutcome::ScanFailed, total };
    return { outcome_of(*verdict), total };
}

// One item still to visit: its path and the text it is reported by.
struct Pending {
    std::filesystem::path path;
    std::string text;
};

// Holds references to the antivirus and the result, so both must outlive it. The totals start at
// zero and are not reset, so one Walk serves one check.
class Walk {
public:
    Walk(platform::Antivirus& antivirus, AntivirusCheckResult& result)
        : m_antivirus(antivirus)
        , m_result(result)
        , m_buffer(read_piece)
    { }

    // Visits the items, the first one first.
    void run(std::vector<Pending> items)
    {
        // The stack gives back the last item pushed, hence the reverse order. For items a, b the
        // stack is b, a; if a is a folder with x and y, popping it leaves b, y, x, and the visits
        // go x, y, b.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            m_stack.push_back(std::move(*it));
        while (!m_stack.empty()) {
            auto item = std::move(m_stack.back());
            m_stack.pop_back();
            if (!visit(item)) {
                // A limit ends the whole walk, not just the current folder. The items left on the
                // stack are dropped uncounted, and this flag is the one sign of them in the
                // result.
                m_result.stopped_early = true;
                m_stack.clear();
            }
        }
    }

private:
    // False when a limit stops the walk.
    bool visit(Pending const& item)
    {
        // Not following links keeps the walk inside the chosen items and out of the endless loop
        // that a link to a parent folder would make.
        auto const facts = platform::facts_of_path(item.path, platform::Links::DoNotFollow);
        if (!facts) {
            ++m_result.unreadable;
            return true;
        }
        switch (facts->kind) {
        case platform::EntryKind::SymbolicLink:
            return true; // a link is neither followed nor counted
        case platform::EntryKind::Directory:
            push_folder(item.path);
            return true;
        case platform::EntryKind::Other:
            // A pipe, socket or device: reading it could block or never end.
            ++m_result.unreadable;
            return true;
        case platform::EntryKind::RegularFile:
            return visit_file(item, facts->size);
        }
        return true;
    }

    void push_folder(std::filesystem::path const& folder)
    {
        auto names = platform::list_folder(folder);
        // A folder that cannot be listed counts as one unreadable item, however much it holds.
        if (!names) {
            ++m_result.unreadable;
            return;
        }
        // Names of one folder: a path compares its names as the system stores them (bytes here).
        std::ranges::sort(*names);
        for (auto it = names->rbegin(); it != names->rend(); ++it) {
            auto path = folder / *it;
            auto text = platform::path_text(path);
            m_stack.push_back(Pending { std::move(path), std::move(text) });
        }
    }

    bool visit_file(Pending const& item, std::uint64_t size)
    {
        // Counted before the size test and the read, so files that turn out too large, empty or
        // unreadable use up the allowance as well. The 1000th file is still visited; the 1001st
        // stops the walk.
        if (m_considered >= most_files_per_check)
            return false;
        ++m_considered;
        if (size > largest_checked_file) {
            ++m_result.too_large;
            return true;
        }
        // Tested before reading, so a file that would cross the limit is not begun. After 32 files
        // of 64 MiB the total is exactly 2 GiB, and the next file with any content stops the walk.
        if (size + m_bytes_read > most_bytes_per_check)
            return false;
        auto const checked = check_file(m_antivirus, item.path, m_buffer);
        switch (checked.outcome) {
        case FileOutcome::Unreadable:
            ++m_result.unreadable;
            return true;
        case FileOutcome::TooLarge:
            ++m_result.too_large;
            return true;
        case FileOutcome::Empty:
            ++m_result.empty;
            return true;
        default:
            break;
        }
        // A failed scan adds the bytes read up to its failure, so they count toward the limit like
        // those of a finished one.
        m_bytes_read += checked.bytes_read;
        switch (checked.outcome) {
        case FileOutcome::ScanFailed:
            ++m_result.scan_failed;
            return true;
        case FileOutcome::Threat:
            m_result.detected.push_back(item.text);
            break;
        case FileOutcome::Blocked:
            m_result.blocked_by_admin.push_back(item.text);
            break;
        default:
            break;
        }
        // Files with a threat or blocked by policy count as checked too: one threat among three
        // scanned files gives checked 3 and one entry in detected.
        ++m_result.checked;
        return true;
    }

    platform::Antivirus& m_antivirus;
    AntivirusCheckResult& m_result;
    // One buffer serves each file in turn, which saves allocating a mebibyte per file.
    std::vector<std::byte> m_buffer;
    std::vector<Pending> m_stack;
    std::uint64_t m_considered { 0 };
    std::uint64_t m_bytes_read { 0 };
};

AntivirusCheckResult check_items(platform::AntivirusConfig const& config, std::vector<Pending> items)
{
    // Asked first, so that the two early answers below can name the product as well.
    auto const provider = provider_of(query_security_center_products(config));
    auto antivirus = platform::open_antivirus(config);
    if (!antivirus)
        return unanswered_check(provider, std::string(antivirus_unavailable_reason));
    if (!passes_self_test(**antivirus))
        return unanswered_check(provider, std::string(self_test_failed_reason));

    AntivirusCheckResult result;
    result.provider = provider;
    Walk(**antivirus, result).run(std::move(items));
    summarize_check(result);
    return result;
}

} // namespace

std::string eicar_test_file()
{
    // Kept scrambled so that Fenk's own program file never looks like the test file
    // to a scanner; each byte is XORed with 0x20.
    static constexpr std::array<unsigned char, 68> scrambled {
        0x78,
        0x15,
        0x6f,
        0x01,
        0x70,
        0x05,
        0x60,
        0x61,
        0x70,
        0x7b,
        0x14,
        0x7c,
        0x70,
        0x7a,
        0x78,
        0x15,
        0x14,
        0x08,
        0x70,
        0x7e,
        0x09,
        0x17,
        0x63,
        0x63,
        0x09,
        0x17,
        0x5d,
        0x04,
        0x65,
        0x69,
        0x63,
        0x61,
        0x72,
        0x0d,
        0x73,
        0x74,
        0x61,
        0x6e,
        0x64,
        0x61,
        0x72,
        0x64,
        0x0d,
        0x61,
        0x6e,
        0x74,
        0x69,
        0x76,
        0x69,
        0x72,
        0x75,
        0x73,
        0x0d,
        0x74,
        0x65,
        0x73,
        0x74,
        0x0d,
        0x66,
        0x69,
        0x6c,
        0x65,
        0x01,
        0x04,
        0x68,
        0x0b,
        0x68,
        0x0a,
    };
    std::string bytes;
    for (auto const byte : scrambled)
        bytes.push_back(static_cast<char>(byte ^ 0x20));
    return bytes;
}

void forget_antivirus_self_test() { self_test_passed.store(false); }

AntivirusCheckResult run_antivirus_check(platform::AntivirusConfig const& config, std::vector<std::string> const& paths)
{
    std::vector<Pending> items;
    // The given text is kept as it came, so a detected item is reported just as it was asked for.
    // Files found inside a folder get their text from their path instead.
    for (auto const& text : paths)
        items.push_back(Pending { platform::path_from_text(text), text });
    return check_items(config, std::move(items));
}

AntivirusCheckResult run_antivirus_check_of_files(
    platform::AntivirusConfig const& config, std::vector<std::filesystem::path> const& paths)
{
    std::vector<Pending> items;
    for (auto const& path : paths)
        items.push_back(Pending { path, platform::path_text(path) });
    return check_items(config, std::move(items));
}

} // namespace fenk::security
