#pragma once

// Direct output and the downloaded-from-the-internet mark. A small file
// is written into an unnamed file in its target's folder (O_TMPFILE), which the file
// system deletes when its handle closes; only when the whole file is written and the
// sizes agree does it get the target's name (linkat, never replacing). So no partial
// file ever stands under the target's name, even when the process dies.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "copy/output_folder.h"
#include "copy/staged_output.h"
#include "copy/transfer_pacer.h"
#include "platform/download_mark.h"
#include "platform/file_identity.h"
#include "platform/handles.h"
#include "platform/volume_file_system.h"
#include "support/result.h"

namespace fenk::copy {

// Plain files up to this size go direct.
inline constexpr std::uint64_t direct_output_limit = 1'048'576;
// The job's chunk buffer.
inline constexpr std::size_t chunk_buffer_size = 8'388'608;

// Whether the caller saw the target's name free just before: the unnamed file claims
// no name, and the finish's link never replaces, so a name taken meanwhile is still
// refused there with the already-exists error.
enum class NameSeen : std::uint8_t { Unchecked, Free };

class DirectOutput {
public:
    DirectOutput(DirectOutput&&) noexcept = default;
    DirectOutput& operator=(DirectOutput&&) noexcept = default;

    std::filesystem::path target() const { return m_folder->path / m_name; }
    std::uint64_t written() const { return m_written; }
    OutputFolderRef const& folder() const { return m_folder; }
    std::filesystem::path const& name() const { return m_name; }
    platform::FileHandle const& handle() const { return m_handle; }
    // Written ahead with the source's modified time kept and its facts read then: the
    // finish needs no second look, and the copy's thread keeps the time no more.
    bool finished_ahead() const { return m_facts.has_value(); }
    // The byte pump wrote the output through its handle, up to `length` (holes
    // included); the finish holds that against the file's size.
    void pumped(std::uint64_t length) { m_written = length; }

private:
    DirectOutput() = default;

    friend Result<DirectOutput> create_direct_output(OutputFolderRef folder, std::filesystem::path const& name,
        platform::VolumeFileSystem const& volume, unsigned mode, NameSeen seen);
    friend Result<std::size_t> write_direct_output(DirectOutput& output, std::span<std::byte const> bytes);
    friend Result<CommittedFile> finish_direct_output(
        DirectOutput&& output, platform::FileHandle const& source, std::uint64_t planned_size);
    friend Result<DirectOutput> write_direct_ahead(OutputFolderRef folder, std::filesystem::path const& name,
        platform::VolumeFileSystem const& volume, unsigned mode, platform::FileHandle const& source, std::uint64_t size,
        std::uint64_t modified_ns);
    friend Result<std::size_t> copy_range_to_direct(
        platform::FileHandle const& source, DirectOutput& output, std::size_t max_bytes, TransferPacer& pacer);

    OutputFolderRef m_folder;
    std::filesystem::path m_name;
    platform::FileHandle m_handle; // the unnamed file; closing it deletes it
    std::uint64_t m_written { 0 };
    std::optional<platform::FileFacts> m_facts; // read once all its bytes were written ahead
};

// Creates the direct output for `name` in `folder`, whose volume is `volume`, with
// the permissions `mode` (before the process's mask). An existing entry of that
// name, a dangling link included, fails with the already-exists error (code 80). A
// network volume, or one without unnamed files, fails with the unsupported error
// "direct writes need a local NTFS drive, not {}{}" ("a network " for a remote
// volume; the file-system name): the caller stages the file instead.
Result<DirectOutput> create_direct_output(OutputFolderRef folder, std::filesystem::path const& name,
    platform::VolumeFileSystem const& volume, unsigned mode = 0666, NameSeen seen = NameSeen::Unchecked);

// A direct output for `name` whose bytes are copied now, in the kernel, up to `size`
// or the source's end, before the copy looks at the name: the file stays unnamed and
// the finish's link decides. The source is read from its start without moving its
// position, so an output that is dropped leaves it as it was. The copy counts the
// bytes when it takes the output. Once all `size` bytes are in, the output gets the
// source's `modified_ns` and its facts are read (`finished_ahead`); where either
// fails, the copy's own turn does both as for any output.
Result<DirectOutput> write_direct_ahead(OutputFolderRef folder, std::filesystem::path const& name,
    platform::VolumeFileSystem const& volume, unsigned mode, platform::FileHandle const& source, std::uint64_t size,
    std::uint64_t modified_ns);

// Sets the delete disposition. On Linux the unnamed file is deleted on close from its
// creation on, so there is nothing left to do and this never fails.
Result<void> arm_direct_output(DirectOutput& output);

// One write; more than 4,294,967,295 bytes fail with "native write is too large".
Result<std::size_t> write_direct_output(DirectOutput& output, std::span<std::byte const> bytes);

// One read of at most the buffer, then all bytes read written and counted (pacer:
// bytesCopied, bytesAccounted, sample). 0 means the source's end.
Result<std::size_t> copy_chunk_to_direct(
    platform::FileHandle const& source, DirectOutput& output, std::span<std::byte> buffer, TransferPacer& pacer);

// The same moved inside the kernel (platform::copy_range): up to `max_bytes`, counted
// like copy_chunk_to_direct. 0 means the source's end.
Result<std::size_t> copy_range_to_direct(
    platform::FileHandle const& source, DirectOutput& output, std::size_t max_bytes, TransferPacer& pacer);

// The refusal of a copy whose source changed meanwhile, naming the three sizes.
Error source_changed_error(std::uint64_t planned, std::uint64_t written, std::uint64_t now);

// Keeps the file: fails with `source_changed_error` when the bytes written and the
// source's size now disagree, then gives the file its name. A name taken meanwhile fails with the already-exists
// error (code 183), which the copy loop retries like a stage commit. On failure the
// unnamed file is gone.
Result<CommittedFile> finish_direct_output(
    DirectOutput&& output, platform::FileHandle const& source, std::uint64_t planned_size);

// Carries the source's downloaded-from-the-internet mark to the output. A source
// without one writes nothing; a mark that cannot be read fails with that error; one
// the destination cannot keep fails with "the destination cannot keep this file's
// downloaded-from-the-internet mark ({})".
Result<void> copy_zone_identifier(platform::FileHandle const& source, platform::FileHandle const& output);
// The same with the source's mark already read (or the error of its reading).
Result<void> copy_zone_identifier(Result<platform::DownloadMark> const& mark, platform::FileHandle const& output);

// The job's chunk buffer: empty until a chunk copy first needs it, then 8 MiB of
// zero bytes, reused for every later file of the job.
class ChunkBuffer {
public:
    std::span<std::byte> get();
    bool allocated() const { return !m_bytes.empty(); }

private:
    std::vector<std::byte> m_bytes;
};

} // namespace fenk::copy
