// The exact count's view of a site (Counter) and the sorted lists it
// searches: the tools that the count from sorted sums (count.cpp), the hits
// two transmitters share (count_shared.cpp) and the self hits
// (self_hits.cpp) are made of.  Inside the counter only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "rf/big_alloc.h"
#include "rf/interrupt.h"
#include "rf/pool.h"
#include "rf/products.h"
#include "rf/site.h"

namespace scan::counting {

using rf::BigVector;
using rf::Orders;
using rf::Pool;
using rf::Site;

constexpr int top_order = 9;

// A receiver's hits for one order and transmitter bandwidth: |P| in [lo, hi].
struct Window {
    double lo = 1, hi = 0;  // empty unless lo <= hi
};
Window window_of(double rf, double rbw, double bw, int order);

// Values sorted, and what made each.
struct Sorted {
    BigVector<double> v;
    BigVector<std::uint32_t> id;
    std::size_t size() const { return v.size(); }
};

struct Entry {
    double v;
    std::uint32_t id;
};

// Sorts the entries on the pool: pieces sorted at once, then merged in rounds.
Sorted sort_entries(BigVector<Entry>& e, Pool& pool);

// The distinct values of a sorted list, and where each begins in it: on a
// channel raster the sums of pairs take a few thousand values, and their
// searches stay in the cache.
struct Distinct {
    std::vector<double> v;
    std::vector<std::size_t> start;  // one more than v: the end
    explicit Distinct(const Sorted& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (i == 0 || s.v[i] != s.v[i - 1]) v.push_back(s.v[i]), start.push_back(i);
        start.push_back(s.size());
    }
};

// [first, last) of the values in [lo, hi].
inline std::pair<std::size_t, std::size_t> between(const double* v, std::size_t n, double lo, double hi) {
    const std::size_t a = std::lower_bound(v, v + n, lo) - v;
    const std::size_t b = std::upper_bound(v + a, v + n, hi) - v;
    return {a, b};
}

// The site as the counter sees it.
struct Counter {
    const Site& site;
    Orders orders;
    Pool& pool;
    std::vector<double> f, bw, rf, rbw;
    std::vector<std::uint32_t> rx_by_freq;
    std::vector<double> class_bw;   // the distinct bandwidths, rising
    std::vector<int> class_of;      // by transmitter
    double f_max = 0, rf_max = 0, rbw_max = 0, bw_max = 0;

    explicit Counter(const Site& s, Orders o, Pool& p) : site(s), orders(o), pool(p) {
        for (const auto& t : s.tx) f.push_back(t.freq), bw.push_back(t.bandwidth);
        for (const auto& r : s.rx) rf.push_back(r.freq), rbw.push_back(r.bandwidth);
        for (double x : f) f_max = std::max(f_max, std::abs(x));
        for (double x : rf) rf_max = std::max(rf_max, std::abs(x));
        for (double x : rbw) rbw_max = std::max(rbw_max, std::abs(x));
        for (double x : bw) bw_max = std::max(bw_max, std::abs(x));
        rx_by_freq.resize(rf.size());
        for (std::uint32_t r = 0; r < rf.size(); ++r) rx_by_freq[r] = r;
        std::stable_sort(rx_by_freq.begin(), rx_by_freq.end(), [&](auto a, auto b) { return rf[a] < rf[b]; });
        class_bw = bw;
        std::sort(class_bw.begin(), class_bw.end());
        class_bw.erase(std::unique(class_bw.begin(), class_bw.end()), class_bw.end());
        for (double b : bw) class_of.push_back(int(std::lower_bound(class_bw.begin(), class_bw.end(), b) - class_bw.begin()));
    }

    // How near an interval's end a value is tested one by one.
    double delta(int order) const { return 1e-12 * (order * f_max + 2 * (rf_max + rbw_max + order * bw_max)); }

    // Whether the product of the terms hits receiver r, as the search tests
    // it: the terms in input order, the first coefficient positive.
    bool hits(int n, const std::uint32_t* tx, const int* k, std::uint32_t r, double w, int order) const {
        std::uint32_t term[3] = {};
        for (int i = 0; i < n; ++i) term[i] = tx[i] << 8 | static_cast<std::uint32_t>(k[i] + 128);
        // Two or three in order by compare and swap (std::sort's loops
        // reach past a short array, to the compiler's eyes).
        auto in_order = [&](int a, int b) {
            if (term[b] < term[a]) std::swap(term[a], term[b]);
        };
        in_order(0, 1);
        if (n == 3) in_order(1, 2), in_order(0, 1);
        const int sign = int(term[0] & 0xff) - 128 < 0 ? -1 : 1;
        int co[3];
        for (int i = 0; i < n; ++i) co[i] = sign * (int(term[i] & 0xff) - 128);
        const double p = rf::product_sum(n, co, [&](int i) { return f[term[i] >> 8]; });
        return rf::in_window(p, rf[r], rf::window_slack(rf[r], rbw[r], w, order)) &&
               !rf::is_dc(p, rf[r], rbw[r], w, order);
    }
};

// The windows of every receiver for each order, for the bandwidth bw: [order][r].
std::vector<std::vector<Window>> windows_for(const Counter& c, double bw);

// k·f(j) for the transmitters in `set`, sorted; id = j.
Sorted scaled(const Counter& c, const std::vector<std::uint32_t>& set, int k);

// The number of j in `set` but not `except` whose value sign·K[j] lies in
// [lo, hi]; near the ends, or everywhere when `every`, those for which
// hit(j) holds.
template <class Hit>
std::int64_t count_single(const Sorted& K, int sign, std::uint32_t except, double except_v, double lo, double hi,
                          double d, bool every, const Hit& hit) {
    if (sign < 0) {
        const double t = lo;
        lo = -hi, hi = -t;
    }
    const double* v = K.v.data();
    const std::size_t n = K.size();
    std::int64_t count = 0;
    const double ls = lo + d, hs = hi - d;
    auto edge = [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i)
            if (K.id[i] != except && hit(K.id[i])) ++count;
    };
    if (n == 0 || hi + d < v[0] || lo - d > v[n - 1]) return 0;
    const auto [a, e] = between(v, n, lo - d, hi + d);
    if (ls <= hs && !every) {
        std::size_t b = a;
        while (b < e && v[b] < ls) ++b;
        std::size_t c = e;
        while (c > b && v[c - 1] > hs) --c;
        count += std::int64_t(c - b);
        if (except_v >= ls && except_v <= hs) --count;
        edge(a, b);
        edge(c, e);
    } else {
        edge(a, e);
    }
    return count;
}

// The two signed intervals of a window for the lead's share s: P in
// [lo, hi] or [-hi, -lo], less s.  A window reaching down to within 4d of
// frequency 0 (only DC is left out there) is one interval, [-hi, hi], its
// values all tested one by one: the two sides' ends would meet.
template <class F>
inline void for_both_sides(const Window& w, double s, double d, const F& f) {
    if (!(w.lo <= w.hi)) return;
    if (w.lo < 4 * d) return f(-w.hi - s, w.hi - s, true);
    f(w.lo - s, w.hi - s, false);
    f(-w.hi - s, -w.lo - s, false);
}

// The chunks of a set that the workers take.
template <class F>
void over_set(Pool& pool, const std::vector<std::uint32_t>& set, const F& f) {
    const std::size_t n = set.size();
    const std::size_t tasks = std::min<std::size_t>(n, n < 64 ? 1 : 8 * std::size_t{pool.size()});
    pool.run(tasks, [&](std::size_t k) {
        rf::stop_if_interrupted();  // a count takes seconds on a large site
        for (std::size_t q = n * k / tasks; q < n * (k + 1) / tasks; ++q) f(set[q]);
    });
}

}  // namespace scan::counting
