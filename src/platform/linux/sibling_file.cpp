#include "platform/sibling_file.h"

#include "platform/file.h"
#include "platform/linux/syscall.h"
#include "platform/stored_file.h"

namespace fenk::platform {

Result<void> write_through_sibling(
    std::filesystem::path const& target, std::filesystem::path const& sibling, std::string_view bytes)
{
    {
        // Created new: a link or a hard link planted under the sibling's name is
        // removed, never written through.
        auto file = TRY(create_fresh_sibling(sibling));
        TRY(file.write_all(bytes));
        // Flushed before the rename, so that a crash cannot leave an empty file under
        // the target's name on file systems that delay allocation.
        TRY(file.sync());
    }
    if (auto renamed = sys::rename(sibling, target); !renamed) {
        (void)sys::unlink(sibling);
        return renamed;
    }
    return {};
}

} // namespace fenk::platform
