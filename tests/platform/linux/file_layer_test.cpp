// The Linux file layer under the copy engine: identity, folders resolved beneath a
// root, no-replace renames, unnamed files, sources, permissions, the download mark
// and the volume's file system. Real files in the build tree.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/download_mark.h"
#include "platform/file_identity.h"
#include "platform/linux/syscall.h"
#include "platform/output_files.h"
#include "platform/path_probe.h"
#include "platform/volume_file_system.h"
#include "testkit/fault_injection.h"
#include "testkit/scratch_mount.h"
#include "testkit/temp_dir.h"

namespace fenk::platform {
namespace {

namespace fs = std::filesystem;

// A directory is listed in no fixed order, so the names are sorted before a test compares them
// with a literal list. Links are listed under their own names even when they dangle, and a
// leftover staging file would show up as an extra name.
std::vector<std::string> entries_of(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    std::ranges::sort(names);
    return names;
}

FolderHandle folder_at(fs::path const& path)
{
    auto opened = open_folder(path);
    EXPECT_TRUE(opened) << opened.error().message();
    return std::move(*opened);
}

// The span points into the caller's text and copies nothing, so the text must outlive it; the
// string literals passed here do.
std::span<std::byte const> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// An identity belongs to the file and not to its name: the same name with a new file behind it
// must give another identity, and a second name for the same file must give an equal one.
TEST(FileIdentity, tells_a_replaced_file_from_the_old_one_even_when_its_inode_number_comes_back)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "a", "one");
    auto const first = facts_of_path(dir / "a", Links::DoNotFollow);
    ASSERT_TRUE(first);
    fs::remove(dir / "a");
    testkit::write_file(dir / "a", "two");
    auto const second = facts_of_path(dir / "a", Links::DoNotFollow);
    ASSERT_TRUE(second);
    // ext4 hands the freed inode number to the next file at once; the birth time in
    // the high half keeps the identities apart whether or not that happened here.
    EXPECT_NE(first->identity, second->identity);
    EXPECT_NE(second->identity.id_high, 0u) << "the build tree's file system keeps no birth time";

    fs::create_hard_link(dir / "a", dir / "b");
    auto const linked = facts_of_path(dir / "b", Links::DoNotFollow);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->identity, second->identity);
    // The word struct is needed because stat is also the name of the function called on the next
    // line.
    struct stat info { };
    ASSERT_EQ(::stat((dir / "a").c_str(), &info), 0);
    // The volume is the device number cut to 32 bits, so the expected value is cut the same way
    // before comparing.
    EXPECT_EQ(second->identity.volume, static_cast<std::uint32_t>(info.st_dev));
    EXPECT_EQ(second->identity.id_low, info.st_ino);
    EXPECT_EQ(second->size, 3u);
    EXPECT_EQ(second->kind, EntryKind::RegularFile);
}

TEST(FileIdentity, writes_its_id_as_lower_case_hexadecimal_without_leading_zeros)
{
    EXPECT_EQ((FileIdentity { 1, 0, 0 }).file_id_hex(), "0");
    EXPECT_EQ((FileIdentity { 1, 0, 0xABCu }).file_id_hex(), "abc");
    // The low half is padded to 16 digits once the high half is not zero. Without that, 0x1F and
    // 0x2 would give 1f2, the same text as a low half of 0x1F2 alone. The volume, 1 in these rows,
    // does not appear in the text.
    EXPECT_EQ((FileIdentity { 1, 0x1Fu, 0x2u }).file_id_hex(), "1f0000000000000002");
}

TEST(FolderBeneath, opens_folders_below_the_base_and_refuses_links_and_ways_out)
{
    testkit::TempDir dir;
    fs::create_directories(dir / "root" / "a" / "b");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "root" / "link");
    // This link leads to a folder inside the root, so refusing it shows that links are refused as
    // such and not only when they lead outside.
    fs::create_directory_symlink("a", dir / "root" / "relative-link");
    testkit::write_file(dir / "root" / "file", "x");
    auto const root = folder_at(dir / "root");

    auto const nested = open_folder_beneath(root, "a/b");
    ASSERT_TRUE(nested) << nested.error().message();
    auto const link = open_folder_beneath(root, "link");
    ASSERT_FALSE(link);
    // Errors carry a Windows code on Linux too; the code tells a refused link from a path that
    // leaves the base or has a file in its way.
    EXPECT_EQ(link.error().windows_code(), 1921u); // ELOOP
    EXPECT_FALSE(open_folder_beneath(root, "relative-link"));
    // The path enters a, returns to the root and then climbs above it. The folder outside exists,
    // so the failure comes from leaving the base and not from a missing name.
    auto const up = open_folder_beneath(root, "a/../../outside");
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error().windows_code(), 17u); // EXDEV
    // An absolute path must not replace the base, even though the folder it names exists.
    EXPECT_FALSE(open_folder_beneath(root, dir / "outside"));
    auto const missing = open_folder_beneath(root, "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    auto const file = open_folder_beneath(root, "file");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().windows_code(), 3u); // ENOTDIR
}

TEST(RenameAt, never_replaces_an_existing_file_or_a_dangling_link_without_replace)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "stage", "new");
    testkit::write_file(dir / "target", "old");
    // The link's target does not exist, so a check that follows links would call the name free and
    // the rename would then destroy the link.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    auto const folder = folder_at(dir.path());

    auto const onto_file = rename_at(folder, "stage", "target", Replace::No);
    ASSERT_FALSE(onto_file);
    EXPECT_EQ(onto_file.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(onto_file.error().windows_code(), 183u);
    auto const onto_link = rename_at(folder, "stage", "dangling", Replace::No);
    ASSERT_FALSE(onto_link);
    EXPECT_EQ(onto_link.error().windows_code(), 183u);
    // After both refusals the target, the link and the staged file must all be as they were; a
    // failed rename that had consumed the stage would lose the new content.
    EXPECT_EQ(testkit::read_file(dir / "target"), "old");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(testkit::read_file(dir / "stage"), "new");

    // With replacing allowed, the same rename that was refused above succeeds, and the stage's
    // name is gone from the folder afterwards.
    ASSERT_TRUE(rename_at(folder, "stage", "target", Replace::Yes));
    EXPECT_EQ(testkit::read_file(dir / "target"), "new");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "dangling", "target" }));
}

TEST(RenameAt, falls_back_to_a_hard_link_where_the_file_system_lacks_no_replace_renames)
{
    if (!testkit::fault_injection_available())
        GTEST_SKIP() << "this build has no fault points";
    testkit::TempDir dir;
    testkit::write_file(dir / "stage", "new");
    testkit::write_file(dir / "taken", "old");
    auto const folder = folder_at(dir.path());
    // EINVAL is what Linux reports when a file system does not support the no-replace flag, so
    // this sends rename_at down its other way.
    testkit::InjectedFault const no_flags("renameat2", EINVAL);

    auto const refused = rename_at(folder, "stage", "taken", Replace::No);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().windows_code(), 183u);
    EXPECT_EQ(testkit::read_file(dir / "taken"), "old");

    // A hard link gives the file a second name and leaves the first. The list below holds no
    // stage, so the fallback must also remove the old name after linking.
    ASSERT_TRUE(rename_at(folder, "stage", "free", Replace::No));
    EXPECT_EQ(testkit::read_file(dir / "free"), "new");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string> { "free", "taken" }));
}

TEST(UnnamedFile, has_no_name_until_it_is_linked_and_vanishes_when_dropped)
{
    testkit::TempDir dir;
    auto const folder = folder_at(dir.path());
    {
        // The inner block ends the handle's life before any link is made, so the file and the
        // bytes written to it must be gone when the folder is listed again.
        auto file = create_unnamed_file(folder, 0644);
        ASSERT_TRUE(file) << file.error().message();
        ASSERT_TRUE(write_some(*file, bytes_of("partial")));
        EXPECT_TRUE(entries_of(dir.path()).empty());
    }
    EXPECT_TRUE(entries_of(dir.path()).empty());

    auto file = create_unnamed_file(folder, 0640);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_some(*file, bytes_of("whole")));
    testkit::write_file(dir / "taken", "other");
    // A refused link must leave the open file usable: the same handle is linked under a free name
    // right after, and its content is still whole.
    auto const onto_taken = link_unnamed_file(*file, folder, "taken");
    ASSERT_FALSE(onto_taken);
    EXPECT_EQ(onto_taken.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(testkit::read_file(dir / "taken"), "other");
    ASSERT_TRUE(link_unnamed_file(*file, folder, "done"));
    EXPECT_EQ(testkit::read_file(dir / "done"), "whole");
}

TEST(CreateFileAt, takes_a_dangling_link_for_an_existing_entry)
{
    testkit::TempDir dir;
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    auto const folder = folder_at(dir.path());
    auto const created = create_file_at(folder, "dangling", FileAccess::Write, 0644);
    ASSERT_FALSE(created);
    // Creating onto a taken name gives code 80, while renaming onto one gives 183 in the tests
    // above; callers that look at the code must expect both.
    EXPECT_EQ(created.error().windows_code(), 80u);
    // Had the link been followed, the create would have made the file it points to.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(SourceFile, opens_regular_files_only_and_never_follows_a_link)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "file", "content");
    fs::create_symlink(dir / "file", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    auto source = open_source_file(dir / "file", ReadPattern::Sequential);
    ASSERT_TRUE(source) << source.error().message();
    std::array<std::byte, 16> buffer {};
    auto const read = read_some(*source, buffer);
    ASSERT_TRUE(read);
    // The text content has 7 bytes and the buffer 16, so the read is short and reports what it
    // got, not the buffer's size.
    EXPECT_EQ(*read, 7u);
    int const flags = ::fcntl(source->native(), F_GETFL);
    // Whatever flag keeps the open from waiting on a pipe, the handle given back must be in
    // blocking mode.
    EXPECT_EQ(flags & O_NONBLOCK, 0);

    auto const link = open_source_file(dir / "link", ReadPattern::Sequential);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().windows_code(), 1921u);
    // Nobody writes to this pipe, so a plain open for reading would wait without end. The call has
    // to come back and refuse the entry by its type.
    auto const pipe = open_source_file(dir / "pipe", ReadPattern::AsNeeded); // must not block
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().message(), "not a regular file");
    // Linux lets a folder be opened for reading, so the refusal has to come from a check of the
    // type, as for the pipe.
    EXPECT_EQ(open_source_file(dir.path(), ReadPattern::AsNeeded).error().message(), "not a regular file");
}

TEST(SourceFile, a_range_counts_as_cached_only_when_the_page_cache_holds_all_of_it)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "file", std::string(65'536, 'c'));
    auto source = open_source_file(dir / "file", ReadPattern::AsNeeded).value();
    // The file is synced first because the kernel does not drop pages that still wait to be
    // written; without this the range could stay cached and the next expectation would fail.
    ASSERT_TRUE(sync_file(source));
    ASSERT_TRUE(drop_cached_pages(source));
    EXPECT_FALSE(range_is_cached(source, 0, 65'536));

    std::array<std::byte, 8192> buffer {};
    // Reads bytes 8192 to 16383 and leaves those before them alone, so one part of the file is
    // cached and another is not.
    ASSERT_TRUE(seek_to(source, 8192));
    ASSERT_EQ(read_some(source, buffer).value(), buffer.size());
    // A false answer about bytes read just now means that the kernel does not tell, and the checks
    // below would then prove nothing.
    if (!range_is_cached(source, 8192, 8192))
        GTEST_SKIP() << "this kernel cannot tell what its page cache holds";
    // The range ends at 16192, inside a page that was read; an end that falls within a page must
    // not make it count as missing.
    EXPECT_TRUE(range_is_cached(source, 8192, 8000));
    EXPECT_FALSE(range_is_cached(source, 0, 16'384)) << "the first pages were never read";
    // An empty range has no page that could be missing, so it counts as cached.
    EXPECT_TRUE(range_is_cached(source, 0, 0));
}

// A POSIX access ACL in the kernel's xattr form: user::rw-, user:1234:r--, group::r--,
// mask::r--, other::---.
std::string sample_acl()
{
    std::string blob;
    auto put32 = [&](std::uint32_t v) { blob.append(reinterpret_cast<char const*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { blob.append(reinterpret_cast<char const*>(&v), 2); };
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        put16(tag);
        put16(perm);
        put32(id);
    };
    // A version word of 4 bytes and five entries of 8 bytes make 44 bytes. The kernel wants the
    // entries in this order of rising tags, and a mask as soon as a user is named. Entries that
    // name nobody carry 0xFFFFFFFF as their id.
    put32(2);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 1234);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return blob;
}

TEST(ReplacedPermissions, carry_the_mode_owner_and_access_acl_of_the_replaced_file)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "old", "x");
    // The mode agrees with the ACL set below: with an ACL the middle digit shows the mask, here
    // r-- or 4, so owner 6, mask 4 and others 0 give 0640 again.
    ASSERT_EQ(::chmod((dir / "old").c_str(), 0640), 0);
    ASSERT_EQ(::chown((dir / "old").c_str(), 4321, 8765), 0) << "tests run as root";
    auto const acl = sample_acl();
    // Not every file system stores ACLs. The outcome is kept so that the test expects an ACL to be
    // carried exactly when one could be set.
    bool const has_acl = ::setxattr((dir / "old").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;

    auto const folder = folder_at(dir.path());
    auto const permissions = read_replaced_permissions(folder, "old");
    ASSERT_TRUE(permissions) << permissions.error().message();
    EXPECT_EQ(permissions->owner, 4321u);
    EXPECT_EQ(permissions->group, 8765u);
    EXPECT_EQ(permissions->access_acl.has_value(), has_acl);

    // The new file starts with mode 0600, so the 0640 found later can only come from applying the
    // permissions that were read.
    auto file = create_file_at(folder, "new", FileAccess::Write, 0600);
    ASSERT_TRUE(file);
    ASSERT_TRUE(apply_replaced_permissions(*file, *permissions));
    struct stat info { };
    ASSERT_EQ(::stat((dir / "new").c_str(), &info), 0);
    // The mask drops the bits for the file type and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
    if (has_acl) {
        std::string copied(256, '\0');
        auto const length = ::getxattr((dir / "new").c_str(), "system.posix_acl_access", copied.data(), copied.size());
        ASSERT_GT(length, 0);
        // The value is cut to the length the kernel reported; the zero bytes left in the buffer
        // would otherwise make the strings differ.
        copied.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(copied, acl);
    }
}

TEST(DownloadMark, is_read_from_the_user_attributes_and_written_onto_another_file)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "downloaded", "x");
    testkit::write_file(dir / "plain", "x");
    testkit::write_file(dir / "copy", "");
    std::string const zone = "[ZoneTransfer]\r\nZoneId=3\r\n";
    ASSERT_EQ(::setxattr((dir / "downloaded").c_str(), "user.Zone.Identifier", zone.data(), zone.size(), 0), 0)
        << std::strerror(errno);
    // The length 16 counts the characters of the address without the closing zero byte, since
    // attribute values are plain bytes with a length.
    ASSERT_EQ(::setxattr((dir / "downloaded").c_str(), "user.xdg.origin.url", "https://e.test/f", 16, 0), 0);

    auto const source = open_source_file(dir / "downloaded", ReadPattern::AsNeeded);
    ASSERT_TRUE(source);
    auto const mark = read_download_mark(*source);
    ASSERT_TRUE(mark);
    ASSERT_EQ(mark->attributes.size(), 2u);
    EXPECT_EQ(mark->attributes[0], (std::pair<std::string, std::string> { "user.Zone.Identifier", zone }));

    auto const plain = open_source_file(dir / "plain", ReadPattern::AsNeeded);
    ASSERT_TRUE(plain);
    auto const none = read_download_mark(*plain);
    // A file without a mark is no error: the read succeeds and gives an empty mark, which callers
    // must tell apart from a failed read.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    FileHandle const target(::open((dir / "copy").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(write_download_mark(target, *mark));
    std::string value(64, '\0');
    auto const length = ::getxattr((dir / "copy").c_str(), "user.Zone.Identifier", value.data(), value.size());
    ASSERT_GT(length, 0);
    value.resize(static_cast<std::size_t>(length));
    // The value must arrive byte for byte, with its carriage returns; its 26 bytes fit well within
    // the buffer of 64.
    EXPECT_EQ(value, zone);
}

TEST(VolumeFileSystem, names_the_build_tree_and_a_tmpfs_and_classifies_mount_types)
{
    testkit::TempDir dir;
    auto const here = volume_file_system(folder_at(dir.path()));
    ASSERT_TRUE(here) << here.error().message();
    EXPECT_FALSE(here->name.empty());
    EXPECT_FALSE(here->remote);
    EXPECT_NE(here->mount_id, 0u);

    std::string reason;
    // The tmpfs is mounted below the folder examined above, so the answers must come from the
    // mount that the opened folder is on and not from its parent's. Where the mount cannot be
    // made, the checks on the build tree have already run.
    auto const mount = testkit::ScratchMount::make(dir.path(), "tmp", "tmpfs", "size=1m", reason);
    if (!mount)
        GTEST_SKIP() << reason;
    auto const tmpfs = volume_file_system(folder_at(mount->path()));
    ASSERT_TRUE(tmpfs) << tmpfs.error().message();
    EXPECT_EQ(tmpfs->name, "tmpfs");
    EXPECT_FALSE(tmpfs->remote);
    EXPECT_FALSE(tmpfs->windows_names);
    EXPECT_FALSE(tmpfs->stable_local);
    // Two mounts must differ in their id even when one lies inside the other's tree.
    EXPECT_NE(tmpfs->mount_id, here->mount_id);
}

TEST(VolumeFileSystem, classification_follows_the_platform_rules)
{
    auto const ext4 = classify_file_system("ext4", "");
    EXPECT_TRUE(ext4.stable_local);
    EXPECT_FALSE(ext4.windows_names);
    EXPECT_FALSE(ext4.remote);
    for (auto const* type : { "vfat", "exfat", "ntfs3", "ntfs", "msdos" })
        EXPECT_TRUE(classify_file_system(type, "").windows_names) << type;
    // A share is remote and follows Windows naming at once; the two answers are independent, as
    // the remote types further down and the local vfat above show.
    for (auto const* type : { "cifs", "smb3" }) {
        auto const share = classify_file_system(type, "");
        EXPECT_TRUE(share.windows_names) << type;
        EXPECT_TRUE(share.remote) << type;
        EXPECT_FALSE(share.stable_local) << type;
    }
    for (auto const* type : { "nfs4", "fuse.sshfs", "9p", "virtiofs" })
        EXPECT_TRUE(classify_file_system(type, "").remote) << type;
    // The type fuseblk says only that a FUSE file system sits on a block device, so the second
    // argument decides: ntfs is stable and local, exfat is not, and both take Windows names.
    auto const ntfs_3g = classify_file_system("fuseblk", "ntfs");
    EXPECT_TRUE(ntfs_3g.windows_names);
    EXPECT_TRUE(ntfs_3g.stable_local);
    EXPECT_TRUE(classify_file_system("fuseblk", "exfat").windows_names);
    EXPECT_FALSE(classify_file_system("fuseblk", "exfat").stable_local);
    EXPECT_FALSE(classify_file_system("fuse.unknown", "").windows_names);
    EXPECT_FALSE(classify_file_system("tmpfs", "").stable_local);
    EXPECT_FALSE(classify_file_system("overlay", "").stable_local);
}

// The kernel stops reading a path at its first NUL byte. Each path below names, up to
// that byte, an entry that exists or a name that is free: every call must refuse it
// and act on nothing, rather than on the entry the shortened path reaches.
TEST(PathWithNul, reaches_no_file)
{
    testkit::TempDir dir;
    auto const root = dir.path();
    fs::create_directory(root / "d");
    testkit::write_file(root / "a", "kept");
    // The length 2 is given because a string made from the bare literal would end at the NUL and
    // be empty. For a the result is a, NUL, b under the root, which the kernel would read as a.
    auto const cut = [&](std::string_view prefix) { return root / (std::string(prefix) + std::string("\0b", 2)); };
    auto const folder = folder_at(root);
    // The number is borrowed from the folder handle, which must stay open until the last call has
    // run.
    int const dir_fd = folder.native();

    struct Case {
        std::string_view name;
        std::function<Result<void>()> call;
    };
    // Brings calls with different result types to the one type the table stores. The value is
    // dropped and the error passed on, because the loop checks its code.
    auto const as_void = [](auto&& result) -> Result<void> {
        if (!result)
            return std::unexpected(result.error());
        return {};
    };
    std::string const name_a = std::string("a\0b", 3);
    std::vector<Case> const cases {
        { "open", [&] { return as_void(sys::open(cut("a"), O_RDONLY)); } },
        { "open to create", [&] { return as_void(sys::open(cut("new"), O_WRONLY | O_CREAT, 0600)); } },
        { "openat", [&] { return as_void(sys::openat(dir_fd, name_a, O_RDONLY)); } },
        { "stat", [&] { return as_void(sys::stat(cut("a"))); } },
        { "lstat", [&] { return as_void(sys::lstat(cut("a"))); } },
        { "statvfs", [&] { return as_void(sys::statvfs(cut("d"))); } },
        { "statx", [&] { return as_void(facts_of_path(cut("a"), Links::DoNotFollow)); } },
        { "mkdir", [&] { return sys::mkdir(cut("new"), 0700); } },
        { "mkdirat", [&] { return sys::mkdirat(dir_fd, std::string("new\0b", 5), 0700); } },
        { "unlink", [&] { return sys::unlink(cut("a")); } },
        { "unlinkat", [&] { return sys::unlinkat(dir_fd, name_a, 0); } },
        { "rename from", [&] { return sys::rename(cut("a"), root / "moved"); } },
        { "rename to", [&] { return sys::rename(root / "a", cut("moved")); } },
        { "renameat", [&] { return sys::renameat(dir_fd, name_a, dir_fd, "moved"); } },
        { "linkat", [&] { return sys::linkat(dir_fd, "a", dir_fd, std::string("new\0b", 5), 0); } },
        { "symlinkat", [&] { return sys::symlinkat(cut("a"), dir_fd, "new"); } },
        { "getxattr", [&] { return as_void(sys::getxattr(cut("a"), "user.x")); } },
        { "folder listing", [&] { return open_directory_listing(cut("d").native()); } },
        { "path metadata", [&] { return as_void(path_metadata(cut("a").native())); } },
    };
    // The rows share one folder, so each relies on those before it having changed nothing;
    // checking the folder after every call also pins any damage on the call that did it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const result = c.call();
        EXPECT_FALSE(result);
        // The error may be read only when there is one; a call that wrongly succeeds has been
        // reported by the line above.
        if (!result) {
            EXPECT_EQ(result.error().native_code(), EINVAL) << result.error().message();
        }
        EXPECT_EQ(entries_of(root), (std::vector<std::string> { "a", "d" }));
        EXPECT_EQ(testkit::read_file(root / "a"), "kept");
    }
}

} // namespace
} // namespace fenk::platform
