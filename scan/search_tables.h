// The site as the search sees it (Tables): its transmitters by rank and by
// frequency, its receivers keyed by the low ends of their windows, the
// windows split into a receiver's part and a lead's part, a narrower net
// and the mask of leads.  Within scan/ only: the search's files share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "scan/search.h"

namespace scan::search {

struct Cut;

// The site as the search sees it: transmitters by rank (bandwidth, then
// input order) and by frequency, receivers in input order and by the low
// ends of their windows.
struct Tables {
    std::vector<double> f, bw;
    std::vector<std::uint16_t> index;    // rank -> Site::tx index
    std::vector<double> site_f;          // by Site::tx index
    std::vector<std::uint16_t> by_freq;  // ranks in order of frequency
    std::vector<double> rf, rbw;
    // The receivers in order of their keys s·R - rx_part(r), for s = +1
    // (by_key[0]) and s = -1 (by_key[1]): key[k] is the k-th receiver's,
    // rx[k] the receiver.  Set by key_receivers.
    struct Keyed {
        std::vector<double> key;
        std::vector<std::uint32_t> rx;
    } by_key[2];
    double f_max = 0, bw_max = 0, rf_max = 0, rbw_max = 0;
    bool by_coefficient = false;  // which form the products are written in
    // A narrower net (see narrow_to): only the hits whose |offset| lies in
    // (above, most].  Each receiver then reaches reach[r] on either side,
    // the window and the net's edge in one, and the leads add nothing.
    double most = std::numeric_limits<double>::infinity(), above = -1;
    std::vector<double> reach;  // empty for the window alone
    // Narrow::leads in the search's numbering, lead_bits[l * rf.size() + r]
    // for rank l and receiver r (a lead's receivers together, as the
    // search meets them); empty for every lead everywhere.
    std::vector<std::uint8_t> lead_bits;
    bool may_lead(std::uint32_t r, std::uint32_t l, int c) const {
        return lead_bits.empty() || (lead_bits[l * rf.size() + r] >> (c - 1) & 1u);
    }
};

// The tables of the site's stations, in the search's numbering.
Tables make_tables(const Site& site);

// Narrows the net to |offset| <= most: each receiver's reach the smaller
// of its widest window (the widest transmitter at the highest order) and
// the net's edge, so that the sweeps go no further than either.  Before
// the receivers are keyed.
void narrow_to(Tables& t, Orders orders, double most, double above);

// Tables::by_key, from the receivers' parts of their windows.
void key_receivers(Tables& t);

// The mask of a narrower search in the tables' numbering.
void mask_leads(Tables& t, const Site& site, const Narrow& narrow, const Cut& cut);

// The half window of receiver r and lead l for a product of `order`,
// window_slack split into a receiver's part and a lead's part:
//   limit + 1e-9·(R + limit) = [rbw/2·(1 + 1e-9) + 1e-9·R] + [order·bw/2·(1 + 1e-9)]
inline double own_rx_part(const Tables& t, std::uint32_t r) { return t.rbw[r] / 2 * (1 + 1e-9) + 1e-9 * t.rf[r]; }
inline double rx_part(const Tables& t, std::uint32_t r) { return t.reach.empty() ? own_rx_part(t, r) : t.reach[r]; }
inline double lead_bw(const Tables& t, std::uint32_t l) { return t.by_coefficient ? t.bw_max : t.bw[l]; }
inline double lead_part(const Tables& t, std::uint32_t l, int order) {
    return t.reach.empty() ? order * lead_bw(t, l) / 2 * (1 + 1e-9) : 0.0;
}

// The top of the window whose low end a y entry holds.
inline double window_top(const Tables& t, double low, std::uint32_t r, std::uint32_t l, int order, double eps) {
    return low + 2 * (rx_part(t, r) + lead_part(t, l, order) + eps);
}

}  // namespace scan::search
