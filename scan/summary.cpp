// The summary as the report writes it: text for people, JSON for machines.
#include <algorithm>
#include <string>
#include <vector>

#include "rf/format.h"
#include "scan/ranking.h"
#include "scan/summary.h"

namespace scan {

namespace {

std::string fixed(double v, int decimals) {
    char buf[rf::number_room];
    return std::string(buf, rf::write_fixed(buf, v, std::clamp(decimals, 0, rf::max_decimals)));
}

std::string by_order_text(const Summary& s, rf::Orders orders) {
    std::string out;
    const char* sep = "";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + std::to_string(p) + ": " + std::to_string(s.by_order[p]);
        sep = ", ";
    }
    return out;
}

std::string by_order_json(const std::array<std::uint64_t, 10>& counts, rf::Orders orders) {
    std::string out = "{";
    const char* sep = "";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + std::string("\"") + std::to_string(p) + "\":" + std::to_string(counts[p]);
        sep = ",";
    }
    return out + "}";
}

// Rows of columns, the first left-aligned, the others right-aligned.
std::string table(const std::vector<std::vector<std::string>>& rows, const std::string& indent) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (width.size() <= k) width.push_back(0);
            width[k] = std::max(width[k], rf::display_width(row[k]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line = indent;
        for (std::size_t k = 0; k < row.size(); ++k) {
            const std::string pad(width[k] - rf::display_width(row[k]), ' ');
            if (k > 0) line += "  ";
            line += k == 0 ? row[k] + pad : pad + row[k];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string summary_text(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals,
                         std::size_t receivers_shown) {
    std::string out = "hits by order: " + by_order_text(s, orders) + " (" + std::to_string(s.hits) + " in all)\n";
    if (orders.split()) {
        // --orders3: say which orders the three-transmitter products had.
        std::string three;
        for (int p = 3; p <= 9; ++p)
            if (orders.has3(p)) three += (three.empty() ? "" : ", ") + std::to_string(p);
        out += "three-transmitter products at the orders: " + (three.empty() ? std::string("none") : three) + "\n";
    }
    if (s.hits == 0) return out;
    const auto ranked = ranked_receivers(site, s);
    out += "receivers by hits:\n";
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k < ranked.size() && k < receivers_shown; ++k) {
        const auto& r = site.rx[ranked[k]];
        rows.push_back({r.name, fixed(r.freq, decimals), std::to_string(s.by_rx[ranked[k]])});
    }
    out += table(rows, "  ");
    if (ranked.size() > receivers_shown)
        out += "  and " + std::to_string(ranked.size() - receivers_shown) + " more receivers with hits\n";
    if (!s.fix.empty()) {
        out += "fix list (each transmitter taken away with those above it):\n";
        rows.clear();
        for (const FixLine& f : s.fix) {
            const auto& t = site.tx[f.tx];
            rows.push_back({t.name, fixed(t.freq, decimals), std::to_string(f.removed) + " fewer",
                            std::to_string(f.remaining) + " left" + (f.exact ? "" : " (estimate)")});
        }
        out += table(rows, "  ");
    }
    return out;
}

std::string summary_json(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals) {
    std::string out = "{\"hits\":" + std::to_string(s.hits) + ",\"by_order\":" + by_order_json(s.by_order, orders);
    out += ",\"receivers\":[";
    const char* sep = "";
    for (auto r : ranked_receivers(site, s)) {
        out += sep + std::string("{\"rx\":") + rf::json_string(site.rx[r].name) +
               ",\"rx_freq\":" + fixed(site.rx[r].freq, decimals) + ",\"hits\":" + std::to_string(s.by_rx[r]) +
               ",\"by_order\":" + by_order_json(s.rx_by_order[r], orders) + "}";
        sep = ",";
    }
    out += "],\"fix\":[";
    sep = "";
    for (const FixLine& f : s.fix) {
        out += sep + std::string("{\"tx\":") + rf::json_string(site.tx[f.tx].name) +
               ",\"tx_freq\":" + fixed(site.tx[f.tx].freq, decimals) + ",\"removed\":" + std::to_string(f.removed) +
               ",\"remaining\":" + std::to_string(f.remaining) + ",\"exact\":" + (f.exact ? "true" : "false") + "}";
        sep = ",";
    }
    return out + "]}";
}

}  // namespace scan
