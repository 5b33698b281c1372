#pragma once

// The staged route: a file written into a stage beside its target and handed to the
// commit queue, which flushes it and gives it its name in plan order. Large plain
// files take a disk-aware strategy; under Privacy Guard a JPEG photo is read whole and
// written as the cleaner gives it back, and every other file carries an
// "unsupported" GPS outcome.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "copy/bulk_strategy.h"
#include "copy/output_route.h"
#include "copy/photo_buffer.h"

namespace fenk::copy {

// Larger photos are refused by Privacy Guard, which holds the whole photo in memory.
inline constexpr std::uint64_t privacy_guard_limit = 268'435'456;

enum class PrivacyGuard : std::uint8_t { Off, On };

class StagedRoute {
public:
    StagedRoute(DiskProber& disks, PrivacyGuard privacy_guard)
        : m_bulk(disks)
        , m_privacy_guard(privacy_guard)
    { }

    OutputResult write(RouteContext& context, FileAttempt& attempt);

private:
    // true when every byte is in the stage, false on a cancel.
    using BytesResult = std::expected<bool, FileFailure>;
    BytesResult copy_bytes(RouteContext& context, FileAttempt& attempt, StagedOutput& stage,
        std::optional<GpsOutcome>& gps, std::uint64_t& bytes_read);
    // The whole photo read into the photo buffer: its bytes, or nothing on a cancel.
    using PhotoRead = std::expected<std::optional<std::span<std::byte const>>, FileFailure>;
    PhotoRead read_photo(RouteContext& context, FileAttempt& attempt);
    // Whether the source still is what was read: the refusal when it is not.
    static std::optional<FileFailure> check_source(
        RouteContext& context, FileAttempt& attempt, std::uint64_t bytes_read);

    BulkResources m_bulk;
    PhotoBuffer m_photo_buffer;
    PrivacyGuard m_privacy_guard;
};

} // namespace fenk::copy
