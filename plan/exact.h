// The exact search: the ruler search when the rules reduce to distinct
// differences on one raster, otherwise a branch and bound over the
// candidates with the Blocker's marks, for instances small enough.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plan/problem.h"
#include "plan/watch.h"
#include "rf/pool.h"

namespace plan {

struct ExactPlan {
    bool applies = false;
    bool ruler = false;  // distinct differences on one raster
    int span = 0;        // the raster's last position, for the ruler
};

ExactPlan plan_exact(const Problem& p);

struct ExactResult {
    std::vector<std::size_t> chosen;
    bool complete = false;  // searched to the end: the best there is
    // When not complete: a better set, if any, has at most `bound`
    // channels, and `done` of the first members are searched through.
    long bound = -1;
    double done = 0;
    std::string method;
};

// Searches on the pool's threads until done or the limit is reached (then
// not complete).  `incumbent` is the best set known; the limit's watch is
// told the size of each better set as it is found.
ExactResult run_exact(const Problem& p, const ExactPlan& plan, const std::vector<std::size_t>& incumbent,
                      const Limit& limit, rf::Pool& pool);

// The largest candidate count the branch and bound takes on.
constexpr std::size_t max_exact_candidates = 4096;

}  // namespace plan
