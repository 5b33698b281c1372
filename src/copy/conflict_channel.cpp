/*
 * Carries one question at a time from the copy's thread to whoever answers it, and picks the name
 * of a kept copy. A transfer first claims the channel, then posts a conflict under a token and
 * waits; the answering side turns its word into a code and stores it under the same lock. Transfer
 * id and token must both match, so a late answer cannot settle a newer question. The waiter takes
 * the answer and clears the conflict, which readies the channel for the next one.
 */
#include "copy/conflict_channel.h"

#include <utility>

#include <fmt/format.h>

#include "copy/file_names.h"
#include "platform/file_identity.h"
#include "support/path_bytes.h"

namespace fenk::copy {

void begin_transfer(ConflictChannel& channel, std::string_view transfer_id)
{
    {
        std::lock_guard const lock(channel.mutex);
        channel.active_transfer_id = std::string(transfer_id);
        channel.pending.reset();
    }
    // A waiter of the previous transfer wakes here, finds its conflict gone and returns skip
    // without sitting out its slice.
    channel.answered.notify_all();
}

void post_conflict(ConflictChannel& channel, std::string_view transfer_id, std::string_view token)
{
    std::lock_guard const lock(channel.mutex);
    if (!channel.active_transfer_id || *channel.active_transfer_id != transfer_id)
        return;
    channel.pending = ConflictChannel::Pending { std::string(transfer_id), std::string(token) };
    // begin_transfer leaves the old code in place, so it must be cleared here, or the wait for
    // this conflict would return at once with an earlier answer.
    channel.answer = no_conflict_answer;
}

std::expected<void, std::string> answer_conflict(
    ConflictChannel& channel, std::string_view transfer_id, std::string_view token, std::uint8_t code)
{
    {
        std::lock_guard const lock(channel.mutex);
        if (!channel.active_transfer_id || *channel.active_transfer_id != transfer_id)
            return std::unexpected("Conflict answer belongs to a stale transfer");
        if (!channel.pending)
            return std::unexpected("There is no pending conflict");
        if (channel.pending->transfer_id != transfer_id || channel.pending->token != token)
            return std::unexpected("Conflict answer does not match the pending conflict");
        // The first answer stands until the waiter takes it; a second one cannot replace it in
        // between.
        if (channel.answer != no_conflict_answer)
            return std::unexpected("Conflict has already been answered");
        channel.answer = code;
    }
    channel.answered.notify_one();
    return {};
}

std::uint8_t wait_conflict_answer(
    ConflictChannel& channel, std::string_view transfer_id, std::string_view token, std::atomic<bool> const& cancelled)
{
    constexpr auto skip = static_cast<std::uint8_t>(ConflictAnswer::Skip);
    std::unique_lock lock(channel.mutex);
    if (cancelled.load())
        return skip;
    for (;;) {
        // Checked before the answer is read, so a code stored for another conflict is never taken
        // as this one's.
        if (!channel.active_transfer_id || *channel.active_transfer_id != transfer_id || !channel.pending
            || channel.pending->transfer_id != transfer_id || channel.pending->token != token)
            return skip;
        if (channel.answer != no_conflict_answer) {
            auto const code = std::exchange(channel.answer, no_conflict_answer);
            channel.pending.reset();
            return code;
        }
        // The wait releases the lock, which lets answer_conflict in. Setting the cancel flag need
        // not signal the condition, so the slice bounds how long a cancel goes unseen. A cancel
        // seen here wins over an answer that arrived in the same slice.
        channel.answered.wait_for(lock, conflict_wait_slice);
        if (cancelled.load())
            return skip;
    }
}

std::optional<std::uint8_t> conflict_action_code(std::string_view action)
{
    if (action == "overwrite")
        return static_cast<std::uint8_t>(ConflictAnswer::Overwrite);
    if (action == "skip")
        return static_cast<std::uint8_t>(ConflictAnswer::Skip);
    if (action == "keep_both")
        return static_cast<std::uint8_t>(ConflictAnswer::KeepBoth);
    return std::nullopt;
}

std::expected<void, std::string> resolve_conflict(
    ConflictChannel& channel, std::string_view transfer_id, std::string_view token, std::string_view action)
{
    auto const code = conflict_action_code(action);
    if (!code)
        return std::unexpected(fmt::format("Unknown conflict action: {}", action));
    return answer_conflict(channel, transfer_id, token, *code);
}

bool name_in_use(std::filesystem::path const& path)
{
    return platform::facts_of_path(path, platform::Links::DoNotFollow).has_value();
}

std::filesystem::path keep_both_name(std::filesystem::path const& parent, std::filesystem::path const& file_name)
{
    return keep_both_name(parent, file_name, name_in_use);
}

std::filesystem::path keep_both_name(
    std::filesystem::path const& parent, std::filesystem::path const& file_name, NameTaken const& taken)
{
    // The platform's path rules split stem and extension: ".profile" and ".." have
    // none, "notes." has an empty one (its suffix is the dot alone).
    std::string stem = path_bytes(file_name.stem());
    std::string suffix = path_bytes(file_name.extension());
    for (std::uint64_t n = 1;; ++n) {
        std::string const counter = fmt::format(" ({})", n);
        // An extension that leaves no room for the number and a byte of the stem is
        // cut like the rest of the name: the number must fit.
        if (counter.size() + suffix.size() >= max_name_bytes)
            stem += std::exchange(suffix, {});
        // At least 1 after the check above. For "photo.jpg" and n = 1, the counter takes 4 bytes
        // and the suffix 4, which leaves 247 for the stem and gives "photo (1).jpg". A 251-byte
        // extension would leave 0, so it has joined the stem, which then gets 251.
        std::size_t const room = max_name_bytes - counter.size() - suffix.size();
        auto const candidate = parent / (shorten_name_bytes(stem, room) + counter + suffix);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace fenk::copy
