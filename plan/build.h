// The problem from the command line and the files it names: numbers to
// ticks, ranges to candidates, exclusions taken out.
#pragma once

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
};

// Throws UsageError for an option, rf::InputError for a line of a file and
// FileError for a file.
Setup build_problem(const Options& o);

// The most candidates all groups together may have.
constexpr std::size_t max_candidates = 2000000;

}  // namespace plan
