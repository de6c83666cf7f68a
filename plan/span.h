// The shortest span that m members can have under one group's rules on an
// unbroken raster: a bound that prunes the exact search, since any m
// consecutive members of a set span at least as much.
#pragma once

#include <chrono>
#include <vector>

#include "plan/problem.h"

namespace plan {

// lb[m] for m = 0..upto, in steps: exact where proved before the deadline,
// otherwise a bound from two sets that share a member; a value above
// max_span when m members cannot fit in it.
std::vector<int> span_bounds(const Group& g, int upto, int max_span, std::chrono::steady_clock::time_point deadline,
                             unsigned threads);

}  // namespace plan
