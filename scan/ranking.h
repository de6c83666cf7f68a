// The order in which the summaries list the receivers with hits.
#pragma once

#include <cstdint>
#include <vector>

#include "rf/site.h"
#include "scan/summary.h"

namespace scan {

// The receivers with hits, the most first (ties in report order).
std::vector<std::uint32_t> ranked_receivers(const rf::Site& site, const Summary& s);

}  // namespace scan
