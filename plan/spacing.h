// Plans where only spacing applies: no group checks any product and there
// is no fixed receiver, so a set is good exactly when its channels keep
// their spacing (and their distance from the fixed transmitters).  Those are solved on the line of frequencies.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plan/objective.h"
#include "plan/problem.h"

namespace plan {

// No group checks a product and no fixed receiver is to be kept clear of
// one.
bool spacing_only(const Problem& p);

struct SpacingPlan {
    std::vector<std::size_t> chosen;  // candidates, by group and frequency
    bool exact = false;               // the best there is
    std::string method;
};

// One group: a greedy pass from the bottom, which is optimal for one
// spacing whatever is excluded.  Several groups: the best set by a dynamic
// programme over the candidates in frequency order, exact when no group
// has a count, a minimum or spares (the score then adds up channel by
// channel); otherwise that set cut down to the counts, a start for the
// search.  Groups in several zones get neither.  For spacing_only
// problems.
SpacingPlan plan_spacing(const Problem& p, const Objective& objective);

}  // namespace plan
