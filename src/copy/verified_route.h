#pragma once

// The verified route: Verified Delivery's files, each through a verified stage whose
// proof and commit follow in the commit queue.

#include "copy/output_route.h"
#include "records/verified_delivery.h"

namespace fenk::copy {

OutputResult write_verified(RouteContext& context, FileAttempt& attempt, records::PlannedIdentity const& planned);

} // namespace fenk::copy
