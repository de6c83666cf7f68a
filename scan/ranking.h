// The order in which the summaries list the receivers with hits.
#pragma once

#include <cstdint>
#include <vector>

#include "rf/site.h"
#include "scan/level_tally.h"
#include "scan/summary.h"

namespace scan {

// The receivers with hits, the most first (ties in report order).
std::vector<std::uint32_t> ranked_receivers(const rf::Site& site, const Summary& s);

// The receivers with hits in a levelled report, by harm: the worst margin,
// then the most hits above threshold; those without a known level last, by
// their hits.
std::vector<std::uint32_t> ranked_by_harm(const rf::Site& site, const LevelTally& all);

}  // namespace scan
