// Finding every intermodulation product of a site's transmitters that falls
// into one of its receivers' windows, each product once.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/big_alloc.h"
#include "scan/pool.h"
#include "scan/site.h"

namespace scan {

// The wanted orders, 2 to 9, as bits: bit p stands for order p.
struct Orders {
    unsigned mask = 1u << 2 | 1u << 3 | 1u << 5;  // the calculator's orders
    bool has(int p) const { return p >= 2 && p <= 9 && (mask >> p & 1u) != 0; }
};

// One product in one receiver's window: |k0·f(tx0) + k1·f(tx1) [+ k2·f(tx2)]|.
struct Hit {
    double offset;         // |product| - receiver frequency
    std::uint16_t rx;      // index into Site::rx
    std::uint16_t tx[3];   // indices into Site::tx; tx[2] is 0 when terms is 2
    std::int8_t k[3];      // the coefficients, none 0 but k[2] when terms is 2
    std::uint8_t order;    // sum of |k|
    std::uint8_t terms;    // 2 or 3 transmitters
};

// The signed sum of a hit's terms, added in the order in which it keeps
// them: the search tests, and the report prints, this very value.
inline double product_of(const Site& site, const Hit& h) {
    double p = double(h.k[0]) * site.tx[h.tx[0]].freq + double(h.k[1]) * site.tx[h.tx[1]].freq;
    if (h.terms == 3) p = p + double(h.k[2]) * site.tx[h.tx[2]].freq;
    return p;
}

// The receiver window: a product P hits when ||P| - R| is at most half of
// the receiver bandwidth plus order times the widest bandwidth among the
// transmitters taking part.  The limit itself is a hit, and 1e-9 of the
// magnitude is allowed for the rounding of decimal input.
inline double window_slack(double rx_freq, double rx_bw, double tx_bw, int order) {
    double limit = (rx_bw + order * tx_bw) / 2;
    return limit + 1e-9 * (rx_freq + limit);
}
inline bool in_window(double product, double rx_freq, double slack) {
    return std::abs(std::abs(product) - rx_freq) <= slack;
}

// Where each receiver comes in the report: by name, then frequency, then
// place in the input.
std::vector<std::uint32_t> receiver_ranks(const Site& site);

// Orders the hits of one receiver: by order, |offset|, offset, then
// two-tone before three-tone and by transmitters and coefficients.
bool report_before(const Hit& a, const Hit& b);

using HitList = BigVector<Hit>;

// How the search writes each product (see search.cpp): led by its
// widest transmitter, or by the coefficient that sets it apart, or in
// whichever of the two the site's bandwidths make cheaper.  The result is
// the same; the tests try each.
enum class Form { best, by_rank, by_coefficient };

// Every product of the wanted orders that hits a receiver, in report order:
// receivers by their rank, each receiver's hits by report_before.  Lists
// of split_from elements or more are made and searched in parallel pieces
// (from about 100 stations on, where the threads' start already pays); the
// tests lower it to reach those paths on small sites.
HitList find_hits(const Site& site, Orders orders, Pool& pool, std::size_t split_from = 1u << 14,
                  Form form = Form::best);

// The same hits grouped by receiver rank only, left in the blocks in
// which the search found them: the hits of the receiver of rank r are
// hit(k) for k in [rx_start[r], rx_start[r + 1]), in no particular order.
// An index of four bytes a hit, not a copy of the hits: new memory costs
// more than reading the hits from where they are.  The report orders each
// group as it writes it, on its threads.
struct Grouped {
    static constexpr unsigned block_bits = 18;  // a block holds 2^18 hits at most
    std::vector<HitList> blocks;
    BigVector<std::uint32_t> index;  // block << block_bits | place in the block
    std::vector<std::size_t> rx_start;
    const Hit& hit(std::size_t k) const {
        const std::uint32_t e = index[k];
        return blocks[e >> block_bits][e & ((1u << block_bits) - 1)];
    }
    std::size_t size() const { return index.size(); }
};
Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from = 1u << 14,
                     Form form = Form::best);

// order: the places of one receiver's hits in report order.
void report_order(std::span<const Hit> hits, std::vector<std::uint32_t>& order);
// One receiver's hits put in report order.
void put_in_order(std::span<Hit> hits);

}  // namespace scan
