// The command line of straymix-scan.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rf/cli.h"
#include "rf/site.h"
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
    bool summary = false;              // --summary: the summary alone
    std::size_t top = 0;               // --top: hits for each receiver at most; 0: all
    std::optional<double> max_offset;  // --max-offset: |offset| at most
    std::optional<int> decimals;       // --decimals: for every number, instead of what its inputs need
    bool victims_all = false;          // --victims all: every transmitter a receiver too
    bool self = false;                 // --self: products on a station they are made from counted
    std::optional<double> min_spacing; // --min-spacing: stations closer than this listed
    std::string svg;                   // --svg: the spectrum picture's file; empty for none
    std::string isolation;             // --isolation: the isolation file; empty for none
    std::string filters;               // --filters: the filter file; empty for none
    std::string antennas;              // --antennas: the patterns' directory; empty for none
    std::string masks;                 // --masks: the mask file; empty for none
    std::string unit = "MHz";          // --unit: of the frequencies, for couplings from positions
    bool unit_given = false;           // --unit given: a unit in the site's header must agree
    double criterion = -6;             // --criterion: I/N in dB, for thresholds from noise figures
    std::optional<double> min_margin;  // --min-margin: only hits of a margin of at least this, dB
    std::optional<double> radius;      // --radius: km beyond which nothing couples (rf/reach.h)
    bool site_summary = false;         // --site-summary: the register's sites by harm alone
    unsigned shard = 1, shards = 1;    // --shard K/N: the K-th of N parts of the register's sites
};

// Anything on the command line that cannot be used: what() is
// "--option: what is wrong".
using rf::UsageError;

// The arguments after the program's name.
Options parse_args(const std::vector<std::string>& args);

// How the site file is read for these options: a column that looks like a
// known one read as it, the frequencies' unit from the header or --unit.
rf::SiteReading site_reading(const Options& o);

extern const char* const usage_line;
extern const char* const help_text;

}  // namespace scan
