// Saying why: the conflicts of a set that --check judges, and the rules and
// channels that keep one frequency out of a plan (--why).
#pragma once

#include <string>
#include <vector>

#include "plan/check.h"
#include "plan/problem.h"

namespace plan {

// The report of --check: each conflict on a line, with its product and
// formula, or that there is none; `file` names the set.
std::string write_check(const Problem& p, const std::vector<Chosen>& set, const CheckResult& check, const std::string& file);

// Why `freq` (in the unit) is not in the set: for each group, what keeps it
// out (its ranges and raster, an exclusion, a receiver's window, the
// spacing or a product with the channels that make it), or that nothing
// does.  `names` are the set's, as the report gives them.
std::string write_why(const Problem& p, const std::vector<Chosen>& set, const std::vector<std::string>& names,
                      double freq, const std::string& freq_text);

}  // namespace plan
