// The search.  A product's window is set by its widest transmitter, so the
// transmitters are ranked by bandwidth and every product is written with its
// highest-ranked transmitter ("the lead") last, with a positive coefficient:
//
//     two tones:    a·f(i) + c·f(l)            i < l
//     three tones:  a·f(i) + b·f(j) + c·f(l)   i < j < l
//
// That form is unique, and the window of receiver r is fixed by r and l
// alone.  The search meets in the middle: sorted lists of x = a·f(i)
// (+ b·f(j)) on one side, sorted lists of y = R(r) ∓ c·f(l) on the other; a
// product hits when x lies within y's window, so one sweep over both lists
// finds every hit.  The sweep also meets the same product with another
// transmitter in the lead's place; that is not the unique form and is
// dropped.  The work is the sorting, N² log N, plus the hits.
#include "scan/search.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "scan/big_alloc.h"

namespace scan {

namespace {

// An element of a sorted list: its value, the packed indices that gave it
// and, on the x side, which mix of coefficients.
struct Entry {
    double v;
    std::uint32_t id;
    std::uint32_t mix;
};

bool entry_less(const Entry& a, const Entry& b) {
    if (a.v != b.v) return a.v < b.v;
    if (a.id != b.id) return a.id < b.id;
    return a.mix < b.mix;
}

// The site as the search sees it: transmitters by rank (bandwidth, then
// input order), receivers in input order, and both by frequency.
struct Tables {
    std::vector<double> f, bw;
    std::vector<std::uint16_t> index;    // rank -> Site::tx index
    std::vector<std::uint16_t> by_freq;  // ranks in order of frequency
    std::vector<double> rf, rbw;
    std::vector<std::uint16_t> rx_by_freq;
    double f_min = 0, f_max = 0, bw_max = 0, rf_min = 0, rf_max = 0, rbw_max = 0;
};

std::vector<std::uint16_t> sorted_by(const std::vector<double>& v) {
    std::vector<std::uint16_t> order(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return v[a] < v[b]; });
    return order;
}

Tables make_tables(const Site& site) {
    Tables t;
    std::vector<double> bw;
    for (const auto& s : site.tx) bw.push_back(s.bandwidth);
    t.index = sorted_by(bw);
    for (auto i : t.index) {
        t.f.push_back(site.tx[i].freq);
        t.bw.push_back(site.tx[i].bandwidth);
    }
    t.by_freq = sorted_by(t.f);
    for (const auto& r : site.rx) {
        t.rf.push_back(r.freq);
        t.rbw.push_back(r.bandwidth);
    }
    t.rx_by_freq = sorted_by(t.rf);
    auto range = [](const std::vector<double>& v, double& lo, double& hi) {
        if (v.empty()) return;
        auto [a, b] = std::minmax_element(v.begin(), v.end());
        lo = *a, hi = *b;
    };
    double unused = 0;
    range(t.f, t.f_min, t.f_max);
    range(t.rf, t.rf_min, t.rf_max);
    range(t.bw, unused, t.bw_max);
    range(t.rbw, unused, t.rbw_max);
    return t;
}

// How the work is cut: lists of at least split_from elements are made in
// parallel parts, and sweeps in pieces of at least split_from / 4.
struct Cut {
    Pool& pool;
    std::size_t split_from;
    std::size_t parts(std::size_t n) const { return n < split_from ? 1 : 4 * std::size_t{pool.size()}; }
    // f(0) .. f(tasks - 1), on the pool only when there is enough work.
    template <class F>
    void run(std::size_t tasks, std::size_t work, const F& f) const {
        if (work < split_from) {
            for (std::size_t i = 0; i < tasks; ++i) f(i);
        } else {
            pool.run(tasks, f);
        }
    }
};

// Sorts the n entries that gen emits into out, ascending.  gen(part, emit)
// calls emit(entry) for each entry of a part, the same ones each time.
// The entries go into about n/4096 buckets of value, which then fit the
// cache to be sorted on their own; ties by id and mix, so the order does
// not depend on the threads.  Emitting runs of neighbouring values keeps
// the scatter into the buckets local.
template <class Gen>
void sort_into(BigVector<Entry>& out, std::size_t n, std::size_t parts, double lo, double hi, const Gen& gen,
               const Cut& cut) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("site too large to search");
    out.resize(n);
    if (n == 0) return;
    const std::size_t nb = std::clamp<std::size_t>(n / 4096, 1, std::size_t{1} << 16);
    const double scale = hi > lo ? double(nb) / (hi - lo) : 0.0;
    auto bucket = [=](double v) -> std::size_t {
        const double b = (v - lo) * scale;
        return b <= 0 ? 0 : b >= double(nb - 1) ? nb - 1 : static_cast<std::size_t>(b);
    };
    // count[p * nb + b]: entries of part p in bucket b, then where they go.
    std::vector<std::uint32_t> count(parts * nb);
    cut.run(parts, n, [&](std::size_t p) {
        std::uint32_t* c = &count[p * nb];
        gen(p, [&](const Entry& e) { ++c[bucket(e.v)]; });
    });
    std::vector<std::uint32_t> start(nb + 1);
    std::size_t at = 0;
    for (std::size_t b = 0; b < nb; ++b) {
        start[b] = static_cast<std::uint32_t>(at);
        for (std::size_t p = 0; p < parts; ++p) {
            const std::uint32_t c = count[p * nb + b];
            count[p * nb + b] = static_cast<std::uint32_t>(at);
            at += c;
        }
    }
    start[nb] = static_cast<std::uint32_t>(n);
    Entry* data = out.data();
    cut.run(parts, n, [&](std::size_t p) {
        std::uint32_t* c = &count[p * nb];
        gen(p, [&](const Entry& e) { data[c[bucket(e.v)]++] = e; });
    });
    const std::size_t blocks = std::min<std::size_t>(nb, 16 * std::size_t{cut.pool.size()});
    cut.run(blocks, n, [&](std::size_t q) {
        for (std::size_t b = nb * q / blocks; b < nb * (q + 1) / blocks; ++b)
            std::sort(data + start[b], data + start[b + 1], entry_less);
    });
}

// A mix of coefficients on the x side: a·f(i) + b·f(j), or a·f(i) when b
// is 0, met with the lead's coefficient c for a product of `order`.
struct Mix {
    int a, b, order;
};

std::size_t mix_size(const Mix& m, std::size_t n) { return m.b == 0 ? n : n * (n - 1) / 2; }

// The x list of a group of mixes; mix = index into the group.  Pairs come
// as runs over j in order of frequency, i also in order of frequency.
void x_list(BigVector<Entry>& out, const Tables& t, const std::vector<Mix>& mixes, const Cut& cut) {
    const std::size_t n = t.f.size();
    std::size_t total = 0;
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (const Mix& m : mixes) {
        total += mix_size(m, n);
        const double a = m.a, b = m.b;
        lo = std::min(lo, a * t.f_min + std::min(b * t.f_min, b * t.f_max));
        hi = std::max(hi, a * t.f_max + std::max(b * t.f_min, b * t.f_max));
    }
    const std::size_t parts = std::min(cut.parts(total), n);
    auto gen = [&](std::size_t p, auto&& emit) {
        for (std::uint32_t m = 0; m < mixes.size(); ++m) {
            const double a = mixes[m].a, b = mixes[m].b;
            for (std::size_t q = n * p / parts; q < n * (p + 1) / parts; ++q) {
                const std::uint32_t i = t.by_freq[q];
                const double ai = a * t.f[i];
                if (mixes[m].b == 0) {
                    emit(Entry{ai, i, m});
                    continue;
                }
                for (std::uint32_t j : t.by_freq)
                    if (j > i) emit(Entry{ai + b * t.f[j], i << 16 | j, m});
            }
        }
    };
    sort_into(out, total, parts, lo, hi, gen, cut);
}

// y = R(r) + sign·c·f(l) over all receivers and ranks; id = r << 16 | l.
// Runs over r in order of frequency, l also in order of frequency.
void y_list(BigVector<Entry>& out, const Tables& t, int c, int sign, const Cut& cut) {
    const std::size_t nr = t.rf.size(), n = t.f.size();
    const std::size_t parts = std::min(cut.parts(nr * n), n);
    const double sc = double(sign) * c;
    auto gen = [&](std::size_t p, auto&& emit) {
        for (std::size_t q = n * p / parts; q < n * (p + 1) / parts; ++q) {
            const std::uint32_t l = t.by_freq[q];
            const double cl = sc * t.f[l];
            for (std::uint32_t r : t.rx_by_freq) emit(Entry{t.rf[r] + cl, r << 16 | l, 0});
        }
    };
    const double lo = t.rf_min + std::min(sc * t.f_min, sc * t.f_max);
    const double hi = t.rf_max + std::max(sc * t.f_min, sc * t.f_max);
    sort_into(out, nr * n, parts, lo, hi, gen, cut);
}

// First index at or after which x holds values >= target, searched from a
// guess: galloping, so that a sweep whose targets move little pays little.
std::size_t seek(const Entry* x, std::size_t n, std::size_t at, double target) {
    auto below = [&](std::size_t i) { return x[i].v < target; };
    auto lower = [&](std::size_t b, std::size_t e) {
        while (b < e) {
            const std::size_t m = b + (e - b) / 2;
            if (below(m))
                b = m + 1;
            else
                e = m;
        }
        return b;
    };
    if (at < n && below(at)) {
        std::size_t lo = at, step = 1;  // below(lo)
        while (lo + step < n && below(lo + step)) {
            lo += step;
            step *= 2;
        }
        return lower(lo + 1, std::min(lo + step, n));
    }
    std::size_t hi = at, step = 1;  // !below(hi), or hi == n
    while (hi >= step && !below(hi - step)) {
        hi -= step;
        step *= 2;
    }
    return lower(hi >= step ? hi - step : 0, hi);
}

// Hits as the workers find them, in blocks that never move.
class Found {
public:
    explicit Found(unsigned workers) : lists_(workers) {}
    void add(const Hit& h) {
        auto& l = lists_[Pool::worker()];
        if (l.empty() || l.back().size() == block) {
            l.emplace_back();
            l.back().reserve(block);
        }
        l.back().push_back(h);
    }
    std::vector<std::vector<BigVector<Hit>>>& lists() { return lists_; }

private:
    static constexpr std::size_t block = std::size_t{1} << 16;
    std::vector<std::vector<BigVector<Hit>>> lists_;
};

// One sweep: the x list of a group of mixes against a y list, negated and
// reversed when flip is set (which keeps it ascending), for products
// sa·x + c·f(l) of the sign that `negative` gives.
struct Sweep {
    const BigVector<Entry>* x;
    const BigVector<Entry>* y;
    bool flip;
    int sa, c;
    bool negative;
    int widest_order;  // the largest order among the mixes
    double eps;        // rounding allowance between x - y and the product itself
};

template <bool Flip>
void sweep_range(const Sweep& s, const std::vector<Mix>& mixes, const Tables& t, std::size_t from, std::size_t to,
                 Found& found) {
    const Entry* xe = s.x->data();
    const Entry* ye = s.y->data();
    const std::size_t nx = s.x->size(), ny = s.y->size();
    const double sa = s.sa, c = s.c;
    std::size_t lo = 0;
    for (std::size_t q = from; q < to; ++q) {
        const Entry& ey = ye[Flip ? ny - 1 - q : q];
        const double y = Flip ? -ey.v : ey.v;
        const std::uint32_t r = ey.id >> 16, l = ey.id & 0xffffu;
        const double rf = t.rf[r], rbw = t.rbw[r], lbw = t.bw[l];
        const double reach = window_slack(rf, rbw, lbw, s.widest_order) + s.eps;
        lo = q == from ? seek(xe, nx, nx / 2, y - reach) : seek(xe, nx, lo, y - reach);
        for (std::size_t i = lo; i < nx && xe[i].v <= y + reach; ++i) {
            const Entry& e = xe[i];
            const Mix& m = mixes[e.mix];
            const std::uint32_t low = m.b != 0 ? e.id >> 16 : e.id, mid = e.id & 0xffffu;
            if ((m.b != 0 ? mid : low) >= l) continue;  // not the unique form
            const double p = sa * e.v + c * t.f[l];
            if (s.negative ? !(p < 0) : p < 0) continue;
            if (!in_window(p, rf, window_slack(rf, rbw, lbw, m.order))) continue;
            Hit h{};
            h.offset = std::abs(p) - rf;
            h.rx = static_cast<std::uint16_t>(r);
            h.order = static_cast<std::uint8_t>(m.order);
            h.tx[0] = t.index[low];
            h.k[0] = static_cast<std::int8_t>(s.sa * m.a);
            if (m.b != 0) {
                h.tx[1] = t.index[mid];
                h.k[1] = static_cast<std::int8_t>(s.sa * m.b);
                h.tx[2] = t.index[l];
                h.k[2] = static_cast<std::int8_t>(s.c);
                h.terms = 3;
            } else {
                h.tx[1] = t.index[l];
                h.k[1] = static_cast<std::int8_t>(s.c);
                h.terms = 2;
            }
            found.add(h);
        }
    }
}

// The stretch of the (possibly flipped) y list that can meet the x list.
std::pair<std::size_t, std::size_t> reach_of(const Sweep& s, double widest) {
    const auto& x = *s.x;
    const auto& y = *s.y;
    if (x.empty() || y.empty()) return {0, 0};
    const double lo = x.front().v - widest, hi = x.back().v + widest;
    const std::size_t n = y.size();
    auto first_not_below = [&](double v) {  // y values < v come before
        return std::partition_point(y.begin(), y.end(), [&](const Entry& e) { return e.v < v; }) - y.begin();
    };
    auto first_above = [&](double v) {
        return std::partition_point(y.begin(), y.end(), [&](const Entry& e) { return e.v <= v; }) - y.begin();
    };
    if (!s.flip) return {first_not_below(lo), first_above(hi)};
    // -y >= lo  <=>  y <= -lo, counted from the end
    return {n - first_above(-lo), n - first_not_below(-hi)};
}

// All sweeps of one group of mixes that share the lead's coefficient c:
// with sa = +1 the products x + c·f(l), with sa = -1 their mirror
// -x + c·f(l); each for a positive and for a negative sum.  y_minus holds
// R - c·f(l), y_plus R + c·f(l).
void sweep_group(const BigVector<Entry>& x, const std::vector<Mix>& mixes, int c, const BigVector<Entry>& y_minus,
                 const BigVector<Entry>& y_plus, const Tables& t, const Cut& cut, Found& found) {
    int widest_order = 0;
    for (const Mix& m : mixes) widest_order = std::max(widest_order, m.order);
    const double x_mag = x.empty() ? 0 : std::max(std::abs(x.front().v), std::abs(x.back().v));
    const double widest = window_slack(t.rf_max, t.rbw_max, t.bw_max, widest_order);
    const double eps = 1e-14 * (x_mag + c * t.f_max + t.rf_max + widest);
    // sa·x + c·f = R       x = R - c·f  (sa +1) or c·f - R  (sa -1)
    // sa·x + c·f = -R      x = -(R + c·f)  (sa +1) or R + c·f  (sa -1)
    const Sweep sweeps[] = {{&x, &y_minus, false, +1, c, false, widest_order, eps},
                            {&x, &y_minus, true, -1, c, false, widest_order, eps},
                            {&x, &y_plus, true, +1, c, true, widest_order, eps},
                            {&x, &y_plus, false, -1, c, true, widest_order, eps}};
    struct Task {
        std::size_t sweep, from, to;
    };
    std::vector<Task> tasks;
    std::size_t work = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        auto [from, to] = reach_of(sweeps[i], widest + eps);
        work += to - from;
        const std::size_t chunk =
            std::max<std::size_t>(cut.split_from / 4, (to - from) / (8 * std::size_t{cut.pool.size()})) + 1;
        for (std::size_t q = from; q < to; q += chunk) tasks.push_back({i, q, std::min(q + chunk, to)});
    }
    cut.run(tasks.size(), work, [&](std::size_t i) {
        const Task& k = tasks[i];
        if (sweeps[k.sweep].flip)
            sweep_range<true>(sweeps[k.sweep], mixes, t, k.from, k.to, found);
        else
            sweep_range<false>(sweeps[k.sweep], mixes, t, k.from, k.to, found);
    });
}

// The mixes that meet the lead's coefficient c, in groups whose x lists
// together hold about as many entries as a y list, so that memory stays
// within a few times the largest list.
std::vector<std::vector<Mix>> groups_for(int c, Orders orders, const Tables& t) {
    const std::size_t n = t.f.size();
    const std::size_t budget = std::max(n * (n - 1) / 2, n * t.rf.size());
    std::vector<std::vector<Mix>> groups(1);
    std::size_t used = 0;
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        if (p - c >= 1) groups.front().push_back({p - c, 0, p});
        for (int a = 1; n >= 3 && a < p - c; ++a)
            for (int b : {p - c - a, -(p - c - a)}) {
                const Mix m{a, b, p};
                if (used > 0 && used + mix_size(m, n) > budget) {
                    groups.emplace_back();
                    used = 0;
                }
                groups.back().push_back(m);
                used += mix_size(m, n);
            }
    }
    if (groups.front().empty()) groups.erase(groups.begin());
    return groups;
}

// Gathers the found hits in report order: grouped by receiver rank with a
// counting sort, then each receiver's hits sorted.
HitList in_report_order(const Site& site, Found& found, const Cut& cut) {
    const auto rank = receiver_ranks(site);
    const std::size_t nr = site.rx.size();
    auto& lists = found.lists();
    const std::size_t groups = lists.size();
    std::size_t work = 0;
    for (const auto& l : lists)
        for (const auto& b : l) work += b.size();
    std::vector<std::size_t> count(groups * nr + 1);
    cut.run(groups, work, [&](std::size_t g) {
        for (const auto& b : lists[g])
            for (const Hit& h : b) ++count[rank[h.rx] * groups + g];
    });
    std::vector<std::size_t> rx_start(nr + 1);
    std::size_t total = 0;
    for (std::size_t r = 0; r < nr; ++r) {
        rx_start[r] = total;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t c = count[r * groups + g];
            count[r * groups + g] = total;
            total += c;
        }
    }
    rx_start[nr] = total;
    HitList hits;
    hits.resize(total);
    cut.run(groups, work, [&](std::size_t g) {
        for (auto& b : lists[g]) {
            for (const Hit& h : b) hits[count[rank[h.rx] * groups + g]++] = h;
            BigVector<Hit>().swap(b);
        }
    });
    cut.run(nr, work, [&](std::size_t r) {
        std::sort(hits.begin() + rx_start[r], hits.begin() + rx_start[r + 1], report_before);
    });
    return hits;
}

}  // namespace

std::vector<std::uint32_t> receiver_ranks(const Site& site) {
    std::vector<std::uint32_t> order(site.rx.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) {
        const auto &x = site.rx[a], &y = site.rx[b];
        if (x.name != y.name) return x.name < y.name;
        if (x.freq != y.freq) return x.freq < y.freq;
        return a < b;
    });
    std::vector<std::uint32_t> rank(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
    return rank;
}

bool report_before(const Hit& a, const Hit& b) {
    if (a.order != b.order) return a.order < b.order;
    const double da = std::abs(a.offset), db = std::abs(b.offset);
    if (da != db) return da < db;
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.terms != b.terms) return a.terms < b.terms;
    for (int i = 0; i < a.terms; ++i)
        if (a.tx[i] != b.tx[i]) return a.tx[i] < b.tx[i];
    for (int i = 0; i < a.terms; ++i)
        if (a.k[i] != b.k[i]) return a.k[i] < b.k[i];
    return false;
}

HitList find_hits(const Site& site, Orders orders, Pool& pool, std::size_t split_from) {
    if (site.tx.size() > max_stations || site.rx.size() > max_stations)
        throw std::length_error("too many stations to search");
    const Tables t = make_tables(site);
    const Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    Found found(pool.size());
    if (t.f.size() >= 2 && !t.rf.empty()) {
        BigVector<Entry> y_minus, y_plus, x;  // kept, so that their pages are touched once
        // The lead's coefficient c runs up to 8 (order 9, two tones).
        for (int c = 1; c <= 8; ++c) {
            const auto groups = groups_for(c, orders, t);
            if (groups.empty()) continue;
            y_list(y_minus, t, c, -1, cut);
            y_list(y_plus, t, c, +1, cut);
            for (const auto& mixes : groups) {
                x_list(x, t, mixes, cut);
                sweep_group(x, mixes, c, y_minus, y_plus, t, cut, found);
            }
        }
    }
    return in_report_order(site, found, cut);
}

}  // namespace scan
