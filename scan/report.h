// Writing the hits: an aligned table with a summary, CSV, a JSON document or
// JSON lines.
#pragma once

#include <functional>
#include <optional>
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
// to put in pieces.  Numbers get `decimals` decimals, or when none are given
// those their inputs need (see LineWriter).  The table writes "·" and "−"
// when the locale's character type is UTF-8.  No hits give a line saying
// so in the table, the header line of CSV and JSON's empty list.
void write_report(const Site& site, std::span<const Hit> hits, Format format, std::optional<int> decimals,
                  Orders orders, Pool& pool, const std::function<void(std::string_view)>& put);
// The same for hits grouped by receiver only (find_grouped): the threads
// that format the lines put each group in order first.
void write_report(const Site& site, Grouped& grouped, Format format, std::optional<int> decimals, Orders orders,
                  Pool& pool, const std::function<void(std::string_view)>& put);

}  // namespace scan
