// The branch and bound for rulers with distinct differences, over bitsets:
// the shape the plan takes when only exact third-order landings are
// forbidden on one raster.
#pragma once

#include <cstddef>
#include <vector>

#include "plan/watch.h"
#include "rf/pool.h"

namespace plan {

enum class Fit { found, none, timeout };

struct RulerSearch {
    Limit limit;               // a search that reaches it ends as timed out
    rf::Pool* pool = nullptr;  // the threads to search on; none: the caller's alone
};

// Lower bounds on the span of a ruler of m marks, m = 0..: exact where
// computed, otherwise from two rulers that share a mark.
std::vector<int> ruler_bounds(const std::vector<int>& exact, int upto);

// A ruler of `marks` marks from 0 with span at most `limit` (marks in
// increasing order), using `lb` (lb[m] for m < marks at least) to prune.
Fit fit_ruler(int marks, int limit, const std::vector<int>& lb, const RulerSearch& rs, std::vector<int>& ruler);

// The most marks on 0..n with distinct differences, as found within the
// deadline; `proved` when no ruler of one mark more fits.
struct RulerPlan {
    std::vector<int> marks;
    bool proved = false;
    std::vector<int> lengths;  // the shortest span for m marks, where proved (else -1)
};
// At most `most` marks are looked for.
RulerPlan most_marks(int n, const RulerSearch& rs, int most = 1 << 30);

constexpr int max_ruler_span = 639;

}  // namespace plan
