#include "copy/stages_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_identity.h"
#include "support/log.h"
#include "support/path_bytes.h"

namespace fenk::copy {

StagesAhead::StagesAhead(Plan const& plan, StageKind kind, ThreadStarter start_thread)
    : m_plan(plan)
    , m_kind(kind)
    , m_pool("stages ahead", threads, std::move(start_thread))
{ }

StagesAhead::~StagesAhead() { clear(); }

void StagesAhead::ask_after(std::size_t index, OutputFolderRef const& folder)
{
    std::size_t asked = 0;
    {
        std::lock_guard const lock(m_mutex);
        if (m_refused || index >= m_plan.size())
            return;
        auto const folder_of_index = output_folder_text(m_plan[index].relative_output_path);
        auto next = std::max(m_next, index + 1);
        for (; next < m_plan.size() && m_slots.size() < most_ahead; ++next) {
            if (output_folder_text(m_plan[next].relative_output_path) != folder_of_index)
                break;
            m_slots.push_back(Slot { .index = next, .folder = folder });
            ++asked;
        }
        m_next = std::max(m_next, next);
    }
    for (std::size_t i = 0; i < asked; ++i) {
        try {
            m_pool.post([this] { create_next(); });
        } catch (std::system_error const&) {
            // No helper at all: the files create their own stages, as they would
            // without this queue.
            log::warn("copy", "no thread could start to create stages ahead; each file creates its own");
            std::lock_guard const lock(m_mutex);
            m_refused = true;
            std::erase_if(m_slots, [](Slot const& slot) { return slot.state == State::Waiting; });
            return;
        }
    }
}

void StagesAhead::create_next()
{
    std::size_t index = 0;
    OutputFolderRef folder;
    {
        std::lock_guard const lock(m_mutex);
        auto const waiting
            = std::ranges::find_if(m_slots, [](Slot const& slot) { return slot.state == State::Waiting; });
        if (waiting == m_slots.end())
            return;
        waiting->state = State::Creating;
        index = waiting->index;
        folder = waiting->folder;
    }
    auto const& item = m_plan[index];
    std::optional<StagedOutput> stage;
    unsigned mode = 0;
    // A stage takes its source's permissions; a source that cannot be read now gets no
    // stage ahead, and its file meets the reason itself.
    if (auto const source = platform::facts_of_path(item.source(), platform::Links::Follow)) {
        mode = new_output_mode(source->permissions);
        auto const name = path_from_bytes(item.relative_output_path).filename();
        if (auto made = create_stage_in(std::move(folder), name, Replace::No, m_kind, { .new_file_mode = mode }))
            stage.emplace(std::move(*made));
    }
    {
        std::lock_guard const lock(m_mutex);
        // Neither take nor clear lets a slot go while it is being created.
        auto const slot
            = std::ranges::find_if(m_slots, [index](Slot const& candidate) { return candidate.index == index; });
        slot->state = State::Made;
        slot->stage = std::move(stage);
        slot->mode = mode;
    }
    m_changed.notify_all();
}

std::optional<StagedOutput> StagesAhead::take(
    std::size_t index, OutputFolder const& folder, std::filesystem::path const& name, StageKind kind, unsigned mode)
{
    std::vector<Slot> gone; // removed outside the lock: each removes its stage
    std::optional<Slot> wanted;
    {
        std::unique_lock lock(m_mutex);
        // The helpers make the stages in plan order, so this one comes next at worst.
        m_changed.wait(lock, [&] {
            return std::ranges::none_of(
                m_slots, [&](Slot const& slot) { return slot.index <= index && slot.state != State::Made; });
        });
        while (!m_slots.empty() && m_slots.front().index <= index) {
            if (m_slots.front().index == index && m_slots.front().state == State::Made)
                wanted.emplace(std::move(m_slots.front()));
            else
                gone.push_back(std::move(m_slots.front()));
            m_slots.pop_front();
        }
    }
    gone.clear();
    if (!wanted || !wanted->stage)
        return std::nullopt;
    auto& stage = *wanted->stage;
    bool const fits = kind == m_kind && stage.folder().get() == &folder && stage.target_name() == name
        && wanted->mode == mode && stage.replace() == Replace::No;
    if (!fits)
        return std::nullopt; // `wanted` removes it
    return std::move(wanted->stage);
}

void StagesAhead::clear()
{
    std::deque<Slot> dropped;
    {
        std::unique_lock lock(m_mutex);
        // Waiting stages are not started any more; those being created are let end.
        std::erase_if(m_slots, [](Slot const& slot) { return slot.state == State::Waiting; });
        m_changed.wait(lock, [this] {
            return std::ranges::none_of(m_slots, [](Slot const& slot) { return slot.state == State::Creating; });
        });
        dropped = std::exchange(m_slots, {});
    }
    dropped.clear();
}

} // namespace fenk::copy
