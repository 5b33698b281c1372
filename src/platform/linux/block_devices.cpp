/*
 * Answers three questions about a disk from links and small files: its label, whether it is
 * removable and whether seeking is slow. Device paths are resolved to their real node first, so
 * that a mapper link and its target count as the same device. When the device or its flag cannot
 * be read, the answer is an empty label, false or Unknown instead of an error.
 */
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
    // Lets the caller tell a character that is no hex digit from the digit 0.
    return -1;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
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
        // All four characters must be there: "a\x20b" gives 2 * 16 + 0 = 32, a blank, and i then
        // skips the three after the backslash. An incomplete or non-hex sequence is copied as it
        // is.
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
        // Both sides are canonical, so different links to one device still match; a dangling label
        // link sets the error and is passed over.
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
    // For sdb1 the class link leads to a folder ending in sdb/sdb1, so the step to the parent
    // below reaches sdb.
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

SeekPenalty seek_penalty_of_disk(std::filesystem::path const& disk)
{
    auto const rotational = read_file(disk / "queue" / "rotational");
    if (!rotational)
        return SeekPenalty::Unknown;
    // The flag's text ends in a line feed, which would make the comparisons below fail.
    auto const flag = trimmed(*rotational);
    if (flag == "0")
        return SeekPenalty::None;
    if (flag != "1")
        return SeekPenalty::Unknown;
    // Block Device Characteristics: the medium rotation rate is bytes 4 and 5, big
    // endian; 0 is "not reported", 1 "not rotating", 0x401 to 0xfffe revolutions a
    // minute.
    if (auto const page = read_file(disk / "device" / "vpd_pgb1")) {
        if (page->size() < 6)
            return SeekPenalty::Unknown;
        // Bytes 0x1c and 0x20 give 0x1c * 256 + 0x20 = 7200 revolutions a minute, so Spinning. The
        // casts to unsigned char keep a byte of 0x80 or more from turning negative where char is
        // signed.
        unsigned const rate = static_cast<unsigned>(static_cast<unsigned char>((*page)[4])) << 8
            | static_cast<unsigned char>((*page)[5]);
        if (rate == 1)
            return SeekPenalty::None;
        return rate >= 0x401 && rate <= 0xfffe ? SeekPenalty::Spinning : SeekPenalty::Unknown;
    }
    std::error_code error;
    if (std::filesystem::exists(disk / "device" / "scsi_level", error))
        return SeekPenalty::Spinning;
    return SeekPenalty::Unknown;
}

} // namespace fenk::platform
