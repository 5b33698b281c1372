#include "copy/copy_planning.h"

#include <unordered_set>

#include <fmt/format.h>

#include "copy/destination_paths.h"
#include "copy/transfer_events.h"
#include "platform/file_identity.h"
#include "support/json_value.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "support/text.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Windows reports a missing file (2) or a missing folder on the way (3); both mean
// the source is not there.
bool means_missing(Error const& error)
{
    auto const code = error.windows_code();
    return error.kind() == ErrorKind::NotFound || (code && (*code == 2 || *code == 3));
}

class PlanWalker {
public:
    PlanWalker(Verification verification, ExpandedSources& out)
        : m_verification(verification)
        , m_out(out)
    { }

    // One file or folder. `canonical_parent` is the canonical path of the folder the
    // entry was listed in: an entry that is not a link then has the canonical path
    // parent/name, which spares a resolution of the whole path per entry.
    std::expected<void, std::string> plan_source(
        path const& source, std::string const& relative, path const* canonical_parent)
    {
        auto const facts = platform::facts_of_path(source, platform::Links::DoNotFollow);
        if (!facts)
            return std::unexpected(facts.error().message());
        if (facts->kind == platform::EntryKind::SymbolicLink) {
            if (m_verification == Verification::On)
                return std::unexpected("Verified Delivery does not follow links or reparse points");
            return {};
        }
        if (facts->kind == platform::EntryKind::Other)
            return {}; // a pipe, socket or device: never opened, never counted

        bool const is_folder = facts->kind == platform::EntryKind::Directory;
        auto const name = last_component(source);
        if (is_system_name(name.native(), is_folder)) {
            if (is_folder)
                count_left_out_folder(source);
            else
                ++m_out.skipped_system_files;
            return {};
        }

        path canonical;
        if (canonical_parent) {
            canonical = *canonical_parent / name;
        } else {
            auto resolved = canonical_path(source);
            if (!resolved)
                return std::unexpected(resolved.error().message());
            canonical = std::move(*resolved);
        }
        if (!m_visited.insert(canonical.native()).second)
            return {};

        if (!is_folder) {
            m_out.total_bytes = m_out.total_bytes > UINT64_MAX - facts->size ? UINT64_MAX : m_out.total_bytes + facts->size;
            m_out.plan.push_back(PlanItem { std::move(canonical), relative, facts->size });
            return {};
        }
        auto const entries = platform::list_folder(source);
        if (!entries)
            return std::unexpected(entries.error().message());
        for (auto const& entry : *entries) {
            std::string const child = relative.empty() ? entry.native() : relative + "/" + entry.native();
            TRY(plan_source(source / entry, child, &canonical));
        }
        return {};
    }

private:
    // Adds the regular files inside a left-out folder, through all its folders;
    // links are ignored, and a part that cannot be read marks the count incomplete.
    void count_left_out_folder(path const& folder)
    {
        auto const entries = platform::list_folder(folder);
        if (!entries) {
            m_out.skipped_incomplete = true;
            return;
        }
        for (auto const& entry : *entries) {
            auto const facts = platform::facts_of_path(folder / entry, platform::Links::DoNotFollow);
            if (!facts) {
                m_out.skipped_incomplete = true;
                continue;
            }
            if (facts->kind == platform::EntryKind::RegularFile)
                ++m_out.skipped_system_files;
            else if (facts->kind == platform::EntryKind::Directory)
                count_left_out_folder(folder / entry);
        }
    }

    Verification m_verification;
    ExpandedSources& m_out;
    std::unordered_set<std::string> m_visited;
};

} // namespace

path last_component(path const& p)
{
    for (auto it = p.end(); it != p.begin();) {
        --it;
        if (!it->empty() && *it != "/")
            return *it;
        if (*it == "/")
            break;
    }
    return {};
}

bool is_system_name(std::string_view name, bool is_folder)
{
    if (!is_valid_utf8(name))
        return false;
    if (equal_ignoring_ascii_case(name, ".ds_store") || name.starts_with("._"))
        return true;
    return is_folder && equal_ignoring_ascii_case(name, "__macosx");
}

std::optional<std::size_t> find_duplicate_output(Plan const& plan)
{
    std::unordered_set<std::string> seen;
    for (std::size_t index = 0; index < plan.size(); ++index) {
        std::string key = plan[index].relative_output_path;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (!seen.insert(std::move(key)).second)
            return index;
    }
    return std::nullopt;
}

std::expected<ExpandedSources, std::string> expand_sources(
    std::vector<std::string> const& sources, Verification verification, OutcomeBatch& batch)
{
    ExpandedSources out;
    PlanWalker walker(verification, out);
    for (auto const& text : sources) {
        path const source = platform::path_from_text(text);
        std::string const name = platform::path_text(last_component(source));
        auto const planned_so_far = static_cast<std::uint64_t>(out.plan.size());

        auto const facts = platform::facts_of_path(source, platform::Links::Follow);
        if (!facts) {
            // Only a source that is not there is "not found"; a source that cannot be
            // read says why.
            if (means_missing(facts.error())) {
                batch.emit_batched("transfer-error", error_payload(name, "Source not found", planned_so_far));
                return std::unexpected(fmt::format("{}: source not found", name));
            }
            auto const reason = facts.error().message();
            batch.emit_batched("transfer-error", error_payload(name, reason, planned_so_far));
            return std::unexpected(fmt::format("{}: {}", name, reason));
        }

        auto const canonical = canonical_path(source);
        std::string const root_name = (canonical ? last_component(*canonical) : last_component(source)).native();
        if (auto planned = walker.plan_source(source, root_name, nullptr); !planned) {
            batch.emit_batched("transfer-error", error_payload(name, planned.error(), planned_so_far));
            return std::unexpected(fmt::format("{}: {}", name, planned.error()));
        }
    }
    return out;
}

} // namespace fenk::copy
