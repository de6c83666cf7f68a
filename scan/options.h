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
