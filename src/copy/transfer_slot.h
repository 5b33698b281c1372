#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "copy/transfer_activity.h"

namespace fenk::copy {

// A claim of the copy slot: releases it, exactly once, when dropped.
class TransferSlot {
public:
    explicit TransferSlot(std::shared_ptr<TransferActivity> activity)
        : m_activity(std::move(activity))
    { }
    TransferSlot(TransferSlot&& other) noexcept = default;
    TransferSlot& operator=(TransferSlot&& other) noexcept
    {
        if (this != &other) {
            release();
            m_activity = std::move(other.m_activity);
        }
        return *this;
    }
    TransferSlot(TransferSlot const&) = delete;
    TransferSlot& operator=(TransferSlot const&) = delete;
    ~TransferSlot() { release(); }

    std::shared_ptr<TransferActivity> const& activity() const { return m_activity; }
    void release()
    {
        if (auto const activity = std::exchange(m_activity, nullptr))
            activity->running.fetch_sub(1);
    }

private:
    std::shared_ptr<TransferActivity> m_activity;
};

// How long a claim waits for a copy that has already sent its end event.
struct SlotWait {
    std::chrono::milliseconds limit { 30'000 };
    std::chrono::milliseconds poll { 5 };
};

// Takes the slot with one compare-and-swap. While another copy holds it and is
// finishing (it has sent its end event), tries again every 5 ms for up to 30 s; while
// it is still working, gives nothing at once.
std::optional<TransferSlot> claim_transfer_slot(std::shared_ptr<TransferActivity> const& activity, SlotWait wait = {});

} // namespace fenk::copy
