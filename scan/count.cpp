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
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "scan/count_shared.h"
#include "scan/counter.h"
#include "scan/search.h"

namespace scan {

namespace {

using namespace counting;

// What the counting adds up: each transmitter's share, and each receiver's
// leads by order and number of terms (one worker's own table).
struct Tally {
    std::vector<std::int64_t> part;                 // by transmitter
    std::vector<std::vector<std::int64_t>> rx;      // [worker][(r * 10 + order) * 2 + terms - 2]
    Tally(std::size_t tx, std::size_t rx_count, unsigned workers)
        : part(tx, 0), rx(workers, std::vector<std::int64_t>(rx_count * 20, 0)) {}
};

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

// The two-tone products c·f(t) + b·f(j) of the leads, K[m] the sorted m·f(j).
void count_two_tone(const Counter& c, const std::vector<std::uint32_t>& leading, const std::vector<Sorted>& K,
                    const std::vector<std::vector<Window>>& win, double bw, int sign, Tally& tally) {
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
}

// One sorted list of the pair sums m1·f(i) + s·m2·f(j) over all ordered
// pairs of the set, and what the inclusion and exclusion takes off: the
// diagonal i = j, the row i = t and the column j = t.
struct PairSums {
    const Counter& c;
    const PairList& L;
    double k1, k2;
    Sorted list;
    Distinct distinct;
    double v_least, v_most;
    std::vector<double> diag;
    const Sorted& row;  // the values m2·f(j)
    const Sorted& col;  // the values m1·f(i)

    PairSums(const Counter& counter, const std::vector<std::uint32_t>& set, const PairList& pairs,
             const std::vector<Sorted>& K)
        : c(counter), L(pairs), k1(pairs.m1), k2(double(pairs.s * pairs.m2)), list(sorted_sums(set)),
          distinct(list), v_least(distinct.v.empty() ? 0 : distinct.v.front()),
          v_most(distinct.v.empty() ? -1 : distinct.v.back()), row(K[pairs.m2]), col(K[pairs.m1]) {
        for (auto i : set) diag.push_back(k1 * c.f[i] + k2 * c.f[i]);
        std::sort(diag.begin(), diag.end());
    }

    Sorted sorted_sums(const std::vector<std::uint32_t>& set) const {
        BigVector<Entry> e(set.size() * set.size());
        c.pool.run(set.size(), [&](std::size_t a) {
            const std::uint32_t i = set[a];
            for (std::size_t b = 0; b < set.size(); ++b)
                e[a * set.size() + b] = {k1 * c.f[i] + k2 * c.f[set[b]], i << 16 | set[b]};
        });
        return sort_entries(e, c.pool);
    }

    // The pairs {i, j} of others than lead t whose sums lie in [lo, hi]:
    // counted by their places where they lie inside by more than d, and
    // near the ends (or everywhere when `every`) those for which
    // hits(i, j) holds.
    template <class Hits>
    std::int64_t count(std::uint32_t t, double lo, double hi, double d, bool every, const Hits& hits) const {
        const double row_base = k1 * c.f[t];  // i = t: row_base + s·m2·f(j)
        const double col_base = k2 * c.f[t];  // j = t: m1·f(i) + col_base
        const double tt = row_base + col_base;
        const double ls = lo + d, hs = hi - d;
        const double* v = distinct.v.data();
        // Nothing of the list there: nothing to take off either.
        if (hi + d < v_least || lo - d > v_most) return 0;
        const auto [ua, ue] = between(v, distinct.v.size(), lo - d, hi + d);
        if (ua == ue) return 0;
        std::int64_t n = 0;
        auto edge = [&](std::size_t from, std::size_t to) {
            for (std::size_t q = from; q < to; ++q) {
                const std::uint32_t i = list.id[q] >> 16, j = list.id[q] & 0xffffu;
                if (i == j || i == t || j == t) continue;
                if (hits(i, j)) ++n;
            }
        };
        const std::size_t a = distinct.start[ua], e_ = distinct.start[ue];
        if (!(ls <= hs) || every) {
            edge(a, e_);
            return n;
        }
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
        return n;
    }
};

// The three-tone products of the leads, one sorted list of pair sums at a time.
void count_three_tone(const Counter& c, const std::vector<std::uint32_t>& set,
                      const std::vector<std::uint32_t>& leading, const std::vector<Sorted>& K,
                      const std::vector<std::vector<Window>>& win, double bw, int sign, Tally& tally) {
    for (const PairList& L : pair_lists(c.orders)) {
        const PairSums sums(c, set, L, K);
        over_set(c.pool, leading, [&](std::uint32_t t) {
            auto& rx = c.pool.mine(tally.rx);
            std::int64_t part = 0;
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
                        n += sums.count(t, lo, hi, d, every, [&](std::uint32_t i, std::uint32_t j) {
                            const std::uint32_t tx[3] = {t, i, j};
                            const int co[3] = {sh.c, alpha, beta};
                            return c.hits(3, tx, co, r, bw, sh.order);
                        });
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
    count_two_tone(c, leading, K, win, bw, sign, tally);
    if (set.size() >= 3) count_three_tone(c, set, leading, K, win, bw, sign, tally);
}

// The transmitters of bandwidth class m or below, and of class m alone.
std::vector<std::uint32_t> up_to_class(const Counter& c, int m, const std::vector<bool>& gone) {
    std::vector<std::uint32_t> set;
    for (std::uint32_t t = 0; t < c.f.size(); ++t)
        if (c.class_of[t] <= m && !gone[t]) set.push_back(t);
    return set;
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

}  // namespace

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
    const SharedHits shared(c);
    count_fix_list(s, tally.part, fix_lines, left_out,
                   [&](std::uint32_t best, const std::vector<bool>& gone, std::vector<std::int64_t>& part) {
                       std::vector<std::uint32_t> left;
                       for (std::uint32_t t = 0; t < nt; ++t)
                           if (!gone[t]) left.push_back(t);
                       const auto with_best = shared.with(best, left);
                       for (auto t : left) part[t] -= with_best[t];
                   });
    return s;
}

}  // namespace scan
