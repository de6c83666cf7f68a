// The sweeps, and the test of each candidate they meet.
#include "scan/search_sweep.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace scan::search {

namespace {

// A candidate: x = mix.a·f(i) (+ mix.b·f(j)) near y, for the product
// sa·x + c·f(l) at receiver r; added when it is in the unique form, of the
// sign that `negative` asks for, and in the window.
inline void consider(double x, std::uint32_t id, const Mix& m, int sa, int c, bool negative, std::uint32_t r,
                     std::uint32_t l, const Tables& t, Found& found) {
    const std::uint32_t low = m.b != 0 ? id >> 16 : id, mid = id & 0xffffu;
    if (m.by_rank ? low >= l || (m.b != 0 && mid >= l) : low == l || (m.b != 0 && mid == l))
        return;  // another transmitter is the lead, or l is one of the others
    if (const double p = double(sa) * x + double(c) * t.f[l]; negative ? !(p < 0) : p < 0) return;
    // The terms in input order, the first positive, and the product summed
    // so: its rounding, and so the order of hits that print alike, is then
    // the same whichever way the search met it.  Each term is sorted as one
    // number, transmitter above coefficient, with min and max.
    auto term = [](std::uint32_t tx, int k) { return tx << 8 | static_cast<std::uint32_t>(k + 128); };
    const int terms = m.b != 0 ? 3 : 2;
    std::uint32_t t0 = term(t.index[low], sa * m.a);
    std::uint32_t t1 = m.b != 0 ? term(t.index[mid], sa * m.b) : term(t.index[l], c);
    std::uint32_t t2 = m.b != 0 ? term(t.index[l], c) : ~0u;
    const std::uint32_t least = std::min(t0, t1), most = std::max(t0, t1);
    t0 = std::min(least, t2);
    t2 = std::max(least, t2);
    t1 = std::min(most, t2);
    t2 = std::max(most, t2);
    const std::uint32_t tx[3] = {t0 >> 8, t1 >> 8, terms == 3 ? t2 >> 8 : 0};
    int k[3] = {int(t0 & 0xff) - 128, int(t1 & 0xff) - 128, terms == 3 ? int(t2 & 0xff) - 128 : 0};
    if (k[0] < 0) k[0] = -k[0], k[1] = -k[1], k[2] = -k[2];
    const double p = rf::product_sum(terms, k, [&](int i) { return t.site_f[tx[i]]; });
    const double rf = t.rf[r];
    const double bw = std::max({t.bw[l], t.bw[low], m.b != 0 ? t.bw[mid] : 0.0});
    if (!in_window(p, rf, window_slack(rf, t.rbw[r], bw, m.order))) return;
    const double size = std::abs(std::abs(p) - rf);
    if (size > t.most || size <= t.above) return;
    if (is_dc(p, rf, t.rbw[r], bw, m.order)) return;
    // A hit keeps its coefficients and order in 8 bits.
    assert(m.order <= 9 && std::abs(k[0]) <= 9 && std::abs(k[1]) <= 9 && std::abs(k[2]) <= 9);
    Hit h;
    h.rx = static_cast<std::uint32_t>(r);
    h.order = static_cast<std::uint8_t>(m.order);
    h.terms = static_cast<std::uint8_t>(terms);
    for (int i = 0; i < 3; ++i) {
        h.tx[i] = static_cast<std::uint32_t>(tx[i]);
        h.k[i] = static_cast<std::int8_t>(k[i]);
    }
    h.offset = std::abs(p) - rf;
    found.add(h);
}

// Moves `at` up to the first i with value(i) >= bottom: four at a time and
// without a branch on each, as the step is short and its length random,
// so that a loop would mispredict its end.
template <class Value>
inline void advance(std::size_t& at, std::size_t n, const Value& value, double bottom) {
    for (std::size_t k = 4; k == 4 && at + 4 <= n; at += k)
        k = std::size_t{value(at) < bottom} + std::size_t{value(at + 1) < bottom} +
            std::size_t{value(at + 2) < bottom} + std::size_t{value(at + 3) < bottom};
    while (at < n && value(at) < bottom) ++at;
}

// The y entries in positions [from, to) against the x list and against -x
// (the x list negated and reversed, still ascending), for the products
// sa·x + c·f(l), in one pass with a cursor in each:
//   y = R - c·f:   x near y (sa +1), or -x near y (sa -1):  P near R
//   y = R + c·f:   x near y (sa -1), or -x near y (sa +1):  P near -R
// The windows' low ends rise, so the lowest x and -x in reach only move up.
void sweep_part(const List& x, const std::vector<Mix>& mixes, int c, const List& y, std::size_t from,
                std::size_t to, int order, double eps, const Tables& t, Found& found) {
    const double* xv = x.v.data();
    const std::size_t nx = x.size();
    auto up = [&](std::size_t i) { return xv[i]; };
    auto down = [&](std::size_t i) { return -xv[nx - 1 - i]; };
    auto first_at_or_above = [&](const auto& value, double v) {
        std::size_t b = 0, e = nx;
        while (b < e) {
            const std::size_t m = b + (e - b) / 2;
            if (value(m) < v)
                b = m + 1;
            else
                e = m;
        }
        return b;
    };
    const double* low = y.v.data();
    const std::uint32_t* yid = y.id.data();
    const std::uint8_t* plus = y.mix.data();
    std::size_t at_up = 0, at_down = 0;
    if (from < to) {
        at_up = first_at_or_above(up, low[from]);
        at_down = first_at_or_above(down, low[from]);
    }
    for (std::size_t q = from; q < to; ++q) {
        const double bottom = low[q];
        advance(at_up, nx, up, bottom);
        advance(at_down, nx, down, bottom);
        const std::uint32_t r = yid[q] >> 16, l = yid[q] & 0xffffu;
        const bool negative = plus[q] != 0;
        const double top = window_top(t, bottom, r, l, order, eps);
        for (std::size_t i = at_up; i < nx && up(i) <= top; ++i)
            consider(xv[i], x.id[i], mixes[x.mix[i]], negative ? -1 : +1, c, negative, r, l, t, found);
        for (std::size_t i = at_down; i < nx && down(i) <= top; ++i) {
            const std::size_t k = nx - 1 - i;
            consider(xv[k], x.id[k], mixes[x.mix[k]], negative ? +1 : -1, c, negative, r, l, t, found);
        }
    }
}

}  // namespace

void sweep_group(const List& x, const std::vector<Mix>& mixes, int c, const List& y, int order, double eps,
                 const Tables& t, const Cut& cut, Found& found) {
    if (x.size() == 0 || y.size() == 0) return;
    const std::size_t chunk = std::max<std::size_t>(cut.split_from / 4, y.size() / (16 * std::size_t{cut.pool.size()})) + 1;
    const std::size_t tasks = (y.size() + chunk - 1) / chunk;
    cut.run(tasks, y.size() + 2 * x.size(), [&](std::size_t k) {
        sweep_part(x, mixes, c, y, k * chunk, std::min(y.size(), (k + 1) * chunk), order, eps, t, found);
    });
}

void two_tones(const std::vector<Mix>& mixes, int c, const Tables& t, const Cut& cut, Found& found) {
    const std::size_t n = t.f.size(), nr = t.rf.size();
    const std::size_t work = n * (n + nr) * mixes.size() * 4;
    const std::size_t pieces = std::min(work < cut.split_from ? 1 : 16 * std::size_t{cut.pool.size()}, n);
    cut.run(pieces, work, [&](std::size_t piece) {
        std::vector<double> xv(n);
        for (std::size_t m = 0; m < mixes.size(); ++m) {
            const Mix& mix = mixes[m];
            for (std::size_t q = 0; q < n; ++q) xv[q] = double(mix.a) * t.f[t.by_freq[q]];
            for (std::uint32_t l = static_cast<std::uint32_t>(n * piece / pieces); l < n * (piece + 1) / pieces; ++l) {
                const double cl = double(c) * t.f[l];
                const double lead = lead_part(t, l, mix.order) + 1e-14 * (mix.a * t.f_max + cl + t.rf_max);
                for (int sa : {+1, -1})
                    for (bool negative : {false, true}) {
                        const Tables::Keyed& order = t.by_key[(negative ? -sa : sa) > 0 ? 0 : 1];
                        const double shift = -sa * cl - lead;
                        std::size_t lo = 0;
                        for (std::size_t k = 0; k < nr; ++k) {
                            if (!t.may_lead(order.rx[k], l, c)) continue;
                            const double bottom = order.key[k] + shift;
                            for (std::size_t step = 4; step == 4 && lo + 4 <= n; lo += step)
                                step = std::size_t{xv[lo] < bottom} + std::size_t{xv[lo + 1] < bottom} +
                                       std::size_t{xv[lo + 2] < bottom} + std::size_t{xv[lo + 3] < bottom};
                            while (lo < n && xv[lo] < bottom) ++lo;
                            const std::uint32_t r = order.rx[k];
                            const double top = bottom + 2 * (rx_part(t, r) + lead);
                            for (std::size_t i = lo; i < n && xv[i] <= top; ++i)
                                consider(xv[i], t.by_freq[i], mix, sa, c, negative, r, l, t, found);
                        }
                    }
            }
        }
    });
}

}  // namespace scan::search
