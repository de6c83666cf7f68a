// The unit of a run, and the numbers that cannot be meant in it: a guard
// wider than the ranges it guards, a trace or fixed site that misses every
// range, TV channels that miss them all.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plan/exclusions.h"
#include "plan/trace.h"
#include "rf/site.h"

namespace plan {

// The unit of --unit in Hz (MHz without it); throws UsageError.
double run_unit_hz(const std::optional<std::string>& unit);
// Its name as the output writes it ("kHz").
std::string unit_name(double hz);

// The lowest and highest end of some ranges; lo > hi for none.
struct Extent {
    double lo = 1, hi = 0;
    void add(double a, double b) {
        if (lo > hi) lo = a, hi = b;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    bool empty() const { return lo > hi; }
    double width() const { return hi - lo; }
};

// A guard `what` (as messages name it, "--im3 200" or "g.csv:3: im3 200")
// of a group whose ranges span `own`, in a plan whose ranges span `all`:
// wider than the whole plan, the text of an error; wider than its group,
// a warning added to `warnings`.  "" when it can be meant.
std::string guard_fault(const std::string& what, double guard, const Extent& own, const Extent& all,
                        const std::string& unit, std::vector<std::string>& warnings);

// Whether [lo, hi] meets any of the ranges.
bool meets(const std::vector<Span>& ranges, double lo, double hi);

// Warnings for a fixed site whose stations are all a thousand times or more
// from every range (another unit), and for a TV list none of whose
// channels meets a range.
void site_warning(const rf::Site& site, const std::string& name, const Extent& all, const std::string& unit,
                  std::vector<std::string>& warnings);

}  // namespace plan
