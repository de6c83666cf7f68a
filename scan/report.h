// Writing the hits: an aligned table with a summary, CSV, or JSON lines.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rf/format.h"
#include "rf/pool.h"
#include "scan/search.h"
#include "rf/site.h"

namespace scan {

using rf::csv_field;
using rf::display_width;
using rf::json_string;
using rf::max_decimals;
using rf::number_room;
using rf::write_fixed;

enum class Format { text, csv, json };

// Writes the hits, already in report order, as `format`, handing the text
// to put in pieces.  Numbers get `decimals` decimals: products of numbers
// written with that many decimals need no more.  No hits give no output,
// except the header line of CSV.
void write_report(const Site& site, std::span<const Hit> hits, Format format, int decimals, Orders orders,
                  Pool& pool, const std::function<void(std::string_view)>& put);
// The same for hits grouped by receiver only (find_grouped): the threads
// that format the lines put each group in order first.
void write_report(const Site& site, Grouped& grouped, Format format, int decimals, Orders orders, Pool& pool,
                  const std::function<void(std::string_view)>& put);

// What a listing leaves out, said in its summary: all but each receiver's
// `top` most serious hits, the hits past `max_offset`, or with
// summary_only every line (the summary alone).
struct Listing {
    std::size_t top = 0;
    double max_offset = std::numeric_limits<double>::infinity();
    bool summary_only = false;
};

// The report written as the hits come: the CSV header at once, the table's
// header with its first line, each batch's lines as it is handed on (the
// columns as wide as any hit of the site can need), and the summary at
// the end, from counts kept as the hits pass.
class Report {
public:
    Report(const Site& site, Format format, int decimals, Orders orders, Pool& pool,
           std::function<void(std::string_view)> put, const Listing& listing = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    // Hits in report order, following those added before.
    void add(std::span<const Hit> hits);
    // Hits grouped by receiver (stream_hits), following those added before;
    // each receiver's put in order here.
    void add(Grouped& batch);
    void finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// A hit's terms as shown: signs turned so that the sum is not negative,
// positive terms first, each group in input order.  (tx index, coefficient).
std::vector<std::pair<int, int>> shown_terms(const Site& site, const Hit& h);

// The product as a formula of the transmitters' names, e.g. "2·WXYZ − KABC".
std::string formula(const Site& site, const Hit& h);

}  // namespace scan
