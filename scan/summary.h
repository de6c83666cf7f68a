// A site's hits summed up: the figures of the exact count (Summary), and
// the summaries that the report and --summary write of them, text for
// people and JSON for machines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rf/products.h"
#include "rf/site.h"
#include "scan/fix_list.h"
#include "scan/summary_parts.h"

namespace scan {

struct Summary {
    std::uint64_t hits = 0;
    std::array<std::uint64_t, 10> by_order{};               // index: the order
    std::vector<std::array<std::uint64_t, 10>> rx_by_order;  // by Site::rx index
    std::vector<std::uint64_t> by_rx;                        // hits on each receiver
    std::vector<std::uint64_t> by_tx;                        // hits each transmitter takes part in
    std::vector<FixLine> fix;
};

// The summary as text, for people: hits by order, the receivers ranked by
// hits (the first `receivers_shown`, saying how many more there are), the
// fix list.  Every line ends in a newline.
std::string summary_text(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals,
                         std::size_t receivers_shown = 10);

// The summary as one JSON object: {"hits": total, "by_order": {"2": n, ...},
// "receivers": [...], "fix": [...]}, all receivers with hits, in ASCII.
std::string summary_json(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals);

// The listing's own summary, when no exact count is given: the hits listed
// by order, and the transmitters by the hits they take part in.  It
// starts with a blank line.
std::string listing_summary_text(const rf::Site& site, const OrderCounts& per_order,
                                 const std::vector<std::uint64_t>& per_tx, std::uint64_t total, rf::Orders orders);

// What a listing left out, said after its summary (a line each, none when
// it left nothing out): an engineer must never take a cut list for the
// whole.  decimals: the least the --max-offset figure is written with.
struct Listing;
std::string listing_notes(const Listing& listing, int decimals);

}  // namespace scan
