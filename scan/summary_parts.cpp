// The summaries' common pieces.
#include "scan/summary_parts.h"

#include <algorithm>

namespace scan {

// Builds the summaries' pieces as strings, with no state kept between calls. The counts by order
// are read for orders 2 to 9 that the given set holds, so an order with no hits still shows as 0.
// The line of hits by order wraps the text form, while the JSON form walks the counts itself.
std::string by_order_text(const OrderCounts& counts, rf::Orders orders) {
    std::string out;
    const char* sep = "";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + std::to_string(p) + ": " + std::to_string(counts[p]);
        sep = ", ";
    }
    return out;
}

std::string by_order_json(const OrderCounts& counts, rf::Orders orders, bool spaced) {
    std::string out = "{";
    const char* sep = "";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + ("\"" + std::to_string(p) + (spaced ? "\": " : "\":")) + std::to_string(counts[p]);
        sep = spaced ? ", " : ",";
    }
    return out + "}";
}

// The total is printed as passed, not summed from the counts; with no orders wanted the line is
// "hits by order: (0 in all)" for a total of 0.
std::string hits_by_order_line(const OrderCounts& counts, std::uint64_t total, rf::Orders orders) {
    const std::string each = by_order_text(counts, orders);
    return "hits by order:" + (each.empty() ? "" : " " + each) + " (" + std::to_string(total) + " in all)\n";
}

// Bit p stands for order p: a top of 3 gives 4 + 8 = 12, and a top above 9 stops at 9.
rf::Orders orders_up_to(int top) {
    unsigned mask = 0;
    for (int p = 2; p <= top && p <= 9; ++p) mask |= 1u << p;
    return rf::Orders{mask};
}

std::string aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t k = 0; k < row.size(); ++k) {
            // Rows may differ in length, so the widths grow with the longest one.
            if (width.size() <= k) width.push_back(0);
            width[k] = std::max(width[k], rf::display_width(row[k]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t k = 0; k < row.size(); ++k) {
            // Cannot go below zero, as the first pass took the widest cell of each column.
            const std::string pad(width[k] - rf::display_width(row[k]), ' ');
            line += k == 0 ? row[k] + pad : "  " + pad + row[k];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string decimals_text(double v) { return fixed_text(v, std::max(1, rf::decimals_of_value(v))); }

std::string wrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 is the blank before the word: at width 7, "ab cde" (6) cannot take "fg" (6 + 1 + 2
        // = 9). A word longer than the width is not split.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    // The loop leaves the last line unwritten; empty text gives a bare line end.
    return out + line + "\n";
}

}  // namespace scan
