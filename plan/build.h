// The problem from the command line and the files it names: numbers to
// ticks, ranges to candidates, exclusions taken out.
#pragma once

#include <stdexcept>
#include <string>

#include "plan/options.h"
#include "plan/problem.h"
#include "plan/search.h"

namespace plan {

// A file that cannot be read: what() is "FILE: reason".
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole of a file, "-" for standard input.
std::string read_file(const std::string& path);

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
