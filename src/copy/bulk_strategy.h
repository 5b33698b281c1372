#pragma once

// Disk-aware bulk strategies for large plain files. When source and target share
// one spinning disk, a file moves in passes through a bulk buffer of 16 to 64 MiB
// (all reads of a pass before its writes, so the heads do not seek back and forth
// per chunk), written past the page cache where the file system allows. Every other
// large file moves in 8 MiB chunks.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "copy/staged_output.h"
#include "copy/transfer_control.h"
#include "copy/transfer_pacer.h"
#include "platform/disk_layout.h"
#include "platform/handles.h"
#include "support/aligned_bytes.h"
#include "support/json.h"
#include "support/result.h"

namespace fenk::copy {

// Plain staged files above this size get a strategy of their own.
inline constexpr std::uint64_t strategy_threshold = 8'388'608;

// The disks under the files. The system's answers them; tests give a fake, since
// virtual disks often claim to spin.
class DiskProber {
public:
    virtual ~DiskProber() = default;
    virtual Result<platform::VolumeRef> volume_of(std::filesystem::path const& path) = 0;
    virtual platform::DiskProbeResult probe(platform::VolumeRef const& volume) = 0;
    virtual std::optional<std::uint64_t> available_memory() = 0;
};

DiskProber& system_disk_prober();

// The disk of one volume, or the reason there is none to use.
using DiskProbe = std::variant<platform::VolumeDisk, std::string>;

// The probes of one job: each volume is probed once, refusals included.
class DiskProbeCache {
public:
    explicit DiskProbeCache(DiskProber& prober)
        : m_prober(prober)
    { }

    DiskProbe probe_spinning_disk(std::filesystem::path const& path);
    // Nothing when both lie on one spinning disk, else the reason why not.
    std::optional<std::string> probe_disk_layout(
        std::filesystem::path const& source, std::filesystem::path const& target);

    DiskProber& prober() { return m_prober; }

private:
    DiskProber& m_prober;
    std::unordered_map<std::uint64_t, DiskProbe> m_cache; // by mount
};

// A zero-filled block aligned on 65,536 bytes, which covers every alignment that
// unbuffered writes accept.
class BulkBuffer {
public:
    static std::optional<BulkBuffer> allocate(std::size_t size);
    std::span<std::byte> bytes() { return { m_bytes.get(), m_size }; }
    std::size_t size() const { return m_size; }

private:
    BulkBuffer(AlignedBytes bytes, std::size_t size)
        : m_bytes(std::move(bytes))
        , m_size(size)
    { }

    AlignedBytes m_bytes;
    std::size_t m_size { 0 };
};

// 16, 32 or 64 MiB by the memory available (none below 128 MiB), smaller when the
// larger allocation fails.
std::optional<BulkBuffer> alloc_bulk_buffer(std::uint64_t available_bytes);

// A second handle on a stage whose writes bypass the page cache, with the alignment
// every write needs.
struct UnbufferedStage {
    platform::FileHandle handle;
    std::uint32_t sector { 0 };
};

// The reason an alignment cannot be used ("the disk reports a {}-byte sector, which
// unbuffered copying cannot use"), or nothing.
std::optional<std::string> unusable_sector_reason(std::uint32_t sector);

std::expected<UnbufferedStage, std::string> reopen_stage_unbuffered(StagedOutput const& stage);

enum class CopyStrategy : std::uint8_t { NativeChunks, SameHddBulkUnbuffered, SameHddBulk };
// Whether the source has holes, which the unbuffered copy cannot keep.
enum class SourceHoles : std::uint8_t { None, Some };

struct StrategyChoice {
    CopyStrategy strategy { CopyStrategy::NativeChunks };
    std::string reason;
    std::optional<UnbufferedStage> unbuffered;
};

// The job's strategy resources: the probe cache and the bulk buffer, made at most
// once and kept for the job.
class BulkResources {
public:
    explicit BulkResources(DiskProber& prober)
        : m_probes(prober)
    { }

    // Chooses the strategy for one file whose stage exists (steps 1 to 3).
    StrategyChoice choose(std::filesystem::path const& source, std::filesystem::path const& target,
        StagedOutput const& stage, SourceHoles holes = SourceHoles::None);
    BulkBuffer& buffer() { return *m_buffer; }

private:
    DiskProbeCache m_probes;
    std::optional<BulkBuffer> m_buffer;
};

// The transfer-copy-strategy payload, keys in byte order.
Json strategy_payload(
    std::uint64_t file_index, std::string_view name, StrategyChoice const& choice, std::size_t bulk_buffer_bytes);

// What the bulk copies need of the job: the pause and cancel check (false once the
// copy is cancelled), the progress counter, and the flags themselves for the writing
// thread of the unbuffered copy (none: it writes without looking at them).
struct BulkCopyContext {
    std::function<bool()> wait_while_paused;
    std::function<void(std::uint64_t bytes)> add_copied_bytes;
    TransferControl const* control { nullptr };
};

struct BulkCopied {
    bool completed { false }; // false: cancelled
    std::uint64_t bytes { 0 }; // read from the source and written
};

// Passes through `buffer`: fill by reads of up to 8 MiB, then write the filled part
// in pieces of up to 8 MiB, the last extended with zero bytes to the sector and the
// file cut back to its length at the end. The writes go on a thread of their own, so
// that the next pass is read into the pieces already written; while they go, only
// pieces that the page cache holds whole are read. A source whose size differs from the bytes
// copied fails with "the source changed size while it was being copied".
Result<BulkCopied> copy_bulk_unbuffered(
    platform::FileHandle const& source, UnbufferedStage& stage, BulkBuffer& buffer, BulkCopyContext const& context);

} // namespace fenk::copy
