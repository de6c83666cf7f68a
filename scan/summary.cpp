// The summaries of a listing, text for people and JSON for machines: the
// exact count's, and the listing's own when no exact count is given.
#include "scan/summary.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "rf/format.h"
#include "scan/ranking.h"
#include "scan/report.h"
#include "scan/summary_parts.h"

namespace scan {

// Without hits the text ends after the order lines, with neither a receiver table nor a fix list.
// The limit receivers_shown cuts the receivers alone; the fix list is passed on whole.
std::string summary_text(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals,
                         std::size_t receivers_shown) {
    std::string out = hits_by_order_line(s.by_order, s.hits, orders);
    if (orders.split()) {
        // --orders3: say which orders the three-transmitter products had.
        std::string three;
        // Orders 3 and 5 give "3, 5"; if none is set the line says "none" instead of ending in
        // nothing.
        for (int p = 3; p <= 9; ++p)
            if (orders.has3(p)) three += (three.empty() ? "" : ", ") + std::to_string(p);
        out += "three-transmitter products at the orders: " + (three.empty() ? std::string("none") : three) + "\n";
    }
    if (s.hits == 0) return out;
    // Holds Site::rx indices, which serve for both site.rx and s.by_rx.
    const auto ranked = ranked_receivers(site, s);
    out += "receivers by hits:\n";
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k < ranked.size() && k < receivers_shown; ++k) {
        const auto& r = site.rx[ranked[k]];
        rows.push_back({rf::escaped(r.name), fixed_text(r.freq, decimals), std::to_string(s.by_rx[ranked[k]])});
    }
    out += aligned(rows);
    if (ranked.size() > receivers_shown)
        out += "  and " + std::to_string(ranked.size() - receivers_shown) + " more receivers with hits\n";
    return out + fix_list_text(site, s.fix, decimals, "fix list (each transmitter taken away with those above it):");
}

// Lists each ranked receiver, with no cut as in the text, and gives each its own split by order,
// so s.rx_by_order must have an entry for it.
std::string summary_json(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals) {
    std::string out = "{\"hits\":" + std::to_string(s.hits) + ",\"by_order\":" + by_order_json(s.by_order, orders);
    out += ",\"receivers\":[";
    // Empty before the first receiver and a comma from then on, so no comma trails in the array.
    const char* sep = "";
    for (auto r : ranked_receivers(site, s)) {
        out += sep + std::string("{\"rx\":") + rf::json_string(site.rx[r].name) +
               ",\"rx_freq\":" + fixed_text(site.rx[r].freq, decimals) + ",\"hits\":" + std::to_string(s.by_rx[r]) +
               ",\"by_order\":" + by_order_json(s.rx_by_order[r], orders) + "}";
        sep = ",";
    }
    return out + "],\"fix\":" + fix_list_json(site, s.fix, decimals) + "}";
}

// per_tx is indexed as site.tx and must be as long. Its figures can add up to more than total,
// since a hit counts for each transmitter that takes part in it.
std::string listing_summary_text(const rf::Site& site, const OrderCounts& per_order,
                                 const std::vector<std::uint64_t>& per_tx, std::uint64_t total, rf::Orders orders) {
    std::string out = "\n" + hits_by_order_line(per_order, total, orders) +
                      "transmitters by the hits they take part in:\n";
    std::vector<std::size_t> ranked;
    for (std::size_t t = 0; t < site.tx.size(); ++t)
        if (per_tx[t] > 0) ranked.push_back(t);
    // Stable, so equal counts keep the order of the site: counts of 5, 0, 7 and 5 list
    // transmitters 2, 0 and 3, the one with none having been dropped above.
    std::stable_sort(ranked.begin(), ranked.end(), [&](auto a, auto b) { return per_tx[a] > per_tx[b]; });
    std::vector<std::vector<std::string>> rows;
    for (auto t : ranked) rows.push_back({rf::escaped(site.tx[t].name), std::to_string(per_tx[t])});
    return out + aligned(rows);
}

// Infinity for max_offset and 0 for top mean no limit. The two are tested apart, so a listing cut
// both ways gets both lines.
std::string listing_notes(const Listing& listing, int decimals) {
    std::string out;
    if (listing.max_offset < std::numeric_limits<double>::infinity()) {
        // Takes the larger number of decimals, so that a limit finer than the listing's
        // frequencies is not rounded to a different figure.
        const int shown = std::max(decimals, rf::decimals_of_value(listing.max_offset));
        out += "only the hits within " + fixed_text(listing.max_offset, shown) +
               " of their receiver's frequency are listed (--max-offset)\n";
    }
    if (listing.top > 0)
        out += "at most the " + std::to_string(listing.top) +
               " most serious hits of each receiver are listed (--top): lowest order, then smallest |offset|\n";
    return out;
}

}  // namespace scan
