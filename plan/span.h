// The shortest span that m members can have under one group's rules on an
// unbroken raster: a bound that prunes the exact search, since any m
// consecutive members of a set span at least as much.
#pragma once

#include <vector>

#include "plan/problem.h"
#include "plan/watch.h"
#include "rf/pool.h"

namespace plan {

// lb[m] for m = 0..upto, in steps: exact where proved before the limit,
// otherwise a bound from two sets that share a member; a value above
// max_span when m members cannot fit in it.  Searched on the pool's threads.
std::vector<int> span_bounds(const Group& g, int upto, int max_span, const Limit& limit, rf::Pool& pool);

}  // namespace plan
