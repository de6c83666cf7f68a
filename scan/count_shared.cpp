// The hits shared by one transmitter and each of the others: two-tone
// products tested at the receivers near them, three-tone ones counted in
// the sorted k·f(j) of each bandwidth class, over all receivers in one
// merge where no value lies near a window's end.
#include "scan/count_shared.h"

#include <cmath>
#include <limits>

namespace scan::counting {

namespace {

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

}  // namespace

SharedHits::SharedHits(const Counter& c) : c_(c) {
    for (double b : c.class_bw) {
        win_.push_back(windows_for(c, b));
        ends_.emplace_back(top_order + 1);
        for (int p = 2; p <= top_order; ++p)
            if (c.orders.has(p)) ends_.back()[p] = ends_of(c, win_.back()[p], p, b);
    }
}

// The hits that transmitters s and t take part in together, for every t in
// `left`: the transmitters still there but s.
std::vector<std::int64_t> SharedHits::with(std::uint32_t s, const std::vector<std::uint32_t>& left) const {
    const Counter& c = c_;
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
            for (int ks = 1; ks < p; ++ks) {
                if (c.orders.has2(p)) n += two_tone(s, t, ct, p, ks, rx_freq);
                for (int at = 1; c.orders.has3(p) && ks + at <= p - 1; ++at)
                    for (int kt : {at, -at}) n += three_tone(s, t, ct, p, ks, kt, K);
            }
        }
        shared[t] = n;
    });
    return shared;
}

// Two tones: ks·f(s) ± (p - ks)·f(t), at the receivers near it.
std::int64_t SharedHits::two_tone(std::uint32_t s, std::uint32_t t, int ct, int p, int ks,
                                  const std::vector<double>& rx_freq) const {
    const Counter& c = c_;
    const double d = c.delta(p);
    std::int64_t n = 0;
    for (int kt : {p - ks, ks - p}) {
        const std::uint32_t tx[2] = {s, t};
        const int co[2] = {ks, kt};
        const double at = std::abs(double(ks) * c.f[s] + double(kt) * c.f[t]);
        const double reach = ends_[ct][p].slack * (1 + 1e-6) + d;
        const auto [from, to] = between(rx_freq.data(), rx_freq.size(), at - reach, at + reach);
        for (std::size_t k = from; k < to; ++k)
            if (c.hits(2, tx, co, c.rx_by_freq[k], c.class_bw[ct], p)) ++n;
    }
    return n;
}

// Three tones: ks·f(s) + kt·f(t) + b·f(j), the j of each class among the
// sorted K[class][|b|].
std::int64_t SharedHits::three_tone(std::uint32_t s, std::uint32_t t, int ct, int p, int ks, int kt,
                                    const std::vector<std::vector<Sorted>>& K) const {
    const Counter& c = c_;
    const double d = c.delta(p);
    const int mb = p - ks - std::abs(kt);
    const double q = double(ks) * c.f[s] + double(kt) * c.f[t];
    std::int64_t n = 0;
    for (int m = 0; m < int(c.class_bw.size()); ++m) {
        const int cw = std::max(ct, m);
        const double w = c.class_bw[cw];
        const Ends& E = ends_[cw][p];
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
                    const Merged got = merged_count(K[m][mb], direct ? E.lo : E.neg_hi, direct ? E.hi : E.neg_lo, e, d);
                    if (!got.border) {
                        n += got.sure;
                        if (own) n -= holding(direct ? E.lo : E.neg_hi, direct ? E.hi : E.neg_lo, e, d, except_v);
                        continue;
                    }
                }
                for (auto r : c.rx_by_freq) {
                    const Window& wr = win_[cw][p][r];
                    if (!(wr.lo <= wr.hi)) continue;
                    const bool every = wr.lo < 4 * d;  // one interval, as for_both_sides
                    if (every && !plus) continue;
                    const double lo = every ? -wr.hi - q : plus ? wr.lo - q : -wr.hi - q;
                    const double hi = plus ? wr.hi - q : -wr.lo - q;
                    n += count_single(K[m][mb], b > 0 ? 1 : -1, except, except_v, lo, hi, d, every, [&](std::uint32_t j) {
                        const std::uint32_t tx[3] = {s, t, j};
                        const int co[3] = {ks, kt, b};
                        return c.hits(3, tx, co, r, w, p);
                    });
                }
            }
    }
    return n;
}

}  // namespace scan::counting
