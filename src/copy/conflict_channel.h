#pragma once

// The conflict channel between the copy job, which asks about a name that
// already exists, and `resolve_conflict`, which brings the user's answer.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fenk::copy {

// The native side's three answers.
enum class ConflictAnswer : std::uint8_t { Overwrite = 0, Skip = 1, KeepBoth = 2 };
inline constexpr std::uint8_t no_conflict_answer = 255;

// Where a name conflict waits for the user's answer: the active transfer, the
// pending conflict and the answer, behind one lock, with a condition variable the
// engine waits on. Shared state, created at start-up.
struct ConflictChannel {
    struct Pending {
        std::string transfer_id;
        std::string token;
    };

    std::mutex mutex;
    std::condition_variable answered;
    // The transfer that owns the channel; stays after its job until the next one.
    std::optional<std::string> active_transfer_id;
    std::optional<Pending> pending;
    // 0 overwrite, 1 skip, 2 keep both; 255 while there is no answer.
    std::uint8_t answer { no_conflict_answer };
};

// How long the engine waits between checks of the cancel flag.
inline constexpr std::chrono::milliseconds conflict_wait_slice { 100 };

// The job takes the channel: sets the active transfer, drops any pending conflict,
// wakes every waiter.
void begin_transfer(ConflictChannel& channel, std::string_view transfer_id);

// Registers a conflict of the active transfer (the event sink calls it before the
// front end sees the question); a conflict of any other transfer changes nothing.
void post_conflict(ConflictChannel& channel, std::string_view transfer_id, std::string_view token);

// Stores an answer for the pending conflict, or fails with the reason: "Conflict
// answer belongs to a stale transfer", "There is no pending conflict", "Conflict
// answer does not match the pending conflict", "Conflict has already been answered".
std::expected<void, std::string> answer_conflict(
    ConflictChannel& channel, std::string_view transfer_id, std::string_view token, std::uint8_t code);

// Waits for the answer in 100 ms slices. Gives the answer's code, or 1 (skip) when
// the copy is cancelled or the conflict is no longer the pending one.
std::uint8_t wait_conflict_answer(
    ConflictChannel& channel, std::string_view transfer_id, std::string_view token, std::atomic<bool> const& cancelled);

// The code of an answer word of `resolve_conflict` ("overwrite", "skip",
// "keep_both"; exact), or nothing for any other word.
std::optional<std::uint8_t> conflict_action_code(std::string_view action);

// The body of `resolve_conflict`: fails with "Unknown conflict action: {}" or with the
// reason of answer_conflict.
std::expected<void, std::string> resolve_conflict(
    ConflictChannel& channel, std::string_view transfer_id, std::string_view token, std::string_view action);

// Whether an entry by that name is taken.
using NameTaken = std::function<bool(std::filesystem::path const& path)>;
// Whether something stands at `path` on disk; reads without following links.
bool name_in_use(std::filesystem::path const& path);

// The path of a kept copy: "{stem} ({n}){suffix}" in `parent` with the first n from 1
// whose name is free (a link, a folder or a dangling link takes the name). The name's
// bytes are kept as they are; a stem is shortened (at a character boundary where the
// name is UTF-8) so that the candidate fits 255 bytes, and an extension too long to
// leave room for the number counts as part of the stem.
std::filesystem::path keep_both_name(std::filesystem::path const& parent, std::filesystem::path const& file_name);
std::filesystem::path keep_both_name(
    std::filesystem::path const& parent, std::filesystem::path const& file_name, NameTaken const& taken);

} // namespace fenk::copy
