// What the summaries are made of, written one way in all of them: the hits
// by order, rows of columns aligned, numbers with fixed decimals, words
// wrapped to a width.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rf/format.h"
#include "rf/products.h"
#include "rf/site.h"

namespace scan {

using rf::fixed_text;

// Counts by order (index: the order) of the wanted orders: "2: 5, 3: 1",
// and as a JSON object, {"2":5,"3":1}, or {"2": 5, "3": 1} when `spaced`.
using OrderCounts = std::array<std::uint64_t, 10>;
std::string by_order_text(const OrderCounts& counts, rf::Orders orders);
std::string by_order_json(const OrderCounts& counts, rf::Orders orders, bool spaced = false);
// The line "hits by order: 2: 5, 3: 1 (6 in all)".
std::string hits_by_order_line(const OrderCounts& counts, std::uint64_t total, rf::Orders orders);
// Every order from 2 to `top` (none below 2).
rf::Orders orders_up_to(int top);

// Rows of columns, each line indented by two spaces, the first column
// left-aligned, the others right-aligned, two spaces between them; no
// blanks at a line's end.
std::string aligned(const std::vector<std::vector<std::string>>& rows);

// v with the decimals it needs, at least one: "20.0", "12.25".
std::string decimals_text(double v);

// Words in lines of at most `width` characters.
std::string wrapped(const std::string& text, std::size_t width);

}  // namespace scan
