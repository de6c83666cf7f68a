// Writing the hits: an aligned table with a summary, CSV, or JSON lines.
#pragma once

#include <functional>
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

enum class Format { text, csv, json, jsonl };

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

// A hit's terms as shown: signs turned so that the sum is not negative,
// positive terms first, each group in input order.  (tx index, coefficient).
std::vector<std::pair<int, int>> shown_terms(const Site& site, const Hit& h);

// The product as a formula of the transmitters' names, e.g. "2·WXYZ − KABC".
std::string formula(const Site& site, const Hit& h);

}  // namespace scan
