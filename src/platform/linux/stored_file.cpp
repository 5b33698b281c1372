/*
 * Opens files the program keeps on disk and reads them whole or from the end, asking for regular
 * files only and for links not to be followed. Both readers hold to a byte cap: one fails on a
 * larger file, the other returns just its last bytes together with the offset they start at.
 */
#include "platform/stored_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include <fmt/format.h>

#include "platform/linux/syscall.h"
#include "platform/paths.h"

namespace fenk::platform {

namespace {

Result<File> open_stored_file(std::filesystem::path const& path)
{
    return File::open(path,
        OpenOptions {
            .links = Links::DoNotFollow,
            .kinds = FileKinds::RegularOnly,
        });
}

} // namespace

Result<std::string> read_stored_file(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    auto file = TRY(open_stored_file(path));
    auto const too_large = [&] {
        return std::unexpected(Error::custom(
            ErrorKind::InvalidData, fmt::format("{} is larger than {} bytes", path_text(path), max_bytes)));
    };
    if (TRY(file.size()) > max_bytes)
        return too_large();
    // The file may grow while it is read: the cap holds for what is read, too.
    std::string content;
    std::array<std::byte, 65536> chunk {};
    for (;;) {
        std::size_t const count = TRY(file.read(chunk));
        if (count == 0)
            return content;
        // Compared before appending: with a cap of 100 and 90 bytes held, a chunk of 10 passes and
        // one of 11 fails.
        if (content.size() + count > max_bytes)
            return too_large();
        content.append(reinterpret_cast<char const*>(chunk.data()), count);
    }
}

Result<StoredFileTail> read_stored_file_tail(std::filesystem::path const& path, std::uint64_t max_bytes)
{
    auto file = TRY(open_stored_file(path));
    auto const size = TRY(file.size());
    // A file of 1000 bytes with a cap of 300 starts at 700; one of 200 is read whole from 0.
    StoredFileTail tail { .bytes = {}, .offset = size > max_bytes ? size - max_bytes : 0 };
    TRY(file.seek(tail.offset));
    // Read straight into place; what is appended meanwhile waits for the next read.
    tail.bytes.resize(static_cast<std::size_t>(std::min(size, max_bytes)));
    std::size_t filled = 0;
    while (filled < tail.bytes.size()) {
        auto const room = std::as_writable_bytes(std::span(tail.bytes)).subspan(filled);
        std::size_t const count = TRY(file.read(room));
        // The file became shorter after its size was taken; the resize below drops the part that
        // was not filled.
        if (count == 0)
            break;
        filled += count;
    }
    tail.bytes.resize(filled);
    return tail;
}

// ReadWrite lets the caller also read back what the file holds; a missing file is created with
// create_mode.
Result<File> open_stored_file_for_append(std::filesystem::path const& path, unsigned create_mode)
{
    return File::open(path,
        OpenOptions {
            .access = Access::ReadWrite,
            .creation = Creation::OpenOrCreate,
            .append = true,
            .links = Links::DoNotFollow,
            .kinds = FileKinds::RegularOnly,
            .create_mode = create_mode,
        });
}

// A sibling that does not exist is fine; any other unlink error stops before the create. CreateNew
// then asks for a file of its own instead of reusing one that appeared in between.
Result<File> create_fresh_sibling(std::filesystem::path const& sibling, unsigned create_mode)
{
    // unlink removes a link itself, never what it points to.
    if (auto removed = sys::unlink(sibling); !removed && removed.error().native_code() != ENOENT)
        return std::unexpected(removed.error());
    return File::open(sibling,
        OpenOptions {
            .access = Access::Write,
            .creation = Creation::CreateNew,
            .links = Links::DoNotFollow,
            .create_mode = create_mode,
        });
}

} // namespace fenk::platform
