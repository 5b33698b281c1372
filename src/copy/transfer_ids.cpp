/*
 * Makes the ids of transfers and conflict questions from two process-wide atomic counters. Plain
 * and verified transfer ids draw on the same counter, so one kind also moves the other on;
 * conflict tokens have their own.
 */
#include "copy/transfer_ids.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "platform/process.h"

namespace fenk::copy {
namespace {

// fetch_add returns the value before the step, so the first id is 1 and threads calling together
// get different numbers.
std::atomic<std::uint64_t> transfer_id_counter { 1 };
std::atomic<std::uint64_t> conflict_token_counter { 1 };

// Nanoseconds since 1970 pass 2^64 in the year 2554.
__extension__ using Wide = unsigned __int128;

// A 128-bit value in decimal, padded with zeros to `width` digits.
std::string padded_decimal(Wide value, std::size_t width)
{
    std::string digits;
    // Digits come out lowest first and are reversed at the end. The loop runs once even for 0, and
    // a value longer than `width` is not cut.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    while (digits.size() < width)
        digits.push_back('0');
    return { digits.rbegin(), digits.rend() };
}

} // namespace

std::string next_plain_transfer_id() { return fmt::format("{}", transfer_id_counter.fetch_add(1)); }

std::expected<std::string, std::string> make_verified_transfer_id()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return std::unexpected(std::string("the system clock reads a time before 1970"));
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    auto const nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    Wide const total = static_cast<Wide>(seconds.count()) * 1'000'000'000u + static_cast<Wide>(nanos.count());
    std::string id;
    // 1 + 39 + 10 + 20 digits.
    id.reserve(70);
    id.push_back('1');
    id.append(padded_decimal(total, 39));
    id.append(padded_decimal(platform::process_id(), 10));
    id.append(padded_decimal(transfer_id_counter.fetch_add(1), 20));
    return id;
}

std::string next_conflict_token() { return fmt::format("{}", conflict_token_counter.fetch_add(1)); }

} // namespace fenk::copy
