#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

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
