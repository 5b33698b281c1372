/*
 * Decides how a large file is copied and carries out the unbuffered variant. BulkResources::choose
 * asks the probe cache whether source and target share one spinning disk, then obtains the job's
 * buffer, then tries to reopen the stage for unbuffered writes; each step that fails falls back to
 * a simpler strategy and records the reason. copy_bulk_unbuffered then fills that buffer from the
 * source and hands each pass to a BulkWriter, whose thread writes while the next pass is read. The
 * buffer is therefore shared between two threads, and the waits on the writer keep a read from
 * overwriting bytes not yet written.
 */
#include "copy/bulk_strategy.h"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "copy/bulk_writer.h"
#include "copy/direct_output.h"
#include "platform/file_identity.h"
#include "platform/output_files.h"
#include "support/json_value.h"

namespace fenk::copy {
namespace {

constexpr std::size_t mib = 1'048'576;
// Equal to the largest sector that unusable_sector_reason accepts. Since accepted sectors are
// powers of two, a buffer aligned to this is aligned to each of them.
constexpr std::size_t bulk_alignment = 65'536;
// How often the end of an unbuffered copy looks at the progress and the pause.
constexpr auto progress_step = std::chrono::milliseconds(50);

class SystemDiskProber final : public DiskProber {
public:
    Result<platform::VolumeRef> volume_of(std::filesystem::path const& path) override
    {
        return platform::volume_of_path(path);
    }
    platform::DiskProbeResult probe(platform::VolumeRef const& volume) override
    {
        return platform::probe_volume_disk(volume);
    }
    std::optional<std::uint64_t> available_memory() override { return platform::available_memory(); }
};

std::string refusal_reason(platform::DiskRefusal refusal)
{
    switch (refusal) {
    case platform::DiskRefusal::NotLocal:
        return "the destination is not a local volume";
    case platform::DiskRefusal::NotQueryable:
        return "the volume could not be queried";
    case platform::DiskRefusal::SpansDisks:
        return "the volume spans several disks";
    case platform::DiskRefusal::CannotReport:
        break;
    }
    // Reached for CannotReport, and for a value outside the enumeration.
    return "the volume spans several disks or cannot report its disk";
}

// The cache key of a volume: its mount, or its device where the kernel names no
// mount.
std::uint64_t volume_key(platform::VolumeRef const& volume)
{
    if (volume.mount_id != 0)
        return volume.mount_id;
    // The top bit keeps device keys apart from mount ids below 2^63. Device 8:1, for example,
    // becomes 0x8000000800000001.
    return (std::uint64_t { 1 } << 63) | (std::uint64_t { volume.device_major } << 32) | volume.device_minor;
}

std::string_view strategy_word(CopyStrategy strategy)
{
    switch (strategy) {
    case CopyStrategy::SameHddBulkUnbuffered:
        return "same-hdd-bulk-unbuffered";
    case CopyStrategy::SameHddBulk:
        return "same-hdd-bulk";
    case CopyStrategy::NativeChunks:
        break;
    }
    return "native-chunks";
}

} // namespace

DiskProber& system_disk_prober()
{
    static SystemDiskProber prober;
    return prober;
}

// Accepts a disk of any kind, spinning or not; probe_disk_layout judges the seek penalty. A path
// whose volume cannot be identified has no key, so that failure is not cached and the next call
// asks again.
DiskProbe DiskProbeCache::probe_spinning_disk(std::filesystem::path const& path)
{
    auto const volume = m_prober.volume_of(path);
    if (!volume)
        return std::string("the folder's volume could not be identified");
    auto const key = volume_key(*volume);
    if (auto const found = m_cache.find(key); found != m_cache.end())
        return found->second;
    auto const probed = m_prober.probe(*volume);
    DiskProbe result = std::holds_alternative<platform::DiskRefusal>(probed)
        ? DiskProbe(refusal_reason(std::get<platform::DiskRefusal>(probed)))
        : DiskProbe(std::get<platform::VolumeDisk>(probed));
    m_cache.emplace(key, result);
    return result;
}

std::optional<std::string> DiskProbeCache::probe_disk_layout(
    std::filesystem::path const& source, std::filesystem::path const& target)
{
    // Both sides are probed before either result is looked at, so both land in the cache. When
    // both are refused, the source's reason is the one reported.
    auto const from = probe_spinning_disk(source);
    auto const to = probe_spinning_disk(target);
    if (auto const* reason = std::get_if<std::string>(&from))
        return *reason;
    if (auto const* reason = std::get_if<std::string>(&to))
        return *reason;
    auto const& source_disk = std::get<platform::VolumeDisk>(from);
    if (source_disk.disk != std::get<platform::VolumeDisk>(to).disk)
        return std::string("source and destination are on different physical disks");
    // Past the check above both paths lie on the same disk, so the source's seek penalty speaks
    // for the target too.
    switch (source_disk.seek_penalty) {
    case platform::SeekPenalty::None:
        return std::string("one disk, but not a spinning hard disk");
    case platform::SeekPenalty::Unknown:
        return std::string("one disk, but it does not report whether it is a hard disk");
    case platform::SeekPenalty::Spinning:
        break;
    }
    return std::nullopt;
}

std::optional<BulkBuffer> BulkBuffer::allocate(std::size_t size)
{
    auto bytes = allocate_aligned(size, bulk_alignment);
    if (!bytes)
        return std::nullopt;
    // Writing every byte also makes the system back the pages with memory here, not in the middle
    // of the copy.
    std::memset(bytes.get(), 0, size);
    return BulkBuffer(std::move(bytes), size);
}

std::optional<BulkBuffer> alloc_bulk_buffer(std::uint64_t available_bytes)
{
    // The first size tried is at most an eighth of the available memory. With 300 MiB available it
    // is 32 MiB, then 16 MiB if that allocation fails, and then the loop ends. Below 128 MiB
    // `largest` stays 0 and nothing is tried.
    std::size_t largest = 0;
    if (available_bytes >= 512 * mib)
        largest = 64 * mib;
    else if (available_bytes >= 256 * mib)
        largest = 32 * mib;
    else if (available_bytes >= 128 * mib)
        largest = 16 * mib;
    for (std::size_t size = largest; size >= 16 * mib; size /= 2)
        if (auto buffer = BulkBuffer::allocate(size))
            return buffer;
    return std::nullopt;
}

std::optional<std::string> unusable_sector_reason(std::uint32_t sector)
{
    // A power of two shares no bit with the number before it: 4096 & 4095 is 0, while 3000 & 2999
    // is not. Zero would pass that test and later be a divisor, so it is refused on its own.
    if (sector == 0 || sector > 65'536 || (sector & (sector - 1)) != 0)
        return fmt::format("the disk reports a {}-byte sector, which unbuffered copying cannot use", sector);
    return std::nullopt;
}

std::expected<UnbufferedStage, std::string> reopen_stage_unbuffered(StagedOutput const& stage)
{
    auto handle = platform::reopen_unbuffered(stage.handle());
    if (!handle)
        return std::unexpected(
            fmt::format("the stage cannot be opened for unbuffered writes ({})", handle.error().message()));
    auto const sector = platform::unbuffered_alignment(*handle);
    if (!sector)
        return std::unexpected(fmt::format("the disk's sector size is unknown ({})", sector.error().message()));
    if (auto reason = unusable_sector_reason(*sector))
        return std::unexpected(std::move(*reason));
    return UnbufferedStage { std::move(*handle), *sector };
}

// The steps run from the cheapest to the most specific, and memory is taken only once a file
// qualifies for a bulk copy. Either bulk result implies that m_buffer is set, which buffer()
// relies on when it dereferences it without a check.
StrategyChoice BulkResources::choose(std::filesystem::path const& source, std::filesystem::path const& target,
    StagedOutput const& stage, SourceHoles holes)
{
    if (auto reason = m_probes.probe_disk_layout(source, target))
        return { CopyStrategy::NativeChunks, std::move(*reason), std::nullopt };
    // A buffer from an earlier file is reused. A failed allocation is not remembered, so the next
    // qualifying file tries again. Unknown available memory counts as too little.
    if (!m_buffer) {
        auto const available = m_probes.prober().available_memory();
        if (available)
            m_buffer = alloc_bulk_buffer(*available);
        if (!m_buffer)
            return { CopyStrategy::NativeChunks, "one hard disk, but too little free memory for a bulk buffer",
                std::nullopt };
    }
    // Holes need not fall on the sector boundaries that unbuffered writes keep to.
    if (holes == SourceHoles::Some)
        return { CopyStrategy::SameHddBulk, "one hard disk; buffered because the source has holes", std::nullopt };
    auto unbuffered = reopen_stage_unbuffered(stage);
    if (!unbuffered)
        return { CopyStrategy::SameHddBulk, fmt::format("one hard disk; buffered because {}", unbuffered.error()),
            std::nullopt };
    return { CopyStrategy::SameHddBulkUnbuffered, "source and destination are on one hard disk",
        std::move(*unbuffered) };
}

Json strategy_payload(
    std::uint64_t file_index, std::string_view name, StrategyChoice const& choice, std::size_t bulk_buffer_bytes)
{
    bool const unbuffered = choice.strategy == CopyStrategy::SameHddBulkUnbuffered;
    Json json = Json::object();
    json["alignmentBytes"] = unbuffered && choice.unbuffered ? Json(choice.unbuffered->sector) : Json(nullptr);
    // Native chunks do not use the bulk buffer, so their own chunk size is reported whatever the
    // caller passed.
    json["bufferBytes"] = static_cast<std::uint64_t>(
        choice.strategy == CopyStrategy::NativeChunks ? chunk_buffer_size : bulk_buffer_bytes);
    json["fileIndex"] = file_index;
    json["name"] = std::string(name);
    json["reason"] = choice.reason;
    json["sourceFlags"] = "FILE_FLAG_SEQUENTIAL_SCAN";
    json["stageFlags"] = unbuffered ? "FILE_FLAG_NO_BUFFERING" : "none";
    json["strategy"] = std::string(strategy_word(choice.strategy));
    return json;
}

Result<BulkCopied> copy_bulk_unbuffered(
    platform::FileHandle const& source, UnbufferedStage& stage, BulkBuffer& buffer, BulkCopyContext const& context)
{
    std::size_t const sector = stage.sector;
    auto const bytes = buffer.bytes();
    // Every write must start and end on a sector, in memory and in the file. The writer cuts a
    // pass into pieces of chunk_buffer_size, so that size has to be a multiple of the sector as
    // well as the buffer's address and length.
    if (bytes.empty() || sector == 0 || reinterpret_cast<std::uintptr_t>(bytes.data()) % sector != 0
        || bytes.size() % sector != 0 || chunk_buffer_size % sector != 0)
        return std::unexpected(Error::custom(ErrorKind::InvalidInput, "the bulk buffer is not sector aligned"));

    BulkCopied copied;
    std::uint64_t read_offset = 0; // where the next read starts: the source is read from its start
    // The writer lives in this frame, and its destructor joins the thread. No return below, errors
    // included, leaves a thread still reading from the buffer.
    BulkWriter writer(stage.handle, chunk_buffer_size, context.control);
    auto const report_written = [&] {
        for (auto const piece : writer.take_written())
            context.add_copied_bytes(piece);
    };
    for (bool at_end = false; !at_end;) {
        // Fill the buffer, each piece once the pass before has been written out of it.
        std::size_t filled = 0;
        // Short reads are continued here, so a pass ends below the buffer's size only at the end
        // of the source. That is why just the last pass can need padding.
        while (filled < bytes.size()) {
            report_written();
            if (!context.wait_while_paused())
                return copied;
            auto const piece = bytes.subspan(filled, std::min(bytes.size() - filled, chunk_buffer_size));
            // The previous pass may still be on its way out of these same bytes. With 8 MiB
            // pieces, the first read of a new pass waits until the first 8 MiB of the old one are
            // written.
            TRY(writer.wait_released(filled + piece.size()));
            // A piece that is not all in the page cache comes from the device: not while
            // our writes are under way.
            if (writer.busy() && !platform::range_is_cached(source, read_offset, piece.size())) {
                TRY(writer.wait_idle());
                report_written();
            }
            std::size_t const got = TRY(read_into(source, piece));
            if (got == 0) {
                at_end = true;
                break;
            }
            filled += got;
            read_offset += got;
        }
        // After a cancel the writer drops what it is given, so the copy ends here with `completed`
        // still false.
        if (writer.cancelled())
            return copied;
        // Only the file's last piece can end off a sector: zero bytes extend it, and
        // the file is cut back to its length below.
        std::size_t const padded = (filled + sector - 1) / sector * sector;
        // With 4096-byte sectors, 10,000 filled bytes are padded to 12,288 and 2,288 bytes are
        // cleared, which may hold data of an earlier pass. The padding always fits because the
        // buffer is a whole number of sectors. If the source ended exactly with the previous pass,
        // both sizes are 0 and write_pass has nothing to write.
        std::memset(bytes.data() + filled, 0, padded - filled);
        TRY(writer.write_pass(bytes.first(padded), filled));
        // Counts bytes as they are handed over, without the padding; progress is counted
        // separately, once the writer reports them written.
        copied.bytes += filled;
    }
    // The last pass: its progress shows, and a pause or cancel is seen as it comes.
    for (;;) {
        bool const idle = TRY(writer.wait_idle_for(progress_step));
        // Reported before the idle check, so the final pieces are counted too.
        report_written();
        if (idle)
            break;
        if (!context.wait_while_paused())
            return copied;
    }
    // The wait above also reports idle after a cancel, so the two cases are told apart here.
    if (writer.cancelled())
        return copied;
    // Must follow the last write, since a padded write after the cut would lengthen the file
    // again.
    TRY(set_file_length(stage.handle, copied.bytes));
    auto const now = TRY(platform::facts_of(source));
    if (now.size != copied.bytes)
        return std::unexpected(
            Error::custom(ErrorKind::InvalidData, "the source changed size while it was being copied"));
    // A cancel that arrives after the last write still leaves the copy marked as not completed.
    copied.completed = context.wait_while_paused();
    return copied;
}

} // namespace fenk::copy
