// The search.  A product's window is set by its widest transmitter, so the
// transmitters are ranked by bandwidth and every product is written with its
// highest-ranked transmitter ("the lead") last, with a positive coefficient:
//
//     two tones:    a·f(i) + c·f(l)            i < l
//     three tones:  a·f(i) + b·f(j) + c·f(l)   i < j < l
//
// That form is unique, and the window of receiver r is fixed by r and l
// alone.  The search meets in the middle: the sorted lists x = a·f(i) (+
// b·f(j)) on one side, the sorted lists y = R(r) ∓ c·f(l) on the other, and
// a product hits when x lies within the window of y, so one sweep over both
// lists finds every hit.  The sweep also meets the same product with
// another transmitter in the lead's place; those are not in the unique form
// and are dropped.  The work is the sorting, N² log N, plus the hits.
#include "scan/search.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace scan {

namespace {

// Values in ascending order, each with the packed indices that gave it.
struct Sorted {
    std::vector<double> v;
    std::vector<std::uint32_t> id;
};

// The site as the search sees it: transmitters by rank (bandwidth, then
// input order), receivers in input order.
struct Tables {
    std::vector<double> f, bw;
    std::vector<std::uint16_t> index;  // rank -> Site::tx index
    std::vector<double> rf, rbw;
    double f_min = 0, f_max = 0, bw_max = 0, rf_min = 0, rf_max = 0, rbw_max = 0;
};

Tables make_tables(const Site& site) {
    Tables t;
    std::vector<std::uint16_t> order(site.tx.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) {
        return site.tx[a].bandwidth < site.tx[b].bandwidth;
    });
    t.index = order;
    for (auto i : order) {
        t.f.push_back(site.tx[i].freq);
        t.bw.push_back(site.tx[i].bandwidth);
    }
    for (const auto& r : site.rx) {
        t.rf.push_back(r.freq);
        t.rbw.push_back(r.bandwidth);
    }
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

// Sorts the n elements that gen emits, split into `parts` parts that can be
// made in parallel: gen(part, emit) calls emit(value, id) for each element
// of the part, in the same order every time.  Counting sort into about n/64
// buckets of value, then each bucket sorted on its own; equal values by id,
// so the order does not depend on the threads.
template <class Gen>
Sorted bucket_sort(std::size_t n, std::size_t parts, double lo, double hi, const Gen& gen, Pool& pool) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("site too large to search");
    Sorted out;
    out.v.resize(n);
    out.id.resize(n);
    if (n == 0) return out;
    const std::size_t nb = std::max<std::size_t>(1, n / 64);
    const double scale = hi > lo ? double(nb) / (hi - lo) : 0.0;
    auto bucket = [=](double v) -> std::size_t {
        double b = (v - lo) * scale;
        return b <= 0 ? 0 : b >= double(nb - 1) ? nb - 1 : static_cast<std::size_t>(b);
    };
    // count[p * nb + b]: elements of part p in bucket b, then where they go.
    std::vector<std::uint32_t> count(parts * nb);
    pool.run(parts, [&](std::size_t p) {
        std::uint32_t* c = &count[p * nb];
        gen(p, [&](double v, std::uint32_t) { ++c[bucket(v)]; });
    });
    const std::size_t blocks = parts == 1 ? 1 : std::min<std::size_t>(nb, 4 * std::size_t{pool.size()});
    std::vector<std::size_t> first(blocks + 1);  // first element of each block of buckets
    pool.run(blocks, [&](std::size_t q) {
        std::size_t s = 0;
        for (std::size_t b = nb * q / blocks; b < nb * (q + 1) / blocks; ++b)
            for (std::size_t p = 0; p < parts; ++p) s += count[p * nb + b];
        first[q + 1] = s;
    });
    for (std::size_t q = 0; q < blocks; ++q) first[q + 1] += first[q];
    std::vector<std::uint32_t> start(nb + 1);
    start[nb] = static_cast<std::uint32_t>(n);
    pool.run(blocks, [&](std::size_t q) {
        std::size_t at = first[q];
        for (std::size_t b = nb * q / blocks; b < nb * (q + 1) / blocks; ++b) {
            start[b] = static_cast<std::uint32_t>(at);
            for (std::size_t p = 0; p < parts; ++p) {
                std::uint32_t c = count[p * nb + b];
                count[p * nb + b] = static_cast<std::uint32_t>(at);
                at += c;
            }
        }
    });
    pool.run(parts, [&](std::size_t p) {
        std::uint32_t* c = &count[p * nb];
        gen(p, [&](double v, std::uint32_t id) {
            std::uint32_t at = c[bucket(v)]++;
            out.v[at] = v;
            out.id[at] = id;
        });
    });
    pool.run(blocks, [&](std::size_t q) {
        std::vector<std::pair<double, std::uint32_t>> buf;
        for (std::size_t b = nb * q / blocks; b < nb * (q + 1) / blocks; ++b) {
            std::size_t s = start[b], e = start[b + 1];
            if (e - s < 2) continue;
            buf.clear();
            for (std::size_t i = s; i < e; ++i) buf.emplace_back(out.v[i], out.id[i]);
            std::sort(buf.begin(), buf.end());
            for (std::size_t i = s; i < e; ++i) std::tie(out.v[i], out.id[i]) = buf[i - s];
        }
    });
    return out;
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

// x = a·f(i) + b·f(j) over the pairs i < j of ranks; id = i << 16 | j.
Sorted pair_list(const Tables& t, int a, int b, const Cut& cut) {
    const std::size_t n = t.f.size();
    const std::size_t pairs = n * (n - 1) / 2;
    const std::size_t parts = std::min(cut.parts(pairs), n);
    // Rows split so that each part has about the same number of pairs.
    std::vector<std::size_t> row(parts + 1, n);
    row[0] = 0;
    for (std::size_t i = 0, done = 0, p = 1; i < n && p < parts; ++i) {
        done += n - 1 - i;
        if (done * parts >= pairs * p) row[p++] = i + 1;
    }
    const double da = a, db = b;
    auto gen = [&](std::size_t p, auto&& emit) {
        for (std::size_t i = row[p]; i < row[p + 1]; ++i) {
            const double ai = da * t.f[i];
            for (std::size_t j = i + 1; j < n; ++j)
                emit(ai + db * t.f[j], static_cast<std::uint32_t>(i << 16 | j));
        }
    };
    const double lo = da * t.f_min + std::min(db * t.f_min, db * t.f_max);
    const double hi = da * t.f_max + std::max(db * t.f_min, db * t.f_max);
    return bucket_sort(pairs, parts, lo, hi, gen, cut.pool);
}

// x = a·f(i) over the ranks i; id = i.
Sorted single_list(const Tables& t, int a) {
    Sorted s;
    std::vector<std::pair<double, std::uint32_t>> v;
    for (std::size_t i = 0; i < t.f.size(); ++i) v.emplace_back(double(a) * t.f[i], static_cast<std::uint32_t>(i));
    std::sort(v.begin(), v.end());
    for (auto [x, id] : v) {
        s.v.push_back(x);
        s.id.push_back(id);
    }
    return s;
}

// y = R(r) + sign·c·f(l) over receivers r and ranks l; id = r << 16 | l.
Sorted receiver_list(const Tables& t, int c, int sign, const Cut& cut) {
    const std::size_t nr = t.rf.size(), n = t.f.size();
    const std::size_t parts = std::min(cut.parts(nr * n), nr);
    const double sc = double(sign) * c;
    auto gen = [&](std::size_t p, auto&& emit) {
        for (std::size_t r = nr * p / parts; r < nr * (p + 1) / parts; ++r)
            for (std::size_t l = 0; l < n; ++l)
                emit(t.rf[r] + sc * t.f[l], static_cast<std::uint32_t>(r << 16 | l));
    };
    const double lo = t.rf_min + std::min(sc * t.f_min, sc * t.f_max);
    const double hi = t.rf_max + std::max(sc * t.f_min, sc * t.f_max);
    return bucket_sort(nr * n, parts, lo, hi, gen, cut.pool);
}

// First index at or after which x holds values >= target, searched from a
// guess: galloping, so that a sweep whose targets move little pays little.
std::size_t seek(const double* x, std::size_t n, std::size_t at, double target) {
    if (at < n && x[at] < target) {
        std::size_t lo = at, step = 1;  // x[lo] < target
        while (lo + step < n && x[lo + step] < target) {
            lo += step;
            step *= 2;
        }
        return std::lower_bound(x + lo + 1, x + std::min(lo + step, n), target) - x;
    }
    std::size_t hi = at, step = 1;  // x[hi] >= target, or hi == n
    while (hi >= step && x[hi - step] >= target) {
        hi -= step;
        step *= 2;
    }
    return std::lower_bound(x + (hi >= step ? hi - step : 0), x + hi, target) - x;
}

// One sweep: the x list against the y list (negated and reversed when
// flip is set, which keeps it ascending), for products
// sa·x + c·f(l) whose sign is that of `negative`.
struct Sweep {
    const Sorted* x;
    const Sorted* y;
    bool flip;
    int sa, a, b, c, order;
    bool three, negative;
    double eps;  // rounding allowance between x - y and the product itself
};

template <bool Flip, bool Three>
void sweep_range(const Sweep& s, const Tables& t, std::size_t from, std::size_t to, std::vector<Hit>& out) {
    const double* xv = s.x->v.data();
    const std::uint32_t* xid = s.x->id.data();
    const std::size_t nx = s.x->v.size(), ny = s.y->v.size();
    const double* yv = s.y->v.data();
    const std::uint32_t* yid = s.y->id.data();
    const double sa = s.sa, c = s.c;
    std::size_t lo = 0;
    bool first = true;
    for (std::size_t q = from; q < to; ++q) {
        const std::size_t at = Flip ? ny - 1 - q : q;
        const double y = Flip ? -yv[at] : yv[at];
        const std::uint32_t r = yid[at] >> 16, l = yid[at] & 0xffffu;
        const double slack = window_slack(t.rf[r], t.rbw[r], t.bw[l], s.order);
        const double reach = slack + s.eps;
        if (first) {
            lo = std::lower_bound(xv, xv + nx, y - reach) - xv;
            first = false;
        } else {
            lo = seek(xv, nx, lo, y - reach);
        }
        for (std::size_t i = lo; i < nx && xv[i] <= y + reach; ++i) {
            const std::uint32_t id = xid[i];
            const std::uint32_t low = Three ? id >> 16 : id, mid = Three ? id & 0xffffu : 0;
            if ((Three ? mid : low) >= l) continue;  // not in the unique form
            const double p = sa * xv[i] + c * t.f[l];
            if (s.negative ? !(p < 0) : p < 0) continue;
            if (!in_window(p, t.rf[r], slack)) continue;
            Hit h{};
            h.offset = std::abs(p) - t.rf[r];
            h.rx = static_cast<std::uint16_t>(r);
            h.order = static_cast<std::uint8_t>(s.order);
            h.tx[0] = t.index[low];
            h.k[0] = static_cast<std::int8_t>(s.sa * s.a);
            if (Three) {
                h.tx[1] = t.index[mid];
                h.k[1] = static_cast<std::int8_t>(s.sa * s.b);
                h.tx[2] = t.index[l];
                h.k[2] = static_cast<std::int8_t>(s.c);
                h.terms = 3;
            } else {
                h.tx[1] = t.index[l];
                h.k[1] = static_cast<std::int8_t>(s.c);
                h.terms = 2;
            }
            out.push_back(h);
        }
    }
}

void sweep(const Sweep& s, const Tables& t, std::size_t from, std::size_t to, std::vector<Hit>& out) {
    if (s.flip) {
        s.three ? sweep_range<true, true>(s, t, from, to, out) : sweep_range<true, false>(s, t, from, to, out);
    } else {
        s.three ? sweep_range<false, true>(s, t, from, to, out) : sweep_range<false, false>(s, t, from, to, out);
    }
}

// The stretch of the (possibly flipped) y list that can meet the x list.
std::pair<std::size_t, std::size_t> reach_of(const Sweep& s, double widest) {
    const auto& xv = s.x->v;
    const auto& yv = s.y->v;
    if (xv.empty() || yv.empty()) return {0, 0};
    const double lo = xv.front() - widest, hi = xv.back() + widest;
    const std::size_t n = yv.size();
    // Count of y values below a bound, in the sweep's own order.
    auto below = [&](double v, bool inclusive) -> std::size_t {
        if (!s.flip)
            return inclusive ? std::upper_bound(yv.begin(), yv.end(), v) - yv.begin()
                             : std::lower_bound(yv.begin(), yv.end(), v) - yv.begin();
        // -y < v  <=>  y > -v
        return inclusive ? n - (std::lower_bound(yv.begin(), yv.end(), -v) - yv.begin())
                         : n - (std::upper_bound(yv.begin(), yv.end(), -v) - yv.begin());
    };
    return {below(lo, false), below(hi, true)};
}

// All sweeps of one x list: with sa = +1 the products a·x... + c·f(l),
// with sa = -1 their mirror -a·x... + c·f(l); each for a positive and a
// negative sum.  y_minus holds R - c·f(l), y_plus R + c·f(l).
void sweep_list(const Sorted& x, int a, int b, int c, int order, const Sorted& y_minus, const Sorted& y_plus,
                const Tables& t, const Cut& cut, std::vector<std::vector<Hit>>& found) {
    const Pool& pool = cut.pool;
    const bool three = b != 0;
    const double x_mag = x.v.empty() ? 0 : std::max(std::abs(x.v.front()), std::abs(x.v.back()));
    const double widest = window_slack(t.rf_max, t.rbw_max, t.bw_max, order);
    const double eps = 1e-14 * (x_mag + c * t.f_max + t.rf_max + widest);
    std::vector<Sweep> sweeps;
    // sa·x + c·f = R       x = R - c·f  (sa +1) or c·f - R  (sa -1)
    // sa·x + c·f = -R      x = -(R + c·f)  (sa +1) or R + c·f  (sa -1)
    sweeps.push_back({&x, &y_minus, false, +1, a, b, c, order, three, false, eps});
    sweeps.push_back({&x, &y_minus, true, -1, a, b, c, order, three, false, eps});
    sweeps.push_back({&x, &y_plus, true, +1, a, b, c, order, three, true, eps});
    sweeps.push_back({&x, &y_plus, false, -1, a, b, c, order, three, true, eps});
    struct Task {
        std::size_t sweep, from, to;
    };
    std::vector<Task> tasks;
    std::size_t work = 0;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        auto [from, to] = reach_of(sweeps[i], widest + eps);
        work += to - from;
        const std::size_t chunk =
            std::max<std::size_t>(cut.split_from / 4, (to - from) / (8 * std::size_t{pool.size()})) + 1;
        for (std::size_t q = from; q < to; q += chunk) tasks.push_back({i, q, std::min(q + chunk, to)});
    }
    const std::size_t base = found.size();
    found.resize(base + tasks.size());
    cut.run(tasks.size(), work, [&](std::size_t i) {
        sweep(sweeps[tasks[i].sweep], t, tasks[i].from, tasks[i].to, found[base + i]);
    });
}

// Gathers the hits of all sweeps in report order: grouped by receiver
// rank with a counting sort, then each receiver's hits sorted.
std::vector<Hit> in_report_order(const Site& site, std::vector<std::vector<Hit>>& found, const Cut& cut) {
    const auto rank = receiver_ranks(site);
    const std::size_t nr = site.rx.size();
    std::size_t work = 0;
    for (const auto& f : found) work += f.size();
    const std::size_t groups = std::min<std::size_t>(found.size(), work < cut.split_from ? 1 : cut.pool.size());
    std::vector<std::size_t> count(groups * nr + 1);
    auto group_of = [&](std::size_t g) { return std::pair{found.size() * g / groups, found.size() * (g + 1) / groups}; };
    cut.run(groups, work, [&](std::size_t g) {
        auto [b, e] = group_of(g);
        for (std::size_t i = b; i < e; ++i)
            for (const Hit& h : found[i]) ++count[rank[h.rx] * groups + g];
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
    std::vector<Hit> hits(total);
    cut.run(groups, work, [&](std::size_t g) {
        auto [b, e] = group_of(g);
        for (std::size_t i = b; i < e; ++i) {
            for (const Hit& h : found[i]) hits[count[rank[h.rx] * groups + g]++] = h;
            std::vector<Hit>().swap(found[i]);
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

std::vector<Hit> find_hits(const Site& site, Orders orders, Pool& pool, std::size_t split_from) {
    if (site.tx.size() > max_stations || site.rx.size() > max_stations)
        throw std::length_error("too many stations to search");
    const Tables t = make_tables(site);
    const Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    std::vector<std::vector<Hit>> found;
    if (t.f.size() >= 2 && !t.rf.empty()) {
        // The lead's coefficient c runs up to 8 (order 9, two tones); the
        // y lists are made once for each c that some wanted order uses.
        for (int c = 1; c <= 8; ++c) {
            std::vector<std::pair<int, int>> lists;  // (a, b): x lists that meet c; b = 0 for two tones
            for (int p = 2; p <= 9; ++p) {
                if (!orders.has(p)) continue;
                if (p - c >= 1) lists.emplace_back(p - c, 0);
                for (int a = 1; t.f.size() >= 3 && a < p - c; ++a)
                    for (int b : {p - c - a, -(p - c - a)}) lists.emplace_back(a, b);
            }
            if (lists.empty()) continue;
            const Sorted y_minus = receiver_list(t, c, -1, cut);
            const Sorted y_plus = receiver_list(t, c, +1, cut);
            for (auto [a, b] : lists) {
                const int order = c + a + std::abs(b);
                const Sorted x = b == 0 ? single_list(t, a) : pair_list(t, a, b, cut);
                sweep_list(x, a, b, c, order, y_minus, y_plus, t, cut, found);
            }
        }
    }
    return in_report_order(site, found, cut);
}

}  // namespace scan
