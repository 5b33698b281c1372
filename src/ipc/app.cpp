/*
 * Fills the block that App copies share; desktop and runtime are borrowed, so both must outlive
 * it.
 */
#include "ipc/app.h"

namespace fenk {

App::App(AppConfig config, platform::Desktop& desktop, Runtime& runtime)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->config = std::move(config);
    m_shared->desktop = &desktop;
    m_shared->runtime = &runtime;
}

} // namespace fenk
