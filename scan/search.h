// Finding every intermodulation product of a site's transmitters that falls
// into one of its receivers' windows, each product once.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "rf/big_alloc.h"
#include "rf/pool.h"
#include "rf/products.h"
#include "rf/site.h"

namespace scan {

// What the scan takes from the library that it shares with the planner.
using rf::BigVector;
using rf::decimals_of;
using rf::InputError;
using rf::max_stations;
using rf::read_site;
using rf::Text;
using rf::whole_number;
using rf::in_window;
using rf::is_dc;
using rf::Orders;
using rf::Pool;
using rf::Site;
using rf::Station;
using rf::window_slack;

// One product in one receiver's window: |k0·f(tx0) + k1·f(tx1) [+ k2·f(tx2)]|.
struct Hit {
    double offset;         // |product| - receiver frequency
    std::uint32_t rx;      // index into Site::rx
    std::uint32_t tx[3];   // indices into Site::tx; tx[2] is 0 when terms is 2
    std::int8_t k[3];      // the coefficients, none 0 but k[2] when terms is 2
    std::uint8_t order;    // sum of |k|
    std::uint8_t terms;    // 2 or 3 transmitters
};

// The signed sum of a hit's terms, added in the order in which it keeps
// them: the search tests, and the report prints, this very value.
inline double product_of(const Site& site, const Hit& h) {
    return rf::product_sum(h.terms, h.k, [&](int i) { return site.tx[h.tx[i]].freq; });
}

// Where each receiver comes in the report: by frequency, then name, then
// place in the input.  In frequency order, consecutive batches of a
// streamed search cover consecutive stretches of the band.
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
    // Which receivers' hits are in report order already, by place in
    // rx_start (put_groups_in_order); empty for none.
    std::vector<std::uint8_t> rx_in_order;
    bool group_in_order(std::size_t r) const { return r < rx_in_order.size() && rx_in_order[r]; }
    // The batch's number, rising in the order in which batches are made
    // (a copy or a move keeps it): work done on a batch ahead of time is
    // known by it, as the block cache hands a batch the addresses of one
    // before it.
    std::uint64_t serial = next_serial();
    static std::uint64_t next_serial() {
        static std::atomic<std::uint64_t> made{0};
        return ++made;
    }
    const Hit& hit(std::size_t k) const {
        const std::uint32_t e = index[k];
        return blocks[e >> block_bits][e & ((1u << block_bits) - 1)];
    }
    std::size_t size() const { return index.size(); }
};
Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from = 1u << 14,
                     Form form = Form::best);

// Which receiver, lead and lead's coefficient may make a product worth
// listing, when the listing keeps only the products strong enough (see
// rf/levels.h's bounds): the search makes no entries for the others, and
// so never meets their products.  bits[rx * tx_count + tx] holds bit c - 1
// for a lead of coefficient c (1 to 8), indices into Site::rx and Site::tx.
struct LeadMask {
    std::size_t tx_count = 0;
    std::vector<std::uint8_t> bits;
    bool may(std::size_t rx, std::size_t tx, int c) const { return bits[rx * tx_count + tx] >> (c - 1) & 1u; }
};

// A narrower search: only the hits whose |offset| lies in (above, most],
// each receiver's reach cut to `most`, so that the sweeps go no further.
// At most `limit` hits are held (one more ends the search with
// TooManyHits), or with `keep`, only each receiver's first `keep` hits in
// report order, however many there are.
// With `leads`, only the products that it lets through; rx_of gives the
// mask's receiver of each of the site's (none: the same).
struct SumCache;  // the sorted sums of the transmitters (see search_sums.h)
struct Narrow {
    double most = std::numeric_limits<double>::infinity();
    double above = -1;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    std::size_t keep = 0;
    const LeadMask* leads = nullptr;
    std::span<const std::uint32_t> rx_of{};
    SumCache* sums = nullptr;  // kept from one search of the site's transmitters to the next
};
struct TooManyHits : std::exception {
    const char* what() const noexcept override { return "more hits than the search may hold"; }
};
Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form,
                     const Narrow& narrow);

// What a streamed search lists, and in how much memory.
struct Scope {
    Orders orders;
    double max_offset = std::numeric_limits<double>::infinity();  // only hits with |offset| <= this
    std::size_t top = 0;  // at most this many hits for each receiver, the most serious; 0 for all
    // Hits held at once: each batch of receivers (or slice of one
    // receiver's hits) is searched, handed on and freed within it.  0 for
    // as many as the search's own tables hold entries, and 12 million at
    // least: the hits then take at most about twice the tables' memory,
    // and a site whose hits fit is searched in one batch, its tables
    // sorted once.
    std::size_t budget = 0;
    std::size_t split_from = 1u << 14;
    Form form = Form::best;
    const LeadMask* leads = nullptr;  // only the products it lets through (Narrow)
    // Each receiver's rank, the order in which batches take them; empty:
    // receiver_ranks.  A search of receivers with their response windows
    // ranks each receiver's windows after it, so that one batch (or the
    // next) holds them together.
    std::span<const std::uint32_t> rank{};
};

// Every hit of the scope, in report order, handed to `take` in batches as
// they are found: each batch the hits of whole receivers (the next ones
// by rank), or of one receiver, one order and a range of |offset|, grouped
// by receiver (Hit::rx indexes site.rx) and not yet in order within a
// receiver.  Holds at most scope.budget hits at a time, whatever the site:
// a batch that would hold more is searched again in smaller parts.
void stream_hits(const Site& site, const Scope& scope, Pool& pool, const std::function<void(Grouped&)>& take);
// The same, for a site whose hits take several batches: the search runs
// ahead on a thread of its own with `search_pool` and puts each batch's
// receivers in order (rx_in_order) until `take` waits for it, while `take`
// handles the batch before on the calling thread, two batches held at a time, each within three quarters of the
// budget.  The whole site first, on `pool`, when its hits fit a quarter of
// the budget: such a site is searched in one piece and starts no thread.
// An exception from either side ends both and comes out here.  `after`,
// if given, runs once the search is done, on the searching thread with
// search_pool while the last batch is taken, or with `pool` when there was
// no searching thread.
// `make_ready`, if given, is what the searching side does to each batch
// with search_pool instead of putting it in order.
void stream_hits_ahead(const Site& site, const Scope& scope, Pool& pool, Pool& search_pool,
                       const std::function<void(Grouped&)>& take,
                       const std::function<void(Pool&)>& after = {},
                       const std::function<void(Grouped&, Pool&)>& make_ready = {});

// Puts the hits of each receiver of more than `from` hits in report order,
// in the places they hold (the index unchanged), a receiver a task on the
// pool, and marks them so (rx_in_order).  Once `enough` says so, the
// receivers not yet begun are left as they are.
void put_groups_in_order(Grouped& grouped, Pool& pool, std::size_t from = 0,
                         const std::function<bool()>& enough = {});

// order: the places of one receiver's hits in report order.
void report_order(std::span<const Hit> hits, std::vector<std::uint32_t>& order);
// One receiver's hits put in report order.
void put_in_order(std::span<Hit> hits);

}  // namespace scan
