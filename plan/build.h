// The problem from the command line and the files it names: numbers to
// ticks, ranges to candidates, exclusions taken out.
#pragma once

#include <string>
#include <vector>

#include "plan/check.h"
#include "plan/options.h"
#include "plan/problem.h"
#include "plan/search.h"
#include "rf/csv.h"

namespace plan {

// A file that cannot be read: what() is "FILE: reason".
using FileError = rf::FileError;

struct Setup {
    Problem problem;
    SearchOptions search;
    // Numbers that may not be meant in the unit of the others, said on
    // standard error before the search.
    std::vector<std::string> warnings;
    // With --check: the set of the file, to judge instead of a search, and
    // its channels' names as the file gives them.
    bool checking = false;
    std::vector<Chosen> check_set;
    std::vector<std::string> check_names;
};

// Throws UsageError for an option, rf::InputError for a line of a file and
// FileError for a file.
Setup build_problem(const Options& o);

// The most candidates all groups together may have.
constexpr std::size_t max_candidates = 2000000;

}  // namespace plan
