/*
 * Asks statx about a file and turns the answer into FileFacts. The lookups by open handle, by name
 * in an open folder and by path differ only in what they pass to statx; facts_from converts for
 * them all. Facts that a file system may not supply are taken only when the returned mask names
 * them.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/linux/syscall.h"

namespace fenk::platform {
namespace {

constexpr unsigned wanted_facts = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;

EntryKind kind_of(std::uint16_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return EntryKind::RegularFile;
    case S_IFDIR:
        return EntryKind::Directory;
    case S_IFLNK:
        return EntryKind::SymbolicLink;
    default:
        return EntryKind::Other;
    }
}

// Nanoseconds since 1970; 0 for earlier times, the largest value past 2554.
std::uint64_t since_epoch_ns(struct statx_timestamp const& time)
{
    if (time.tv_sec < 0)
        return 0;
    auto const seconds = static_cast<std::uint64_t>(time.tv_sec);
    // Tested before multiplying, as the unsigned product would wrap silently.
    if (seconds > (UINT64_MAX - time.tv_nsec) / 1'000'000'000u)
        return UINT64_MAX;
    return seconds * 1'000'000'000u + time.tv_nsec;
}

FileFacts facts_from(struct statx const& info)
{
    FileFacts facts;
    facts.kind = kind_of(info.stx_mode);
    // Linux's 12-bit major and 20-bit minor numbers fit in these 32 bits.
    facts.identity.volume = static_cast<std::uint32_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    facts.identity.id_low = info.stx_ino;
    // The birth time as a bit pattern: it only has to differ between two files that
    // had the same inode number one after the other, so an early time may wrap.
    if ((info.stx_mask & STATX_BTIME) != 0)
        facts.identity.id_high
            = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1'000'000'000u + info.stx_btime.tv_nsec;
    facts.size = info.stx_size;
    facts.modified_ns = since_epoch_ns(info.stx_mtime);
    // Keeps setuid, setgid and sticky with the permission bits but drops the file type: 0100644
    // becomes 0644.
    facts.permissions = info.stx_mode & 07777u;
    facts.owner = info.stx_uid;
    facts.group = info.stx_gid;
    if ((info.stx_mask & STATX_MNT_ID) != 0)
        facts.mount_id = info.stx_mnt_id;
    // statx counts in 512-byte units whatever the file system's block size: 8 blocks are 4096
    // bytes.
    if ((info.stx_mask & STATX_BLOCKS) != 0)
        facts.allocated = info.stx_blocks * 512u;
    return facts;
}

int link_flag(Links links) { return links == Links::DoNotFollow ? AT_SYMLINK_NOFOLLOW : 0; }

} // namespace

std::string FileIdentity::file_id_hex() const
{
    // With a high half, the low one is padded to 16 digits: unpadded, 0x1 with 0x23 and 0x12 with
    // 0x3 would both read 123.
    if (id_high == 0)
        return fmt::format("{:x}", id_low);
    return fmt::format("{:x}{:016x}", id_high, id_low);
}

Result<FileFacts> facts_of(FileHandle const& file)
{
    // With AT_EMPTY_PATH the empty name means the descriptor itself, so renaming the file
    // meanwhile changes nothing.
    return facts_from(TRY(sys::statx(file.native(), "", AT_EMPTY_PATH, wanted_facts)));
}

Result<FileFacts> facts_of(FolderHandle const& folder)
{
    return facts_from(TRY(sys::statx(folder.native(), "", AT_EMPTY_PATH, wanted_facts)));
}

Result<FileFacts> facts_at(FolderHandle const& folder, std::filesystem::path const& name, Links links)
{
    return facts_from(TRY(sys::statx(folder.native(), name, link_flag(links), wanted_facts)));
}

Result<FileFacts> facts_of_path(std::filesystem::path const& path, Links links)
{
    return facts_from(TRY(sys::statx(AT_FDCWD, path, link_flag(links), wanted_facts)));
}

} // namespace fenk::platform
