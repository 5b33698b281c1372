#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/host_process.h"
#include "testkit/temp_dir.h"

namespace fenk {
namespace {

using testkit::HostJson;

std::vector<std::string> keys_of(HostJson const& object)
{
    std::vector<std::string> keys;
    for (auto const& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

dev_t device_of(std::string const& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : static_cast<dev_t>(-1);
}

// Mounts made for one test in a folder of their own under /mnt, where a tmpfs counts
// as a drive; taken away again, the last made first, when the object goes.
class MediaMounts {
public:
    MediaMounts()
        : m_folder("/mnt/fenk-test-" + std::to_string(::getpid()))
    {
        std::filesystem::create_directories(m_folder);
    }
    ~MediaMounts()
    {
        // Closing the server's end aborts the silent mount's requests.
        if (m_server >= 0)
            ::close(m_server);
        for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    MediaMounts(MediaMounts const&) = delete;
    MediaMounts& operator=(MediaMounts const&) = delete;

    std::string point(std::string const& name) const { return (m_folder / name).string(); }

    // A tmpfs of `mebibytes` on `name`; false, with the reason kept, when the system
    // refuses.
    bool tmpfs(std::string const& name, int mebibytes)
    {
        auto const size = "size=" + std::to_string(mebibytes) + "m";
        return mount("tmpfs", name, "tmpfs", 0, size.c_str());
    }

    // The folder `from` (a path) shown again on `name`.
    bool bind(std::string const& from, std::string const& name) { return mount(from, name, nullptr, MS_BIND, nullptr); }

    // A FUSE mount whose server never answers, as a share on a lost network: every
    // call into it waits until the mount goes.
    bool silent_share(std::string const& name)
    {
        m_server = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (m_server < 0) {
            m_refusal = std::string("cannot open /dev/fuse (") + std::strerror(errno) + ")";
            return false;
        }
        auto const options = "fd=" + std::to_string(m_server) + ",rootmode=40000,user_id=0,group_id=0";
        return mount("silent", name, "fuse", 0, options.c_str());
    }

    // Takes the drive on `name` away, as an unplugged disk would go.
    void unmount(std::string const& name)
    {
        auto const path = point(name);
        EXPECT_EQ(::umount2(path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        std::erase(m_points, path);
    }

    std::string const& refusal() const { return m_refusal; }

private:
    bool mount(
        std::string const& source, std::string const& name, char const* type, unsigned long flags, char const* options)
    {
        auto const path = point(name);
        std::filesystem::create_directories(path);
        if (::mount(source.c_str(), path.c_str(), type, flags | MS_NOSUID | MS_NODEV, options) != 0) {
            m_refusal = std::string("cannot mount for this test (") + std::strerror(errno) + "); it needs root";
            return false;
        }
        m_points.push_back(path);
        return true;
    }

    std::filesystem::path m_folder;
    std::vector<std::string> m_points;
    std::string m_refusal;
    int m_server { -1 };
};

// The drive listed on `root` in a list_volumes answer, or null.
HostJson drive_at(HostJson const& answer, std::string const& root)
{
    for (auto const& volume : answer.at("ok"))
        if (volume.at("root") == root)
            return volume;
    return nullptr;
}

TEST(VolumeCommands, list_volumes_answers_well_formed_drives_including_the_one_of_the_build_tree)
{
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    auto const answer = host.call("list_volumes");
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    auto const& volumes = answer["ok"];
    ASSERT_TRUE(volumes.is_array());

    std::vector<std::string> roots;
    bool holds_build_tree = false;
    for (auto const& volume : volumes) {
        SCOPED_TRACE(volume.dump());
        EXPECT_EQ(keys_of(volume), (std::vector<std::string> { "root", "label", "kind", "totalBytes", "freeBytes" }));
        ASSERT_TRUE(volume["root"].is_string());
        auto const root = volume["root"].get<std::string>();
        EXPECT_TRUE(root.starts_with("/"));
        EXPECT_TRUE(volume["label"].is_string());
        EXPECT_TRUE(
            (std::set<std::string> { "removable", "fixed", "network" }).contains(volume["kind"].get<std::string>()));
        ASSERT_TRUE(volume["totalBytes"].is_number_unsigned());
        ASSERT_TRUE(volume["freeBytes"].is_number_unsigned());
        EXPECT_LE(volume["freeBytes"].get<std::uint64_t>(), volume["totalBytes"].get<std::uint64_t>());
        roots.push_back(root);
        holds_build_tree = holds_build_tree || device_of(root) == device_of(dir.path().string());
    }
    EXPECT_TRUE(holds_build_tree);
    EXPECT_TRUE(std::ranges::is_sorted(roots));
    EXPECT_EQ(std::set<std::string>(roots.begin(), roots.end()).size(), roots.size());
    EXPECT_EQ(host.finish(), 0);
}

// A drive plugged in while the program runs shows on the next listing under its mount
// point exactly as the user named it; unplugged, it is gone from the next one, and a
// folder on it (a pinned dock) reads as missing.
TEST(VolumeCommands, list_volumes_follows_drives_mounted_and_unmounted_while_it_runs)
{
    char const* const names[] = {
        "usb",
        "two  blanks ",
        "tab\tand\\backslash",
        "new\nline",
        "caf\xC3\xA9 \\040 literal",
    };
    testkit::TempDir dir;
    MediaMounts mounts;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    for (std::string const name : names) {
        SCOPED_TRACE(name);
        if (!mounts.tmpfs(name, 4))
            GTEST_SKIP() << mounts.refusal();
        auto const root = mounts.point(name);
        std::filesystem::create_directory(root + "/Photos");

        auto const plugged = drive_at(host.call("list_volumes"), root);
        EXPECT_EQ(plugged,
            (HostJson { { "root", root }, { "label", "" }, { "kind", "removable" }, { "totalBytes", 4u << 20 },
                { "freeBytes", 4u << 20 } }));
        auto const present = host.call("describe_paths", { { "paths", { root + "/Photos" } } });
        EXPECT_EQ(present["ok"][0]["state"], "ok") << present.dump();

        mounts.unmount(name);
        EXPECT_EQ(drive_at(host.call("list_volumes"), root), nullptr);
        auto const gone = host.call("describe_paths", { { "paths", { root + "/Photos" } } });
        EXPECT_EQ(gone["ok"][0]["exists"], false) << gone.dump();
        EXPECT_EQ(gone["ok"][0]["state"], "missing") << gone.dump();
    }
    EXPECT_EQ(host.finish(), 0);
}

// One file system shown in several places: a whole one mounted twice is a drive in
// both, a folder of it bound elsewhere is not a drive of its own, and a drive whose
// mount point another mount has covered is no longer reachable there.
TEST(VolumeCommands, list_volumes_names_only_mounts_that_their_path_reaches)
{
    testkit::TempDir dir;
    MediaMounts mounts;
    if (!mounts.tmpfs("disk", 4))
        GTEST_SKIP() << mounts.refusal();
    std::filesystem::create_directory(mounts.point("disk") + "/inside");
    ASSERT_TRUE(mounts.bind(mounts.point("disk"), "again")) << mounts.refusal();
    ASSERT_TRUE(mounts.bind(mounts.point("disk") + "/inside", "folder")) << mounts.refusal();
    // A drive on cover/inner, then another drive over cover that has an inner folder
    // of its own: the path cover/inner now leads into the second drive.
    ASSERT_TRUE(mounts.tmpfs("cover/inner", 4)) << mounts.refusal();
    ASSERT_TRUE(mounts.tmpfs("upper", 8)) << mounts.refusal();
    std::filesystem::create_directory(mounts.point("upper") + "/inner");
    ASSERT_TRUE(mounts.bind(mounts.point("upper"), "cover")) << mounts.refusal();

    testkit::HostProcess host({ .data_dir = dir / "data" });
    auto const answer = host.call("list_volumes");
    struct Row {
        char const* name;
        bool listed;
    };
    Row const rows[] = {
        { "disk", true },
        { "again", true },
        { "folder", false },
        { "upper", true },
        { "cover", true },
        { "cover/inner", false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const drive = drive_at(answer, mounts.point(row.name));
        EXPECT_EQ(drive != nullptr, row.listed) << answer.dump();
    }
    EXPECT_EQ(host.finish(), 0);
}

// A share that stops answering blocks every call into it. The listing and the path
// queries still answer, without it, and the program still ends at once.
TEST(VolumeCommands, a_share_that_does_not_answer_is_left_out_and_does_not_hold_up_the_end)
{
    testkit::TempDir dir;
    MediaMounts mounts;
    if (!mounts.tmpfs("usb", 4) || !mounts.silent_share("share"))
        GTEST_SKIP() << mounts.refusal();
    // LeakSanitizer's scan at the end stops every thread first, which a thread stuck
    // in the share never does: under it, the end would wait for the share.
    char const* const sanitizer_options = std::getenv("ASAN_OPTIONS");
    testkit::HostProcess host({
        .data_dir = dir / "data",
        .environment
        = { { "ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") + ":detect_leaks=0" } },
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto const volumes = host.call("list_volumes");
        EXPECT_NE(drive_at(volumes, mounts.point("usb")), nullptr) << volumes.dump();
        EXPECT_EQ(drive_at(volumes, mounts.point("share")), nullptr) << volumes.dump();
        auto const paths
            = host.call("describe_paths", { { "paths", { mounts.point("share") + "/Photos", mounts.point("usb") } } });
        ASSERT_TRUE(paths.contains("ok")) << paths.dump();
        EXPECT_EQ(paths["ok"][0]["state"], "timedOut");
        EXPECT_EQ(paths["ok"][1]["state"], "ok");
    }
    EXPECT_EQ(host.finish(), 0);
}

TEST(VolumeCommands, describe_paths_answers_each_path_in_order)
{
    testkit::TempDir dir;
    testkit::write_file(dir / "na\xC3\xAFve \xC3\xBC.txt", "12345678");
    std::filesystem::create_directory(dir / "folder");
    auto const base = dir.path().string();
    testkit::HostProcess host({ .data_dir = dir / "data" });

    HostJson const paths = { base + "/na\xC3\xAFve \xC3\xBC.txt", base + "//folder/./", base + "/missing",
        base + "/na\xC3\xAFve \xC3\xBC.txt" };
    auto const answer = host.call("describe_paths", { { "paths", paths } });
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    auto const file
        = HostJson { { "path", paths[0] }, { "exists", true }, { "isDir", false }, { "size", 8 }, { "state", "ok" } };
    auto const expected = HostJson::array({
        file,
        { { "path", paths[1] }, { "exists", true }, { "isDir", true }, { "size", nullptr }, { "state", "ok" } },
        { { "path", paths[2] }, { "exists", false }, { "isDir", false }, { "size", nullptr }, { "state", "missing" } },
        file,
    });
    EXPECT_EQ(answer["ok"], expected);
    // Key order is part of the answer's form.
    EXPECT_EQ(answer["ok"][0].dump(), file.dump());

    auto const empty = host.call("describe_paths", { { "paths", HostJson::array() } });
    EXPECT_EQ(empty, (HostJson { { "id", empty["id"] }, { "ok", HostJson::array() } }));
    EXPECT_EQ(host.finish(), 0);
}

TEST(VolumeCommands, describe_paths_refuses_a_missing_or_malformed_paths_argument)
{
    struct Case {
        char const* name;
        HostJson args;
        char const* message;
    };
    Case const cases[] = {
        { "missing", HostJson::object(), "command describe_paths missing required key paths" },
        { "snake case key", { { "path_list", HostJson::array() } },
            "command describe_paths missing required key paths" },
        { "null", { { "paths", nullptr } }, "invalid type: null, expected a sequence" },
        { "text", { { "paths", "/tmp" } }, "invalid type: string \"/tmp\", expected a sequence" },
        { "object", { { "paths", HostJson::object() } }, "invalid type: map, expected a sequence" },
        { "number inside", { { "paths", { "/tmp", 1 } } }, "invalid type: integer `1`, expected a string" },
    };
    testkit::TempDir dir;
    testkit::HostProcess host({ .data_dir = dir / "data" });
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        auto const answer = host.call("describe_paths", row.args);
        EXPECT_EQ(answer["err"], std::string("invalid args `paths` for command `describe_paths`: ") + row.message)
            << answer.dump();
    }
    EXPECT_EQ(host.finish(), 0);
}

} // namespace
} // namespace fenk
