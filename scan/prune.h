// What a --min-margin leaves of a site before the search: the receivers,
// orders and transmitters whose bounds can reach the margin, the site's
// isolations renumbered for them, and the mask of the leads that may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/pool.h"
#include "scan/search.h"

namespace scan {

// The receivers and orders whose bound reaches the margin somewhere, the
// transmitters that may take part in such a product (and the widest one,
// which sets every window).  A product whose level may be unknown is
// always kept.
struct Pruned {
    Site site;
    rf::Isolations isolations;  // the site's, for the stations kept
    Orders orders;
    bool changed = false;
    // Within the search, for the stations kept: the leads whose bound
    // reaches the margin at each receiver.  Empty when every lead may.
    LeadMask leads;
    // The places in the site of the stations kept, each rising.
    std::vector<std::uint32_t> tx_kept, rx_kept;
};

// The most (receiver, transmitter) pairs given a mask of leads: a byte
// each.  A larger site is searched without one, as before.
constexpr std::size_t lead_mask_most = std::size_t{1} << 26;

// `levels` are the whole site's, made with `iso`.
Pruned prune(const Site& site, const rf::Isolations& iso, rf::Levels& levels, double min_margin, Orders orders,
             Pool& pool);

}  // namespace scan
