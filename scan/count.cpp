// The exact count of a site's hits, from sorted sums instead of a list.
//
// Each hit is counted once for each transmitter taking part, with that
// transmitter as "the lead" t and its coefficient c made positive (a product
// and its negative are one product):
//
//     two tones:    c·f(t) + b·f(j)             j ≠ t
//     three tones:  c·f(t) + α·f(i) + β·f(j)    i, j, t distinct
//
// Given the receiver and c·f(t), the others must fall into an interval:
// the number of j is found by binary search in the sorted b·f(j), the
// number of {i, j} in the sorted sums α·f(i) + β·f(j) over all ordered
// pairs, i = j and the pairs that include t taken off again (inclusion and
// exclusion: one row, one column and the diagonal, each a sorted list of
// its own).  When α = β each pair comes twice.  The sum over the leads is
// then a transmitter's share of the hits (the terms' count of each hit),
// and the hits are that sum over all transmitters, divided by 2 or 3.
//
// The window of a product is set by its widest transmitter.  With the
// distinct bandwidths b1 < b2 < ...: the products of the transmitters of
// bandwidth at most b(m), in windows for b(m), less those of the ones at
// most b(m-1), in the same windows, are exactly the products whose widest
// transmitter has b(m): the count is done once for each such set.
//
// Rounding: a value within delta (1e-12 of the magnitudes, far below the
// 1e-9 allowance of the window rule) of an interval's end is not counted
// by its place but tested as the search tests it, its product summed in
// the same order.  Everything inside by more than delta is a hit, and
// everything outside by more is not, so the count is that of the search.
#include "scan/count.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "rf/big_alloc.h"
#include "rf/format.h"
#include "rf/interrupt.h"
#include "scan/search.h"

namespace scan {

namespace {

using rf::BigVector;
using rf::Orders;
using rf::Pool;
using rf::Site;

constexpr int top_order = 9;

// A receiver's hits for one order and transmitter bandwidth: |P| in [lo, hi].
struct Window {
    double lo = 1, hi = 0;  // empty unless lo <= hi
};

Window window_of(double rf, double rbw, double bw, int order) {
    const double slack = rf::window_slack(rf, rbw, bw, order);
    const double limit = (rbw + order * bw) / 2;
    Window w;
    w.lo = std::max(rf - slack, 1e-9 * (rf + limit));  // not within the DC allowance
    w.hi = rf + slack;
    if (!(w.lo > 0)) w = Window{};  // nothing but DC can hit it
    return w;
}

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
Sorted sort_entries(BigVector<Entry>& e, Pool& pool) {
    const std::size_t n = e.size();
    auto less = [](const Entry& a, const Entry& b) { return a.v < b.v; };
    std::size_t pieces = n < (1u << 16) ? 1 : std::min<std::size_t>(64, 4 * std::size_t{pool.size()});
    std::vector<std::size_t> bound(pieces + 1);
    for (std::size_t p = 0; p <= pieces; ++p) bound[p] = n * p / pieces;
    pool.run(pieces, [&](std::size_t p) { std::sort(e.begin() + bound[p], e.begin() + bound[p + 1], less); });
    BigVector<Entry> other;
    if (pieces > 1) other.resize(n);
    BigVector<Entry>*from = &e, *to = &other;
    while (bound.size() > 2) {
        std::vector<std::size_t> next;
        const std::size_t runs = bound.size() - 1;
        pool.run((runs + 1) / 2, [&](std::size_t k) {
            const std::size_t a = bound[2 * k], m = bound[std::min(2 * k + 1, runs)], b = bound[std::min(2 * k + 2, runs)];
            std::merge(from->begin() + a, from->begin() + m, from->begin() + m, from->begin() + b, to->begin() + a, less);
        });
        for (std::size_t k = 0; k < runs; k += 2) next.push_back(bound[k]);
        next.push_back(n);
        bound = std::move(next);
        std::swap(from, to);
    }
    Sorted s;
    s.v.resize(n);
    s.id.resize(n);
    for (std::size_t i = 0; i < n; ++i) s.v[i] = (*from)[i].v, s.id[i] = (*from)[i].id;
    return s;
}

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
        std::uint32_t term[3];
        for (int i = 0; i < n; ++i) term[i] = tx[i] << 8 | static_cast<std::uint32_t>(k[i] + 128);
        std::sort(term, term + n);
        const int sign = int(term[0] & 0xff) - 128 < 0 ? -1 : 1;
        int co[3];
        for (int i = 0; i < n; ++i) co[i] = sign * (int(term[i] & 0xff) - 128);
        const double p = rf::product_sum(n, co, [&](int i) { return f[term[i] >> 8]; });
        return rf::in_window(p, rf[r], rf::window_slack(rf[r], rbw[r], w, order)) &&
               !is_dc(p, rf[r], rbw[r], w, order);
    }
};

// What the counting adds up: each transmitter's share, and each receiver's
// leads by order and number of terms (one worker's own table).
struct Tally {
    std::vector<std::int64_t> part;                 // by transmitter
    std::vector<std::vector<std::int64_t>> rx;      // [worker][(r * 10 + order) * 2 + terms - 2]
    Tally(std::size_t tx, std::size_t rx_count, unsigned workers)
        : part(tx, 0), rx(workers, std::vector<std::int64_t>(rx_count * 20, 0)) {}
};

// The windows of every receiver for each order, for the bandwidth bw: [order][r].
std::vector<std::vector<Window>> windows_for(const Counter& c, double bw) {
    std::vector<std::vector<Window>> w(top_order + 1);
    for (int p = 2; p <= top_order; ++p) {
        if (!c.orders.has(p)) continue;
        for (std::size_t r = 0; r < c.rf.size(); ++r) w[p].push_back(window_of(c.rf[r], c.rbw[r], bw, p));
    }
    return w;
}

// k·f(j) for the transmitters in `set`, sorted; id = j.
Sorted scaled(const Counter& c, const std::vector<std::uint32_t>& set, int k) {
    Sorted s;
    std::vector<std::pair<double, std::uint32_t>> e;
    for (auto j : set) e.emplace_back(double(k) * c.f[j], j);
    std::sort(e.begin(), e.end());
    for (auto [v, j] : e) s.v.push_back(v), s.id.push_back(j);
    return s;
}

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

// A three-tone shape for a lead of coefficient c: the others α·f(i) + β·f(j)
// taken from the sorted list of m1·f(i) + s·m2·f(j), negated when `flip`;
// `twice` when α = β, so that each pair comes twice.
struct Shape {
    int order, c;
    bool flip, twice;
};
struct PairList {
    int m1, m2, s;
    std::vector<Shape> shapes;
};

std::vector<PairList> pair_lists(Orders orders) {
    std::vector<PairList> lists;
    auto add = [&](int m1, int m2, int s, Shape sh) {
        auto it = std::find_if(lists.begin(), lists.end(),
                               [&](const PairList& l) { return l.m1 == m1 && l.m2 == m2 && l.s == s; });
        if (it == lists.end()) it = lists.insert(lists.end(), PairList{m1, m2, s, {}});
        it->shapes.push_back(sh);
    };
    for (int p = 3; p <= top_order; ++p) {
        if (!orders.has3(p)) continue;
        for (int c = 1; c <= p - 2; ++c) {
            const int m = p - c;
            for (int m1 = 1; 2 * m1 <= m; ++m1) {
                const int m2 = m - m1;
                add(m1, m2, +1, {p, c, false, m1 == m2});
                add(m1, m2, +1, {p, c, true, m1 == m2});
                add(m1, m2, -1, {p, c, false, false});
                if (m1 != m2) add(m1, m2, -1, {p, c, true, false});
            }
        }
    }
    return lists;
}

// The count for the transmitters in `set` with every window set for the
// bandwidth bw, each figure added `sign` times.
// With `leads`, only those of the set lead: their shares alone, for an
// estimate.
void count_set(const Counter& c, const std::vector<std::uint32_t>& set, double bw, int sign, Tally& tally,
               const std::vector<std::uint32_t>* leads = nullptr) {
    if (set.size() < 2 || c.rf.empty()) return;
    const std::vector<std::uint32_t>& leading = leads ? *leads : set;
    const auto win = windows_for(c, bw);
    std::vector<Sorted> K(top_order + 1);
    for (int k = 1; k <= top_order - 1; ++k) K[k] = scaled(c, set, k);

    // Two tones: c·f(t) + b·f(j).
    over_set(c.pool, leading, [&](std::uint32_t t) {
        auto& rx = c.pool.mine(tally.rx);
        std::int64_t part = 0;
        for (int p = 2; p <= top_order; ++p) {
            if (!c.orders.has2(p)) continue;
            const double d = c.delta(p);
            for (int k = 1; k < p; ++k) {
                const int m = p - k;
                const double lead = double(k) * c.f[t];
                for (int b : {m, -m}) {
                    for (auto r : c.rx_by_freq) {
                        std::int64_t n = 0;
                        for_both_sides(win[p][r], lead, d, [&](double lo, double hi, bool every) {
                            n += count_single(K[m], b > 0 ? 1 : -1, t, double(m) * c.f[t], lo, hi, d, every, [&](std::uint32_t j) {
                                const std::uint32_t tx[2] = {t, j};
                                const int co[2] = {k, b};
                                return c.hits(2, tx, co, r, bw, p);
                            });
                        });
                        part += n;
                        rx[(r * 10 + p) * 2] += sign * n;
                    }
                }
            }
        }
        tally.part[t] += sign * part;
    });

    // Three tones, one sorted list of pair sums at a time.
    if (set.size() < 3) return;
    for (const PairList& L : pair_lists(c.orders)) {
        BigVector<Entry> e(set.size() * set.size());
        const double k1 = L.m1, k2 = double(L.s * L.m2);
        c.pool.run(set.size(), [&](std::size_t a) {
            const std::uint32_t i = set[a];
            for (std::size_t b = 0; b < set.size(); ++b)
                e[a * set.size() + b] = {k1 * c.f[i] + k2 * c.f[set[b]], i << 16 | set[b]};
        });
        const Sorted list = sort_entries(e, c.pool);
        BigVector<Entry>().swap(e);
        const Distinct distinct(list);
        const double v_least = distinct.v.empty() ? 0 : distinct.v.front(), v_most = distinct.v.empty() ? -1 : distinct.v.back();
        std::vector<double> diag;
        for (auto i : set) diag.push_back(k1 * c.f[i] + k2 * c.f[i]);
        std::sort(diag.begin(), diag.end());
        const Sorted& row = K[L.m2];  // the values m2·f(j)
        const Sorted& col = K[L.m1];  // the values m1·f(i)

        over_set(c.pool, leading, [&](std::uint32_t t) {
            auto& rx = c.pool.mine(tally.rx);
            std::int64_t part = 0;
            const double row_base = k1 * c.f[t];  // i = t: row_base + s·m2·f(j)
            const double col_base = k2 * c.f[t];  // j = t: m1·f(i) + col_base
            const double tt = row_base + col_base;
            for (const Shape& sh : L.shapes) {
                const double d = c.delta(sh.order);
                const double lead = double(sh.c) * c.f[t];
                const int alpha = sh.flip ? -L.m1 : L.m1, beta = sh.flip ? -L.s * L.m2 : L.s * L.m2;
                for (auto r : c.rx_by_freq) {
                    std::int64_t n = 0;
                    for_both_sides(win[sh.order][r], lead, d, [&](double lo, double hi, bool every) {
                        if (sh.flip) {
                            const double x = lo;
                            lo = -hi, hi = -x;
                        }
                        const double ls = lo + d, hs = hi - d;
                        const double* v = distinct.v.data();
                        // Nothing of the list there: nothing to take off either.
                        if (hi + d < v_least || lo - d > v_most) return;
                        const auto [ua, ue] = between(v, distinct.v.size(), lo - d, hi + d);
                        if (ua == ue) return;
                        auto edge = [&](std::size_t from, std::size_t to) {
                            for (std::size_t q = from; q < to; ++q) {
                                const std::uint32_t i = list.id[q] >> 16, j = list.id[q] & 0xffffu;
                                if (i == j || i == t || j == t) continue;
                                const std::uint32_t tx[3] = {t, i, j};
                                const int co[3] = {sh.c, alpha, beta};
                                if (c.hits(3, tx, co, r, bw, sh.order)) ++n;
                            }
                        };
                        const std::size_t a = distinct.start[ua], e_ = distinct.start[ue];
                        if (!(ls <= hs) || every) return edge(a, e_);
                        std::size_t ub = ua;
                        while (ub < ue && v[ub] < ls) ++ub;
                        std::size_t uz = ue;
                        while (uz > ub && v[uz - 1] > hs) --uz;
                        const std::size_t b = distinct.start[ub], z = distinct.start[uz];
                        n += std::int64_t(z - b);
                        auto [da, db] = between(diag.data(), diag.size(), ls, hs);
                        n -= std::int64_t(db - da);
                        // Row i = t: row_base + s·K2, rising in K2 when s > 0, falling otherwise.
                        const double* rv = row.v.data();
                        const std::size_t rn = row.size();
                        if (L.s > 0) {
                            const std::size_t r0 = std::partition_point(rv, rv + rn, [&](double x) { return row_base + x < ls; }) - rv;
                            const std::size_t r1 = std::partition_point(rv + r0, rv + rn, [&](double x) { return row_base + x <= hs; }) - rv;
                            n -= std::int64_t(r1 - r0);
                        } else {
                            const std::size_t r0 = std::partition_point(rv, rv + rn, [&](double x) { return row_base - x > hs; }) - rv;
                            const std::size_t r1 = std::partition_point(rv + r0, rv + rn, [&](double x) { return row_base - x >= ls; }) - rv;
                            n -= std::int64_t(r1 - r0);
                        }
                        // Column j = t: K1 + col_base, rising.
                        const double* cv = col.v.data();
                        const std::size_t cn = col.size();
                        const std::size_t c0 = std::partition_point(cv, cv + cn, [&](double x) { return x + col_base < ls; }) - cv;
                        const std::size_t c1 = std::partition_point(cv + c0, cv + cn, [&](double x) { return x + col_base <= hs; }) - cv;
                        n -= std::int64_t(c1 - c0);
                        if (tt >= ls && tt <= hs) n += 2;  // i = j = t: in all, and taken off three times
                        edge(a, b);
                        edge(z, e_);
                    });
                    if (sh.twice) n /= 2;
                    part += n;
                    rx[(r * 10 + sh.order) * 2 + 1] += sign * n;
                }
            }
            tally.part[t] += sign * part;
        });
    }
}

// The transmitters of bandwidth class m or below, and of class m alone.
std::vector<std::uint32_t> up_to_class(const Counter& c, int m, const std::vector<bool>& gone) {
    std::vector<std::uint32_t> set;
    for (std::uint32_t t = 0; t < c.f.size(); ++t)
        if (c.class_of[t] <= m && !gone[t]) set.push_back(t);
    return set;
}

// The ends of the receivers' windows for one order and bandwidth, each
// sorted rising: lo, hi, and the ends of the negative side, -hi and -lo.
// `wide` when every window is so much wider than delta that the merged
// count below holds.
struct Ends {
    std::vector<double> lo, hi, neg_hi, neg_lo;
    double slack = 0;  // the widest half window
    bool wide = true;
};

Ends ends_of(const Counter& c, const std::vector<Window>& win, int order, double bw) {
    Ends e;
    const double d = c.delta(order);
    for (std::size_t r = 0; r < win.size(); ++r) {
        const Window& w = win[r];
        e.slack = std::max(e.slack, rf::window_slack(c.rf[r], c.rbw[r], bw, order));
        if (!(w.lo <= w.hi)) continue;
        if (!(w.hi - w.lo > 8 * d) || w.lo < 4 * d) e.wide = false;
        e.lo.push_back(w.lo), e.hi.push_back(w.hi), e.neg_hi.push_back(-w.hi), e.neg_lo.push_back(-w.lo);
    }
    for (auto* v : {&e.lo, &e.hi, &e.neg_hi, &e.neg_lo}) std::sort(v->begin(), v->end());
    return e;
}

// Over all receivers at once, the values of the sorted K within
// [A(r) + e, B(r) + e] by more than d (`sure`), and whether any lies
// within d of an end (then the receivers are taken one by one).  A and B
// rise, and A(r) <= B(r) by more than 4d for each receiver.
struct Merged {
    std::int64_t sure = 0;
    bool border = false;
};
Merged merged_count(const Sorted& K, const std::vector<double>& A, const std::vector<double>& B, double e, double d) {
    const double* v = K.v.data();
    const std::size_t n = K.size();
    if (n == 0 || A.empty() || v[n - 1] < A.front() + e - d || v[0] > B.back() + e + d) return {};
    // The cursors start where the first receiver's ends are.
    std::size_t band = std::lower_bound(v, v + n, A.front() + e - d) - v, in = band;
    std::int64_t below_band = 0, below_sure = 0, upto_sure = 0, upto_band = 0;
    for (double a : A) {
        const double x = a + e;
        while (band < n && v[band] < x - d) ++band;
        while (in < n && v[in] < x + d) ++in;
        below_band += std::int64_t(band), below_sure += std::int64_t(in);
    }
    in = band = std::upper_bound(v, v + n, B.front() + e - d) - v;
    for (double b : B) {
        const double x = b + e;
        while (in < n && v[in] <= x - d) ++in;
        while (band < n && v[band] <= x + d) ++band;
        upto_sure += std::int64_t(in), upto_band += std::int64_t(band);
    }
    return {upto_sure - below_sure, below_band != below_sure || upto_band != upto_sure};
}

// The receivers whose sure interval of the merged count holds the value x.
std::int64_t holding(const std::vector<double>& A, const std::vector<double>& B, double e, double d, double x) {
    const auto a = std::partition_point(A.begin(), A.end(), [&](double y) { return y + e + d <= x; }) - A.begin();
    const auto b = std::partition_point(B.begin(), B.end(), [&](double y) { return y + e - d < x; }) - B.begin();
    return std::int64_t(a - b);
}

// The hits that transmitters s and t take part in together, for every t in
// `left`: the transmitters still there but s.
std::vector<std::int64_t> shared_with(const Counter& c, std::uint32_t s, const std::vector<std::uint32_t>& left,
                                      const std::vector<std::vector<std::vector<Window>>>& win,
                                      const std::vector<std::vector<Ends>>& ends) {
    const int classes = int(c.class_bw.size());
    // m·f(j) of the transmitters left, by class.
    std::vector<std::vector<Sorted>> K(classes, std::vector<Sorted>(top_order + 1));
    for (int m = 0; m < classes; ++m) {
        std::vector<std::uint32_t> of;
        for (auto j : left)
            if (c.class_of[j] == m) of.push_back(j);
        for (int k = 1; k <= top_order - 2; ++k) K[m][k] = scaled(c, of, k);
    }
    std::vector<double> rx_freq;  // in the order of rx_by_freq
    for (auto r : c.rx_by_freq) rx_freq.push_back(c.rf[r]);
    std::vector<std::int64_t> shared(c.f.size(), 0);
    over_set(c.pool, left, [&](std::uint32_t t) {
        std::int64_t n = 0;
        const int ct = std::max(c.class_of[s], c.class_of[t]);
        for (int p = 2; p <= top_order; ++p) {
            if (!c.orders.has(p)) continue;
            const double d = c.delta(p);
            for (int ks = 1; ks < p; ++ks) {
                // Two tones: ks·f(s) ± (p - ks)·f(t), at the receivers near it.
                for (int kt : {p - ks, ks - p}) {
                    if (!c.orders.has2(p)) break;
                    const std::uint32_t tx[2] = {s, t};
                    const int co[2] = {ks, kt};
                    const double at = std::abs(double(ks) * c.f[s] + double(kt) * c.f[t]);
                    const double reach = ends[ct][p].slack * (1 + 1e-6) + d;
                    const auto [from, to] = between(rx_freq.data(), rx_freq.size(), at - reach, at + reach);
                    for (std::size_t k = from; k < to; ++k)
                        if (c.hits(2, tx, co, c.rx_by_freq[k], c.class_bw[ct], p)) ++n;
                }
                // Three tones: ks·f(s) + kt·f(t) + b·f(j).
                for (int at = 1; c.orders.has3(p) && ks + at <= p - 1; ++at)
                    for (int kt : {at, -at}) {
                        const int mb = p - ks - at;
                        const double q = double(ks) * c.f[s] + double(kt) * c.f[t];
                        for (int m = 0; m < classes; ++m) {
                            const int cw = std::max(ct, m);
                            const double w = c.class_bw[cw];
                            const Ends& E = ends[cw][p];
                            // t is among the others only in its own class.
                            const bool own = c.class_of[t] == m;
                            const std::uint32_t except = own ? t : ~0u;
                            const double except_v = own ? double(mb) * c.f[t] : std::numeric_limits<double>::quiet_NaN();
                            for (int b : {mb, -mb})
                                for (bool plus : {true, false}) {
                                    // In terms of K = mb·f(j): within [A + e, B + e].
                                    const bool direct = plus == (b > 0);
                                    const double e = b > 0 ? -q : q;
                                    if (E.wide) {
                                        const Merged got = merged_count(K[m][mb], direct ? E.lo : E.neg_hi,
                                                                        direct ? E.hi : E.neg_lo, e, d);
                                        if (!got.border) {
                                            n += got.sure;
                                            if (own) n -= holding(direct ? E.lo : E.neg_hi, direct ? E.hi : E.neg_lo, e, d, except_v);
                                            continue;
                                        }
                                    }
                                    for (auto r : c.rx_by_freq) {
                                        const Window& wr = win[cw][p][r];
                                        if (!(wr.lo <= wr.hi)) continue;
                                        const bool every = wr.lo < 4 * d;  // one interval, as for_both_sides
                                        if (every && !plus) continue;
                                        const double lo = every ? -wr.hi - q : plus ? wr.lo - q : -wr.hi - q;
                                        const double hi = plus ? wr.hi - q : -wr.lo - q;
                                        n += count_single(K[m][mb], b > 0 ? 1 : -1, except, except_v, lo, hi, d, every,
                                                          [&](std::uint32_t j) {
                                                              const std::uint32_t tx[3] = {s, t, j};
                                                              const int co[3] = {ks, kt, b};
                                                              return c.hits(3, tx, co, r, w, p);
                                                          });
                                    }
                                }
                        }
                    }
            }
        }
        shared[t] = n;
    });
    return shared;
}

// The figures of a tally: each receiver's leads by order, divided by the
// terms of each hit.
Summary figures_of(const Tally& tally, std::size_t nt, std::size_t nr) {
    Summary s;
    s.rx_by_order.assign(nr, {});
    s.by_rx.assign(nr, 0);
    for (std::size_t r = 0; r < nr; ++r)
        for (int p = 2; p <= top_order; ++p) {
            std::int64_t two = 0, three = 0;
            for (const auto& w : tally.rx) two += w[(r * 10 + p) * 2], three += w[(r * 10 + p) * 2 + 1];
            const std::uint64_t hits = std::uint64_t(two / 2 + three / 3);
            s.rx_by_order[r][p] = hits;
            s.by_rx[r] += hits;
            s.by_order[p] += hits;
            s.hits += hits;
        }
    s.by_tx.assign(nt, 0);
    for (std::size_t t = 0; t < nt; ++t) s.by_tx[t] = std::uint64_t(tally.part[t]);
    return s;
}

// More hits than from_list keeps.
struct TooManyToList {};

// The summary from the search's own list of the hits, for sites whose
// many distinct bandwidths make the sorted sums dear but whose hits are few:
// throws TooManyToList past `most` hits.
Summary from_list(const Site& site, Orders orders, Pool& pool, std::size_t fix_lines, const LeftOut* left_out,
                  std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
    ListedCount listed(site, most);
    Scope scope;
    scope.orders = orders;
    stream_hits(site, scope, pool, [&](Grouped& g) {
        if (!listed.add(g, pool)) throw TooManyToList{};
    });
    return listed.finish(fix_lines, left_out);
}

// The left-out hits that each transmitter still takes part in, as the fix
// list takes transmitters away: exact while their takers are all kept;
// past that, each transmitter's figure shrinks with its share of the hits
// (an estimate, exact only before the first is taken away).
class LeftOutShares {
public:
    LeftOutShares(const LeftOut* left_out, const std::vector<std::int64_t>& part) : left_out_(left_out) {
        if (!left_out_) return;
        own_.assign(left_out_->figures.by_tx.begin(), left_out_->figures.by_tx.end());
        own_.resize(part.size(), 0);
        if (left_out_->all_kept)
            live_.assign(left_out_->takers.size(), true);
        else
            first_part_ = part;
    }

    std::int64_t of(std::uint32_t t, std::int64_t part) const {
        if (!left_out_) return 0;
        if (left_out_->all_kept || part == first_part_[t]) return own_[t];
        if (first_part_[t] <= 0) return 0;
        return std::int64_t(std::llround(double(own_[t]) * double(part) / double(first_part_[t])));
    }

    // `tx` goes, and with it the left-out hits it takes part in.
    void take_away(std::uint32_t tx) {
        if (!left_out_) return;
        if (!left_out_->all_kept) {
            exact_ = false;
            return;
        }
        for (std::size_t k = 0; k < live_.size(); ++k) {
            const Takers& h = left_out_->takers[k];
            if (!live_[k] || std::find(h.tx, h.tx + h.terms, tx) == h.tx + h.terms) continue;
            live_[k] = false;
            for (int i = 0; i < h.terms; ++i) --own_[h.tx[i]];
        }
    }

    bool exact() const { return exact_; }

private:
    const LeftOut* left_out_;
    std::vector<std::int64_t> own_, first_part_;
    std::vector<bool> live_;
    bool exact_ = true;
};

// The fix list, greedily: the transmitter in the most hits still there goes
// (the first in input order of those tied), and take_away(best, gone, part)
// takes off the shares of the others the hits they had with it.  part: each
// transmitter's hits, those of left_out among them, which are neither
// removed nor left.
template <class TakeAway>
void make_fix_list(Summary& s, std::vector<std::int64_t> part, std::size_t fix_lines, const LeftOut* left_out,
                   const TakeAway& take_away) {
    const std::size_t nt = part.size();
    LeftOutShares own(left_out, part);
    std::vector<bool> gone(nt, false);
    std::uint64_t remaining = s.hits - (left_out ? left_out->figures.hits : 0);
    while (s.fix.size() < fix_lines && remaining > 0) {
        std::uint32_t best = 0;
        std::int64_t most = 0;
        for (std::uint32_t t = 0; t < nt; ++t) {
            if (gone[t]) continue;
            const std::int64_t n = part[t] - own.of(t, part[t]);
            if (n > most) most = n, best = t;
        }
        if (most == 0) break;
        most = std::min<std::int64_t>(most, std::int64_t(remaining));  // an estimate may overshoot
        gone[best] = true;
        remaining -= std::uint64_t(most);
        s.fix.push_back({best, std::uint64_t(most), remaining, own.exact()});
        if (s.fix.size() == fix_lines || remaining == 0) break;
        take_away(best, gone, part);
        own.take_away(best);
    }
}

}  // namespace

ListedCount::ListedCount(const Site& site, std::uint64_t most) : site_(site), most_(most) {
    s_.rx_by_order.assign(site.rx.size(), {});
    s_.by_rx.assign(site.rx.size(), 0);
    s_.by_tx.assign(site.tx.size(), 0);
}

bool ListedCount::add(const Grouped& g, Pool& pool) {
    if (spent_) return false;
    const std::size_t nt = site_.tx.size(), nr = site_.rx.size();
    // The blocks as the search left them, in pieces over the threads.
    std::vector<std::size_t> first(g.blocks.size() + 1, 0);
    for (std::size_t b = 0; b < g.blocks.size(); ++b) first[b + 1] = first[b] + g.blocks[b].size();
    const std::size_t base = takers_.size();
    if (base + first.back() > most_) {
        spent_ = true;
        takers_ = {};
        return false;
    }
    takers_.resize(base + first.back());
    const std::size_t pieces = std::min<std::size_t>(g.blocks.size(), 4 * std::size_t{pool.size()});
    std::vector<Summary> part(pieces);
    pool.run(pieces, [&](std::size_t q) {
        Summary& t = part[q];
        t.rx_by_order.assign(nr, {});
        t.by_tx.assign(nt, 0);
        for (std::size_t b = g.blocks.size() * q / pieces; b < g.blocks.size() * (q + 1) / pieces; ++b)
            for (std::size_t k = 0; k < g.blocks[b].size(); ++k) {
                const Hit& h = g.blocks[b][k];
                double bw = 0;
                for (int i = 0; i < h.terms; ++i) bw = std::max(bw, site_.tx[h.tx[i]].bandwidth);
                const auto& r = site_.rx[h.rx];
                const bool dc = is_dc(product_of(site_, h), r.freq, r.bandwidth, bw, h.order);
                takers_[base + first[b] + k] = {{h.tx[0], h.tx[1], h.tx[2]}, h.terms, !dc};
                if (dc) continue;
                ++t.hits;
                ++t.by_order[h.order];
                ++t.rx_by_order[h.rx][h.order];
                for (int i = 0; i < h.terms; ++i) ++t.by_tx[h.tx[i]];
            }
    });
    for (const Summary& t : part) {
        s_.hits += t.hits;
        for (int p = 2; p <= top_order; ++p) s_.by_order[p] += t.by_order[p];
        for (std::size_t r = 0; r < nr; ++r)
            for (int p = 2; p <= top_order; ++p) {
                s_.rx_by_order[r][p] += t.rx_by_order[r][p];
                s_.by_rx[r] += t.rx_by_order[r][p];
            }
        for (std::size_t x = 0; x < nt; ++x) s_.by_tx[x] += t.by_tx[x];
    }
    return true;
}

Summary ListedCount::finish(std::size_t fix_lines, const LeftOut* left_out) {
    Summary s = std::move(s_);
    const std::vector<std::int64_t> part(s.by_tx.begin(), s.by_tx.end());
    make_fix_list(s, part, fix_lines, left_out, [&](std::uint32_t best, const std::vector<bool>&, auto& part) {
        for (Takers& h : takers_) {
            if (!h.live || std::find(h.tx, h.tx + h.terms, best) == h.tx + h.terms) continue;
            h.live = false;
            for (int i = 0; i < h.terms; ++i) --part[h.tx[i]];
        }
    });
    takers_ = {};
    return s;
}

bool counted_from_list(const Site& site) {
    std::vector<double> bw;
    for (const auto& t : site.tx) bw.push_back(t.bandwidth);
    std::sort(bw.begin(), bw.end());
    return std::unique(bw.begin(), bw.end()) - bw.begin() > 3;
}

Summary count_summary(const Site& site, Orders orders, Pool& pool, std::size_t fix_lines, CountMethod method,
                      const LeftOut* left_out) {
    if (site.tx.size() > rf::max_stations || site.rx.size() > rf::max_stations)
        throw std::length_error("too many stations to count");
    const Counter c(site, orders, pool);
    const std::size_t nt = site.tx.size(), nr = site.rx.size();
    const int classes = int(c.class_bw.size());
    const std::vector<bool> none(nt, false);
    // Each distinct bandwidth costs two counts of the sorted sums: with many
    // of them, the hits are listed instead if they are few enough (as the
    // widest windows on every product tell).
    if (method == CountMethod::by_list) return from_list(site, orders, pool, fix_lines, left_out);
    if (method == CountMethod::best && classes > 3) {
        // Listed, unless the hits turn out too many to keep: listing them
        // costs what the search does, which the sorted sums of many
        // bandwidths cost many times over.
        try {
            return from_list(site, orders, pool, fix_lines, left_out, listed_at_most);
        } catch (const TooManyToList&) {
        }
    }
    Tally tally(nt, nr, pool.size());
    for (int m = 0; m < classes; ++m) {
        count_set(c, up_to_class(c, m, none), c.class_bw[m], +1, tally);
        if (m > 0) count_set(c, up_to_class(c, m - 1, none), c.class_bw[m], -1, tally);
    }
    Summary s = figures_of(tally, nt, nr);

    // The fix list, greedily: the transmitter in the most hits goes; the
    // shares of the others lose the hits they had with it.
    std::vector<std::vector<std::vector<Window>>> win;
    std::vector<std::vector<Ends>> ends;
    for (double b : c.class_bw) {
        win.push_back(windows_for(c, b));
        ends.emplace_back(top_order + 1);
        for (int p = 2; p <= top_order; ++p)
            if (orders.has(p)) ends.back()[p] = ends_of(c, win.back()[p], p, b);
    }
    make_fix_list(s, tally.part, fix_lines, left_out,
                  [&](std::uint32_t best, const std::vector<bool>& gone, std::vector<std::int64_t>& part) {
                      std::vector<std::uint32_t> left;
                      for (std::uint32_t t = 0; t < nt; ++t)
                          if (!gone[t]) left.push_back(t);
                      const auto shared = shared_with(c, best, left, win, ends);
                      for (auto t : left) part[t] -= shared[t];
                  });
    return s;
}

namespace {

// The values of a product that may land in the window rx ± slack: one
// interval for each sign, or one for both where they meet.
template <class F>
void either_sign(double rx, double slack, const F& each) {
    if (rx - slack <= 0) return each(-rx - slack, rx + slack);
    each(rx - slack, rx + slack);
    each(-rx - slack, -rx + slack);
}

// The transmitters j (places in `order`, sorted by frequency as `f`) whose
// k·f(j) + q may land in the window rx ± slack: a superset, each to be
// tested as the search tests it.
template <class F>
void near_window(const std::vector<double>& f, const std::vector<std::uint32_t>& order, int k, double q, double rx,
                 double slack, const F& each) {
    either_sign(rx, slack, [&](double lo, double hi) {
        double a = (lo - q) / k, b = (hi - q) / k;
        if (k < 0) std::swap(a, b);
        for (std::size_t x = std::lower_bound(f.begin(), f.end(), a) - f.begin(); x < f.size() && f[x] <= b; ++x)
            each(order[x]);
    });
}

// The pairs (i, j) whose q + ki·f(i) + kj·f(j) lies in [lo, hi] (a superset
// as above), by two cursors over f(j) that move one way while f(i) goes up
// or down: the bounds on f(j) are linear in f(i).
template <class F>
void near_window_pairs(const std::vector<double>& f, const std::vector<std::uint32_t>& order, int ki, int kj, double q,
                       double lo, double hi, const F& each) {
    const std::size_t n = f.size();
    const bool rising = (ki > 0) != (kj > 0);  // the bounds rise with f(i)
    std::size_t a = 0, b = 0;
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t x = rising ? s : n - 1 - s;
        const double base = q + double(ki) * f[x];
        double from = (lo - base) / kj, to = (hi - base) / kj;
        if (kj < 0) std::swap(from, to);
        while (a < n && f[a] < from) ++a;
        b = std::max(a, b);
        while (b < n && f[b] <= to) ++b;
        for (std::size_t y = a; y < b; ++y) each(order[x], order[y]);
    }
}

}  // namespace

LeftOut own_station_hits(const Site& site, Orders orders, Pool& pool, std::uint64_t kept_at_most) {
    const std::size_t nt = site.tx.size(), nr = site.rx.size();
    LeftOut out;
    out.figures.rx_by_order.assign(nr, {});
    out.figures.by_rx.assign(nr, 0);
    out.figures.by_tx.assign(nt, 0);
    // Each receiver and the transmitter of its station, found by id.
    std::vector<std::pair<int, std::uint32_t>> by_id;
    for (std::uint32_t t = 0; t < nt; ++t)
        if (site.tx[t].id >= 0) by_id.emplace_back(site.tx[t].id, t);
    std::sort(by_id.begin(), by_id.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> own;  // (receiver, transmitter)
    for (std::uint32_t r = 0; r < nr; ++r) {
        if (site.rx[r].id < 0) continue;
        auto at = std::lower_bound(by_id.begin(), by_id.end(), std::pair{site.rx[r].id, 0u});
        for (; at != by_id.end() && at->first == site.rx[r].id; ++at) own.emplace_back(r, at->second);
    }
    if (own.empty()) return out;
    if (nt > rf::max_stations || nr > rf::max_stations) throw std::length_error("too many stations to count");
    const Counter c(site, orders, pool);
    std::vector<std::uint32_t> by_freq(nt);
    for (std::uint32_t t = 0; t < nt; ++t) by_freq[t] = t;
    std::stable_sort(by_freq.begin(), by_freq.end(), [&](auto a, auto b) { return c.f[a] < c.f[b]; });
    std::vector<double> f_sorted;
    for (auto t : by_freq) f_sorted.push_back(c.f[t]);

    // Each worker's figures and takers; the takers kept are counted across
    // them, so that all of them together stay within kept_at_most.
    struct Part {
        Summary s;
        std::vector<Takers> takers;
    };
    std::vector<Part> parts(pool.size());
    for (Part& w : parts) w.s.by_tx.assign(nt, 0);
    Summary& s = out.figures;
    std::atomic<std::uint64_t> kept{0};
    std::atomic<bool> all_kept{true};
    // The tasks take whole receivers (own is in receiver order), each
    // receiver's figures written by one of them.
    std::vector<std::size_t> first{0};
    for (std::size_t q = 1; q <= own.size(); ++q)
        if (q == own.size() || own[q].first != own[q - 1].first) first.push_back(q);
    const std::size_t groups = first.size() - 1;
    const std::size_t tasks = std::min<std::size_t>(groups, groups < 16 ? 1 : 8 * std::size_t{pool.size()});
    pool.run(tasks, [&](std::size_t task) {
        Part& w = pool.mine(parts);
        for (std::size_t q = first[groups * task / tasks]; q < first[groups * (task + 1) / tasks]; ++q) {
            const auto [r, t] = own[q];
            // A product of two transmitters of this station is found once, from the first.
            auto also_own = [&, r = r, t = t](std::uint32_t j) { return j < t && rf::same_station(site.tx[j], site.rx[r]); };
            auto found = [&, r = r](int n, const std::uint32_t* tx, const int* k, int p) {
                double bw = 0;
                for (int i = 0; i < n; ++i) bw = std::max(bw, c.bw[tx[i]]);
                if (!c.hits(n, tx, k, r, bw, p)) return;
                ++w.s.hits;
                ++w.s.by_order[p];
                ++s.rx_by_order[r][p];
                ++s.by_rx[r];
                for (int i = 0; i < n; ++i) ++w.s.by_tx[tx[i]];
                if (!all_kept.load(std::memory_order_relaxed)) return;
                if (kept.fetch_add(1, std::memory_order_relaxed) >= kept_at_most) {
                    all_kept = false;
                    return;
                }
                w.takers.push_back({{std::uint16_t(tx[0]), std::uint16_t(tx[1]), std::uint16_t(n == 3 ? tx[2] : 0)},
                                    std::uint8_t(n), true});
            };
            const double rx = c.rf[r];
            for (int p = 2; p <= top_order; ++p) {
                if (!c.orders.has(p)) continue;
                // Wide enough for the widest transmitter and the rounding of
                // the bounds; hits() then decides.
                const double slack = rf::window_slack(rx, c.rbw[r], c.bw_max, p) * (1 + 1e-6) + 8 * c.delta(p);
                // t's coefficient kt made positive: a product and its negative are one.
                for (int kt = 1; kt < p; ++kt) {
                    const double lead = double(kt) * c.f[t];
                    if (c.orders.has2(p))
                        for (int kj : {p - kt, kt - p})
                            near_window(f_sorted, by_freq, kj, lead, rx, slack, [&](std::uint32_t j) {
                                if (j == t || also_own(j)) return;
                                const std::uint32_t tx[2] = {t, j};
                                const int k[2] = {kt, kj};
                                found(2, tx, k, p);
                            });
                    if (!c.orders.has3(p)) continue;
                    // kt·f(t) + ki·f(i) + kj·f(j), i before j in the input.
                    for (int ai = 1; kt + ai < p; ++ai)
                        for (int ki : {ai, -ai})
                            for (int kj : {p - kt - ai, kt + ai - p})
                                either_sign(rx, slack, [&](double lo, double hi) {
                                    near_window_pairs(f_sorted, by_freq, ki, kj, lead, lo, hi,
                                                      [&](std::uint32_t i, std::uint32_t j) {
                                                          if (j <= i || i == t || j == t || also_own(i) || also_own(j))
                                                              return;
                                                          const std::uint32_t tx[3] = {t, i, j};
                                                          const int k[3] = {kt, ki, kj};
                                                          found(3, tx, k, p);
                                                      });
                                });
                }
            }
        }
    });
    out.all_kept = all_kept;
    if (out.all_kept) out.takers.reserve(kept.load());
    for (Part& w : parts) {
        s.hits += w.s.hits;
        for (int p = 2; p <= top_order; ++p) s.by_order[p] += w.s.by_order[p];
        for (std::size_t t = 0; t < nt; ++t) s.by_tx[t] += w.s.by_tx[t];
        if (out.all_kept) out.takers.insert(out.takers.end(), w.takers.begin(), w.takers.end());
        w = {};
    }
    return out;
}

std::vector<std::uint32_t> ranked_receivers(const Site& site, const Summary& s) {
    const auto rank = receiver_ranks(site);
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < s.by_rx.size(); ++r)
        if (s.by_rx[r] > 0) out.push_back(r);
    std::sort(out.begin(), out.end(), [&](auto a, auto b) {
        if (s.by_rx[a] != s.by_rx[b]) return s.by_rx[a] > s.by_rx[b];
        return rank[a] < rank[b];
    });
    return out;
}

}  // namespace scan
