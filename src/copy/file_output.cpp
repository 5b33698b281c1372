// The choice of output route for one file, and the context each route is given:
// small plain files go direct when the destination allows it, Verified Delivery's
// files through verified stages, everything else through a stage.

#include <fmt/format.h>

#include "copy/copy_loop.h"
#include "copy/verified_route.h"
#include "support/log.h"

namespace fenk::copy {
namespace {

constexpr std::string_view log_target = "app_lib::transfer_core";

} // namespace

OutputResult CopyLoop::write_output(FileAttempt& attempt)
{
    auto context = route_context(attempt);
    if (DirectRoute::takes(attempt)) {
        auto const waiting = m_proofs && m_proofs->size() > 0 ? CommitsWaiting::Yes : CommitsWaiting::No;
        if (auto direct = m_direct.write(context, attempt, waiting, m_default_gps))
            return std::move(*direct);
    }
    if (m_verified)
        return write_verified(context, attempt, m_verified->identities[attempt.index]);
    return m_staged.write(context, attempt);
}

RouteContext CopyLoop::route_context(FileAttempt const& attempt)
{
    return RouteContext {
        .handles = m_handles,
        .events = m_events,
        .pacer = m_pacer,
        .tree = m_tree,
        .hooks = {
            .wait_while_paused = [this] { return wait_while_paused(); },
            .throttle = [this](std::uint64_t bytes) { return throttle(bytes); },
            .moved =
                [this, &attempt](std::uint64_t copied, std::uint64_t accounted) {
                    m_pacer.add_copied(copied);
                    m_pacer.add_accounted(accounted);
                    emit_progress(attempt, false);
                },
            .between_chunks = {},
            .cancelled = [this] { return cancelled(); },
        },
        .buffers = { .chunk = &m_direct_buffer, .metered = m_copy_buffer, .passes = {} },
        .commit_due = [this] { commit_while_writing(); },
        .writing =
            [this, &attempt](std::filesystem::path const& partial) {
                m_partial.emplace(partial, attempt.item->relative_output_path);
            },
        .stepped_down = [this](std::optional<std::string> const& reason) { note_step_down(reason); },
        .progress = [this, &attempt](bool force) { emit_progress(attempt, force); },
        .stages_ahead = m_stages_ahead ? &*m_stages_ahead : nullptr,
    };
}

void CopyLoop::note_step_down(std::optional<std::string> const& reason)
{
    // Once per copy: enough for a bug report to tell which rung the files took.
    if (m_stepped_down || !reason)
        return;
    m_stepped_down = true;
    log::info(log_target, fmt::format("In-kernel copy unavailable, copying through memory: {}", *reason));
}

} // namespace fenk::copy
