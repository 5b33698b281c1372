// The copy slot and the transfer ids.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "copy/transfer_ids.h"
#include "copy/transfer_slot.h"

namespace fenk::copy {
namespace {

using namespace std::chrono_literals;

// Exercises claims on a shared TransferActivity and the numbering of transfers. A successful claim
// raises the running count and its release lowers it again, while the finishing flag decides
// whether a second claim is refused at once or polls until the slot is free or its limit has
// passed. The slot tests measure real time, and one of them releases the slot from a second
// thread.
TEST(TransferSlot, one_claim_at_a_time_released_exactly_once)
{
    auto const activity = std::make_shared<TransferActivity>();
    auto first = claim_transfer_slot(activity);
    ASSERT_TRUE(first);
    EXPECT_TRUE(activity->is_running());

    // Busy and not finishing: refused at once, not after the wait.
    auto const began = std::chrono::steady_clock::now();
    EXPECT_FALSE(claim_transfer_slot(activity));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);

    TransferSlot moved = std::move(*first);
    // Ownership went to moved, so destroying the emptied slot must leave the count at 1.
    first.reset();
    EXPECT_EQ(activity->running.load(), 1u);
    moved.release();
    // A second release has to do nothing, or the count would go below zero.
    moved.release();
    EXPECT_EQ(activity->running.load(), 0u);
}

TEST(TransferSlot, a_claim_waits_for_a_finishing_copy_and_gives_up_at_the_deadline)
{
    auto const activity = std::make_shared<TransferActivity>();
    auto held = claim_transfer_slot(activity);
    ASSERT_TRUE(held);
    activity->finishing = true;

    // The slot stays held throughout, so this claim polls every 5 ms and gives up after 50 ms.
    EXPECT_FALSE(claim_transfer_slot(activity, SlotWait { .limit = 50ms, .poll = 5ms }));

    // From here on only this thread touches held. The claim below uses the default limit, which
    // has to outlast the 50 ms delay.
    std::jthread const finisher([&] {
        std::this_thread::sleep_for(50ms);
        held.reset();
    });
    auto const next = claim_transfer_slot(activity);
    ASSERT_TRUE(next);
    // A flag left set would make later claims wait for a copy that is not about to end.
    EXPECT_FALSE(activity->finishing.load());
}

TEST(TransferIds, plain_and_verified_ids_share_one_counter_and_tokens_count_on_their_own)
{
    // Other tests in the same process may have drawn ids already, so the checks compare with this
    // first value instead of fixed numbers.
    auto const plain = std::stoull(next_plain_transfer_id());
    auto const verified = make_verified_transfer_id();
    ASSERT_TRUE(verified);
    ASSERT_EQ(verified->size(), 70u);
    EXPECT_EQ(verified->front(), '1');
    EXPECT_EQ(verified->find_first_not_of("0123456789"), std::string::npos);
    // The last 20 of the 70 digits hold the shared counter, padded with zeros. Twenty digits are
    // enough for the largest 64-bit value.
    EXPECT_EQ(std::stoull(verified->substr(50)), plain + 1);
    EXPECT_EQ(std::stoull(next_plain_transfer_id()), plain + 2);

    auto const token = std::stoull(next_conflict_token());
    EXPECT_EQ(std::stoull(next_conflict_token()), token + 1);
}

} // namespace
} // namespace fenk::copy
