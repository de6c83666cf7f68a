// The report's part for the mechanisms besides intermodulation: their
// findings' lines in each format, written after the intermodulation lines,
// and their counts by kind for the summary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/count.h"
#include "scan/mechanisms.h"
#include "scan/report.h"

namespace scan {

// What the summary says of the findings: how many of each kind (indexed by
// Kind; im stays 0 here), the harmonics by order, and the self findings
// left out of those counts.
struct FindingCounts {
    std::array<std::uint64_t, 10> by_kind{};
    std::array<std::uint64_t, 10> harmonic_by_order{};
    std::uint64_t self_left_out = 0;
};
// count_self: --self, the self findings counted as the others.
FindingCounts count_findings(const std::vector<Finding>& findings, bool count_self);

// The decimals of the findings' numbers: those given, or the most of the
// transmitters', the receivers' and one more than the IFs' (IF/2).
int finding_decimals(const Site& site, std::optional<int> decimals);

// The findings (sorted with sort_findings) as the table's section of their
// own: a blank line, a head, a line each; nothing when there are none.
std::string findings_table(const Site& site, const std::vector<Finding>& findings, int decimals, bool utf8);

// One finding's line in a levelled table, in the columns of the hits'
// (receiver, kind, source under product, order, freq, offset) as wide as
// `widths` and kind_width, ending in a newline (the level columns go over it).
struct TableWidths;
std::string finding_table_line(const Site& site, const Finding& f, int decimals, bool utf8, const TableWidths& widths,
                               std::size_t kind_width);
// The widest a finding's receiver and source are in a table.
void fit_findings(const Site& site, const std::vector<Finding>& findings, bool utf8, TableWidths& widths);

// One finding's line in CSV (the intermodulation lines' columns) or as a
// JSON object (with a newline for JSON lines; first: the document's first
// object, else a comma before it).
// With `site_of_rx` (a register's), a levelled row ends with its site.
std::string finding_line(const Site& site, const Finding& f, Format format, int decimals, bool first,
                         const std::vector<std::uint32_t>* site_of_rx = nullptr);

// The summary's lines of the counts by kind, for people, and the same as
// JSON members (",\"by_kind\":{...},...") to add to the summary object.
// im: the intermodulation hits counted; self_hits: those left out.
std::string kind_counts_text(const FindingCounts& c, std::uint64_t im, std::uint64_t self_hits, Orders orders);
std::string kind_counts_json(const FindingCounts& c, std::uint64_t im, std::uint64_t self_hits, Orders orders);

}  // namespace scan

namespace scan {

// The products of the search in the image and half-IF windows of the
// receivers with an IF: a second search, over the windows as receivers
// (response_site, at most max_stations windows at a time), streamed in the
// same bounded batches as the hits.  Each line is written with its kind
// (image or half-if), the real receiver and its frequency, the offset from
// the response's centre and the conversion; in the table, a section of
// its own.  put: the text and the lines in it; first: nothing was written
// before (JSON's comma).  The lines counted go into counts (self ones only
// with count_self).
struct ResponseOutput {
    Format format = Format::text;
    int decimals = 0;
    bool utf8 = false;
    bool count_self = false;
};
void stream_response_products(const Site& site, const Scope& scope, Pool& pool, const ResponseOutput& out,
                              bool first, const std::function<void(std::string_view, std::size_t)>& put,
                              FindingCounts& counts);

// The response products counted without listing them (--summary): by the
// exact count over the windows; self products counted too.
void count_response_products(const Site& site, Orders orders, Pool& pool, FindingCounts& counts);

}  // namespace scan
