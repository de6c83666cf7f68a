// Writing the hits: an aligned table with a summary, CSV, or JSON lines.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scan/pool.h"
#include "scan/search.h"
#include "scan/site.h"

namespace scan {

enum class Format { text, csv, json };

// Numbers are printed with this many decimals at most.
constexpr int max_decimals = 12;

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

// v rounded to `decimals` decimals, without a point when there are none;
// never "-0".  Writes at most 340 characters and returns their end.
char* write_fixed(char* out, double v, int decimals);

// A JSON string literal, quotes included; bytes that are not UTF-8 become
// U+FFFD.
std::string json_string(std::string_view s);

// A CSV field, quoted when it holds a comma, a quote, a line break or blanks
// at either end.
std::string csv_field(std::string_view s);

// Characters (UTF-8 code points) that a text takes up.
std::size_t display_width(std::string_view s);

}  // namespace scan
