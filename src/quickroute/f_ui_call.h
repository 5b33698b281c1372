#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ipc/app.h"

namespace fenk::quickroute {

// Hands `work` to the UI thread with a reply that holds one answer, and waits for
// that answer with no time limit. Work that ends, or is dropped, without answering
// gives `incomplete` filled with "receiving on a closed channel".
template <typename Answer>
std::expected<Answer, std::string> call_on_ui_thread(
    App const& app, std::function<void(std::function<void(Answer)> const&)> work, std::string_view incomplete)
{
    auto channel = std::make_shared<std::promise<Answer>>();
    auto answer = channel->get_future();
    // Only the posted task holds the channel: when it is destroyed without answering,
    // the waiting side learns it at once.
    app.desktop().post_to_ui([work = std::move(work), channel = std::move(channel)]() mutable {
        auto const sender = std::exchange(channel, nullptr);
        work([sender](Answer value) {
            try {
                sender->set_value(std::move(value));
            } catch (std::future_error const&) {
                // Answered already; a second answer is dropped.
            }
        });
    });
    try {
        return answer.get();
    } catch (std::future_error const&) {
        return std::unexpected(fmt::format(fmt::runtime(incomplete), "receiving on a closed channel"));
    }
}

} // namespace fenk::quickroute
