// What the search's tests share: the search of a site on a pool of its
// own, random sites whose receivers sit on products of their transmitters
// (on the edges of the windows too), the hits as a set of keys or compared
// to the bit, and the streamed batches gathered into one list.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scan/search.h"
#include "scan_reference.h"

namespace search_sites {

using scan::Hit;
using scan::Site;
using scan_ref::random_orders;

inline scan::HitList search(const Site& site, scan::Orders orders = {}, unsigned threads = 1,
                            std::size_t split_from = 1u << 16, scan::Form form = scan::Form::best) {
    scan::Pool pool(threads);
    return scan::find_hits(site, orders, pool, split_from, form);
}

inline constexpr scan::Form forms[] = {scan::Form::by_rank, scan::Form::by_coefficient};

// Frequencies on a 0.0001 grid from a few bands, some repeated; receivers
// at random, or put exactly at the edge of a product's window, just inside
// or just past it.
inline Site random_site(std::mt19937& rng, int max_tx, int max_rx, scan::Orders orders) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Site s;
    const int n = pick(0, max_tx), nr = pick(0, max_rx);
    std::vector<long> f, bw;  // in units of 0.0001
    const long bands[][2] = {{880000, 1080000}, {1500000, 1740000}, {4500000, 4700000}};
    for (int i = 0; i < n; ++i) {
        const auto& band = bands[pick(0, 2)];
        f.push_back(i > 0 && pick(0, 5) == 0 ? f[pick(0, i - 1)] : std::uniform_int_distribution<long>(band[0], band[1])(rng));
        bw.push_back(std::vector<long>{0, 0, 50, 125, 250, 2000}[pick(0, 5)]);
        s.tx.push_back({"T" + std::to_string(i), f.back() / 1e4, bw.back() / 1e4, 0});
    }
    std::vector<int> wanted;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) wanted.push_back(p);
    for (int r = 0; r < nr; ++r) {
        long rbw = std::vector<long>{0, 100, 250, 6000}[pick(0, 3)];
        long at = std::uniform_int_distribution<long>(0, 5000000)(rng);
        const int order = wanted[pick(0, static_cast<int>(wanted.size()) - 1)];
        if (n >= 2 && pick(0, 3) != 0) {
            // A product of two or three of the transmitters, its coefficients
            // summing in size to `order`.
            at = scan_ref::on_a_product(rng, f, bw, order, rbw);
        }
        s.rx.push_back({"R" + std::to_string(r), at / 1e4, rbw / 1e4, 0});
    }
    return s;
}

inline std::set<scan_ref::Key> keys(const scan::HitList& hits) {
    std::set<scan_ref::Key> out;
    for (const Hit& h : hits) out.insert(scan_ref::key_of(h));
    return out;
}

inline bool same_hits(const scan::HitList& a, const scan::HitList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Hit& x, const Hit& y) {
        return std::memcmp(&x.offset, &y.offset, sizeof x.offset) == 0 && x.rx == y.rx &&
               std::equal(x.tx, x.tx + 3, y.tx) && std::equal(x.k, x.k + 3, y.k) && x.order == y.order &&
               x.terms == y.terms;
    });
}


// The hits that stream_hits hands on, each receiver's put in order, one
// list; `most` is the largest batch seen whose hits' |offset| differ by
// more than the rounding of one offset.
// With `ahead`, the search runs ahead on a thread and a pool of its own.
inline scan::HitList streamed(const Site& site, const scan::Scope& scope, unsigned threads,
                              std::size_t* most = nullptr, bool ahead = false) {
    scan::Pool pool(threads), search_pool(threads);
    scan::HitList out;
    auto take = [&](scan::Grouped& g) {
        double least = std::numeric_limits<double>::infinity(), largest = 0;
        for (std::size_t r = 0; r + 1 < g.rx_start.size(); ++r) {
            std::vector<Hit> group;
            for (std::size_t k = g.rx_start[r]; k < g.rx_start[r + 1]; ++k) group.push_back(g.hit(k));
            scan::put_in_order(group);
            for (const Hit& h : group) {
                least = std::min(least, std::abs(h.offset));
                largest = std::max(largest, std::abs(h.offset));
            }
            out.insert(out.end(), group.begin(), group.end());
        }
        if (most && largest - least > 1e-9) *most = std::max(*most, g.size());
    };
    if (ahead)
        scan::stream_hits_ahead(site, scope, pool, search_pool, take);
    else
        scan::stream_hits(site, scope, pool, take);
    return out;
}

}  // namespace search_sites
