// The command line of straymix-scan.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/report.h"
#include "scan/search.h"

namespace scan {

struct Options {
    Orders orders;
    std::optional<double> victim;  // --victim: one receiver instead of the file's
    int victim_decimals = 0;
    double width = 0;              // --width: the victim's bandwidth
    Format format = Format::text;
    std::string file;              // empty for standard input
    bool help = false, version = false;
    bool summary = false;                // --summary: the summary alone
    std::size_t top = 0;                 // --top N: at most N hits a receiver; 0: all
    std::optional<double> max_offset;    // --max-offset X: only hits with |offset| <= X
};

// Anything on the command line that cannot be used.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments after the program's name.
Options parse_args(const std::vector<std::string>& args);

extern const char* const usage_line;
extern const char* const help_text;

}  // namespace scan
