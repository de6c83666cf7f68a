// The command line of straymix-plan, read into text fields; the numbers are
// read and checked when the problem is built, where their decimals count.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rf/cli.h"

namespace plan {

enum class Format { text, csv, json };

struct Options {
    std::vector<std::string> ranges, excludes, tv;
    std::optional<std::string> step, count, tx_tx, im3, im5, im7, im9, im3x3, bandwidth;
    std::optional<std::string> groups_file, exclude_file, trace_file, threshold, trace_guard, fixed_file;
    std::optional<std::string> time, seed, iterations, threads;
    std::optional<std::string> site_file, svg_file;
    std::optional<std::string> unit, edge_guard, zone_isolation, why;
    std::optional<std::string> profiles_file, existing_file, names_file, check_file;
    bool prove = false;
    Format format = Format::text;
    bool help = false, version = false;
};

// Anything on the command line that cannot be used: what() names the option
// and what is wrong.
using rf::UsageError;

// The arguments after the program's name.
Options parse_args(const std::vector<std::string>& args);

extern const char* const usage_line;
extern const char* const help_text;

}  // namespace plan
