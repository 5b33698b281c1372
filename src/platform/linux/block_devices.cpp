#include "platform/linux/block_devices.h"

#include <system_error>

#include "platform/fs.h"

namespace fenk::platform {
namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The device with its links resolved; the path itself when that fails.
std::filesystem::path resolved(std::filesystem::path const& path)
{
    std::error_code error;
    auto real = std::filesystem::canonical(path, error);
    return error ? path : real;
}

} // namespace

std::string decode_udev_name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            int const high = hex_value(name[i + 2]);
            int const low = hex_value(name[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

std::string label_of_block_device(std::string const& device, std::filesystem::path const& by_label)
{
    if (device.empty())
        return {};
    std::error_code error;
    auto const target = std::filesystem::canonical(device, error);
    if (error)
        return {};
    std::filesystem::directory_iterator entries(by_label, error);
    if (error)
        return {};
    for (auto const& entry : entries) {
        std::error_code ignored;
        if (std::filesystem::canonical(entry.path(), ignored) == target && !ignored)
            return decode_udev_name(entry.path().filename().native());
    }
    return {};
}

bool is_removable_block_device(std::string const& device, std::filesystem::path const& class_block)
{
    auto const name = resolved(device).filename();
    if (name.empty())
        return false;
    auto const node = class_block / name;
    std::error_code error;
    auto disk = std::filesystem::canonical(node, error);
    if (error)
        return false;
    // A partition sits inside the folder of its disk, which carries the flag.
    if (std::filesystem::exists(node / "partition", error))
        disk = disk.parent_path();
    auto const flag = read_file(disk / "removable");
    return flag && flag->starts_with('1');
}

} // namespace fenk::platform
