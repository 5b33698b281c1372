#include "copy/link_route.h"

#include <atomic>

#include "copy/file_names.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

// Names of links made aside before they replace an entry; they share the stage
// files' form, so that a killed copy leaves nothing but hidden stage-like names.
std::atomic<std::uint64_t> link_counter { 0 };

} // namespace

Result<platform::FileIdentity> make_link_at(OutputFolder const& folder, std::filesystem::path const& name,
    std::filesystem::path const& source, platform::Replace replace)
{
    if (replace == platform::Replace::No) {
        TRY(platform::create_link_at(folder.handle, name, source));
    } else {
        std::filesystem::path aside;
        for (;;) {
            aside = stage_file_name(path_bytes(name), platform::process_id(), link_counter.fetch_add(1));
            auto const created = platform::create_link_at(folder.handle, aside, source);
            if (created)
                break;
            if (created.error().kind() != ErrorKind::AlreadyExists)
                return std::unexpected(created.error());
        }
        if (auto renamed = platform::rename_at(folder.handle, aside, name, platform::Replace::Yes); !renamed) {
            (void)platform::remove_file_at(folder.handle, aside);
            return std::unexpected(renamed.error());
        }
    }
    return TRY(platform::facts_at(folder.handle, name, platform::Links::DoNotFollow)).identity;
}

} // namespace fenk::copy
