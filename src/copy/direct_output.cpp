/*
 * Moves one file's bytes into an unnamed file in the target's folder and names it only once the
 * sizes agree. create_direct_output or write_direct_ahead makes the DirectOutput, the write
 * functions add to its m_written, and finish_direct_output holds that count against both files
 * before linking. Bytes moved without being counted therefore make the finish refuse the copy.
 * Dropping the DirectOutput before the link discards what was written.
 */
#include "copy/direct_output.h"

#include <fmt/format.h>

#include "platform/download_mark.h"
#include "platform/file_identity.h"
#include "platform/os_error.h"
#include "platform/output_files.h"

namespace fenk::copy {

Result<DirectOutput> create_direct_output(OutputFolderRef folder, std::filesystem::path const& name,
    platform::VolumeFileSystem const& volume, unsigned mode, NameSeen seen)
{
    // The name must be one component, because the finish joins it to the folder's path and links
    // it relative to the folder's handle. "a/b", ".." and an empty name are refused before
    // anything is created.
    if (!folder || name.empty() || name.has_parent_path() || name == "." || name == "..")
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "destination has no folder"));
    // The unnamed file claims no name, so an existing target is looked for first,
    // without following a link: a dangling link is an existing entry.
    if (seen != NameSeen::Free) {
        auto const existing = platform::facts_at(folder->handle, name, platform::Links::DoNotFollow);
        if (existing)
            return std::unexpected(platform::os_error("openat", EEXIST, folder->path / name));
        // Only NotFound proves the name free. Any other error leaves that open, so it is returned
        // instead of being taken as a free name.
        if (existing.error().kind() != ErrorKind::NotFound)
            return std::unexpected(existing.error());
    }

    auto const refused = [&] {
        return Error::custom(ErrorKind::Unsupported,
            fmt::format(
                "direct writes need a local NTFS drive, not {}{}", volume.remote ? "a network " : "", volume.name));
    };
    if (volume.remote)
        return std::unexpected(refused());
    auto handle = platform::create_unnamed_file(folder->handle, mode);
    if (!handle) {
        if (handle.error().kind() == ErrorKind::Unsupported)
            return std::unexpected(refused());
        return std::unexpected(handle.error());
    }

    DirectOutput output;
    output.m_folder = std::move(folder);
    output.m_name = name;
    output.m_handle = std::move(*handle);
    return output;
}

Result<DirectOutput> write_direct_ahead(OutputFolderRef folder, std::filesystem::path const& name,
    platform::VolumeFileSystem const& volume, unsigned mode, platform::FileHandle const& source, std::uint64_t size,
    std::uint64_t modified_ns)
{
    // Free skips the lookup here, so a name that is already taken only shows at the link in
    // finish_direct_output.
    auto output = TRY(create_direct_output(std::move(folder), name, volume, mode, NameSeen::Free));
    while (output.m_written < size) {
        // m_written is also the offset read from in the source. With a size of 1,048,576, a first
        // call that moves 300,000 bytes is followed by one asking for 748,576 at offset 300,000.
        // The minimum is taken in 64 bits, before the cast can narrow it.
        auto const step = static_cast<std::size_t>(std::min<std::uint64_t>(size - output.m_written, chunk_buffer_size));
        std::size_t const moved = TRY(platform::copy_range_from(source, output.m_written, output.m_handle, step));
        // The source ended before `size`. Without the break the loop would ask for the same range
        // forever.
        if (moved == 0)
            break;
        output.m_written += moved;
    }
    // Nothing writes to the unnamed output after this, so the facts read now are those
    // the finish would read.
    if (output.m_written == size && platform::set_modified_time(output.m_handle, modified_ns))
        if (auto facts = platform::facts_of(output.m_handle))
            output.m_facts = std::move(*facts);
    // An output that came up short, or whose time or facts failed, is still returned as a success.
    // The caller has to compare written() with the size, as DirectRoute::write_ahead does.
    return output;
}

Result<void> arm_direct_output(DirectOutput&) { return {}; }

Result<std::size_t> write_direct_output(DirectOutput& output, std::span<std::byte const> bytes)
{
    if (bytes.size() > max_native_transfer)
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "native write is too large"));
    // One write may take fewer bytes than it was given, so the count follows the result and the
    // caller sends the rest again.
    std::size_t const written = TRY(platform::write_some(output.m_handle, bytes));
    output.m_written += written;
    return written;
}

Result<std::size_t> copy_chunk_to_direct(
    platform::FileHandle const& source, DirectOutput& output, std::span<std::byte> buffer, TransferPacer& pacer)
{
    std::size_t const read = TRY(read_into(source, buffer));
    std::span<std::byte const> rest(buffer.data(), read);
    while (!rest.empty()) {
        std::size_t const written = TRY(
            write_direct_output(output, rest.subspan(0, std::min<std::size_t>(rest.size(), max_native_transfer))));
        // A write that takes nothing leaves `rest` as it was, so going on would loop forever.
        if (written == 0)
            return std::unexpected(Error::custom(ErrorKind::WriteZero, "failed to write whole buffer"));
        // Counted after each write, so a failure halfway through the buffer leaves the pacer with
        // just the bytes that went in.
        pacer.add_copied(written);
        pacer.add_accounted(written);
        rest = rest.subspan(written);
    }
    return read;
}

Result<std::size_t> copy_range_to_direct(
    platform::FileHandle const& source, DirectOutput& output, std::size_t max_bytes, TransferPacer& pacer)
{
    std::size_t const moved
        = TRY(platform::copy_range(source, output.m_handle, std::min<std::size_t>(max_bytes, max_native_transfer)));
    output.m_written += moved;
    pacer.add_copied(moved);
    pacer.add_accounted(moved);
    return moved;
}

Error source_changed_error(std::uint64_t planned, std::uint64_t written, std::uint64_t now)
{
    return Error::custom(ErrorKind::InvalidData,
        fmt::format("the source changed while it was copied (planned {} bytes, {} bytes written, source now {} bytes); "
                    "the partial copy was removed",
            planned, written, now));
}

Result<CommittedFile> finish_direct_output(
    DirectOutput&& output, platform::FileHandle const& source, std::uint64_t planned_size)
{
    DirectOutput owned = std::move(output); // dropped on every failure, deleting the file
    auto const target = owned.m_facts ? *owned.m_facts : TRY(platform::facts_of(owned.m_handle));
    // The source is asked again even when the output was written ahead. If 5,000 bytes were
    // written and the source has since grown to 6,000, the copy is refused. planned_size is not
    // compared; it only fills the message.
    auto const source_size = TRY(platform::facts_of(source)).size;
    if (source_size != owned.m_written || target.size != owned.m_written)
        return std::unexpected(source_changed_error(planned_size, owned.m_written, source_size));
    TRY(platform::link_unnamed_file(owned.m_handle, owned.m_folder->handle, owned.m_name));
    // Folder and name are copied, not moved, because the path below is still built from them. The
    // handle moves on open to the caller.
    return CommittedFile {
        .folder = owned.m_folder,
        .name = owned.m_name,
        .path = owned.m_folder->path / owned.m_name,
        .handle = std::move(owned.m_handle),
        .facts = target,
    };
}

Result<void> copy_zone_identifier(platform::FileHandle const& source, platform::FileHandle const& output)
{
    return copy_zone_identifier(platform::read_download_mark(source), output);
}

Result<void> copy_zone_identifier(Result<platform::DownloadMark> const& read, platform::FileHandle const& output)
{
    if (!read)
        return std::unexpected(read.error());
    auto const& mark = *read;
    // Returns before the output is touched, so a destination that cannot keep marks still takes
    // files without one.
    if (mark.empty())
        return {};
    if (auto written = platform::write_download_mark(output, mark); !written)
        return std::unexpected(Error::custom(written.error().kind(),
            fmt::format("the destination cannot keep this file's downloaded-from-the-internet mark ({})",
                written.error().message())));
    return {};
}

std::span<std::byte> ChunkBuffer::get()
{
    // Sized once, so spans handed out earlier stay valid on later calls. The buffer is not cleared
    // between files: use only the part the last read filled.
    if (m_bytes.empty())
        m_bytes.resize(chunk_buffer_size);
    return m_bytes;
}

} // namespace fenk::copy
