/*
 * Claims the slot by raising a zero running count to one, which the returned TransferSlot later
 * takes back.
 */
#include "copy/transfer_slot.h"

#include <thread>

namespace fenk::copy {

std::optional<TransferSlot> claim_transfer_slot(std::shared_ptr<TransferActivity> const& activity, SlotWait wait)
{
    auto const deadline = std::chrono::steady_clock::now() + wait.limit;
    for (;;) {
        std::uint64_t expected = 0;
        if (activity->running.compare_exchange_strong(expected, 1)) {
            activity->finishing.exchange(false);
            return TransferSlot(activity);
        }
        // Checked only after a failed swap, so even a zero limit gets one attempt.
        if (!activity->finishing.load() || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(wait.poll);
    }
}

} // namespace fenk::copy
