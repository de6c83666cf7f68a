// The hits on a station they come from: at each receiver that is also a
// transmitter, the products of that transmitter with the others, found
// near the receiver's window in the transmitters sorted by frequency and
// tested as the search tests them.
#include "scan/self_hits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "scan/counter.h"

namespace scan {

using namespace counting;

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

// Each receiver that is also a transmitter and the transmitter of its
// station, found by id: (receiver, transmitter), in receiver order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> own_pairs(const Site& site) {
    std::vector<std::pair<int, std::uint32_t>> by_id;
    for (std::uint32_t t = 0; t < site.tx.size(); ++t)
        if (site.tx[t].id >= 0) by_id.emplace_back(site.tx[t].id, t);
    std::sort(by_id.begin(), by_id.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> own;
    for (std::uint32_t r = 0; r < site.rx.size(); ++r) {
        if (site.rx[r].id < 0) continue;
        auto at = std::lower_bound(by_id.begin(), by_id.end(), std::pair{site.rx[r].id, 0u});
        for (; at != by_id.end() && at->first == site.rx[r].id; ++at) own.emplace_back(r, at->second);
    }
    return own;
}

// The transmitters sorted by frequency: their places and frequencies.
struct ByFrequency {
    std::vector<std::uint32_t> tx;
    std::vector<double> f;
    explicit ByFrequency(const Counter& c) : tx(c.f.size()) {
        for (std::uint32_t t = 0; t < tx.size(); ++t) tx[t] = t;
        std::stable_sort(tx.begin(), tx.end(), [&](auto a, auto b) { return c.f[a] < c.f[b]; });
        for (auto t : tx) f.push_back(c.f[t]);
    }
};

// The products of transmitter t, of receiver r's own station, that may
// land in r's window, each handed to found(n, tx, k, p), which tests it.
template <class Found>
void own_products(const Site& site, const Counter& c, const ByFrequency& sorted, std::uint32_t r, std::uint32_t t,
                  const Found& found) {
    // A product of two transmitters of this station is found once, from the first.
    auto also_own = [&](std::uint32_t j) { return j < t && rf::same_station(site.tx[j], site.rx[r]); };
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
                    near_window(sorted.f, sorted.tx, kj, lead, rx, slack, [&](std::uint32_t j) {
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
                            near_window_pairs(sorted.f, sorted.tx, ki, kj, lead, lo, hi,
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

}  // namespace

LeftOut self_hits(const Site& site, Orders orders, Pool& pool, std::uint64_t kept_at_most) {
    const std::size_t nt = site.tx.size(), nr = site.rx.size();
    LeftOut out;
    out.figures.rx_by_order.assign(nr, {});
    out.figures.by_rx.assign(nr, 0);
    out.figures.by_tx.assign(nt, 0);
    const auto own = own_pairs(site);
    if (own.empty()) return out;
    if (nt > rf::max_stations || nr > rf::max_stations) throw std::length_error("too many stations to count");
    const Counter c(site, orders, pool);
    const ByFrequency sorted(c);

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
            own_products(site, c, sorted, r, t, [&, r = r](int n, const std::uint32_t* tx, const int* k, int p) {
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
            });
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

void leave_out(Summary& exact, const Summary& self) {
    if (self.hits == 0) return;
    exact.hits -= self.hits;
    for (int p = 0; p < 10; ++p) exact.by_order[p] -= self.by_order[p];
    for (std::size_t r = 0; r < exact.by_rx.size() && r < self.by_rx.size(); ++r) {
        exact.by_rx[r] -= self.by_rx[r];
        for (int p = 0; p < 10; ++p) exact.rx_by_order[r][p] -= self.rx_by_order[r][p];
    }
    for (std::size_t t = 0; t < exact.by_tx.size() && t < self.by_tx.size(); ++t) exact.by_tx[t] -= self.by_tx[t];
}


LeftOutShares::LeftOutShares(const LeftOut* left_out, const std::vector<std::int64_t>& part) : left_out_(left_out) {
    if (!left_out_) return;
    own_.assign(left_out_->figures.by_tx.begin(), left_out_->figures.by_tx.end());
    own_.resize(part.size(), 0);
    if (left_out_->all_kept)
        live_.assign(left_out_->takers.size(), true);
    else
        first_part_ = part;
}

std::int64_t LeftOutShares::of(std::uint32_t t, std::int64_t part) const {
    if (!left_out_) return 0;
    if (left_out_->all_kept || part == first_part_[t]) return own_[t];
    if (first_part_[t] <= 0) return 0;
    return std::int64_t(std::llround(double(own_[t]) * double(part) / double(first_part_[t])));
}

void LeftOutShares::take_away(std::uint32_t tx) {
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

}  // namespace scan
