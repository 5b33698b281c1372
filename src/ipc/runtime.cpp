#include "ipc/runtime.h"

namespace fenk {

// A task may wait on the blocking pool, so the task pool grows past the core count
// rather than deadlocking when several slow commands overlap.
Runtime::Runtime()
    : m_tasks("fenk-task", 32)
    , m_blocking("fenk-blocking", 128)
{
}

} // namespace fenk
