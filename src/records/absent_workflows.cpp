// Saved workflows are not part of this build yet: a copy that names one is refused.

#include "records/saved_workflows.h"

namespace fenk::records {

std::expected<SavedWorkflow, std::string> resolve_saved_workflow(App const&, std::string_view)
{
    return std::unexpected("Saved Workflows are not available in this version of Fenk, so nothing was copied. Choose a "
                           "destination instead.");
}

} // namespace fenk::records
