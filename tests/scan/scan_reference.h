// Reference searches for straymix-scan, simple enough to be right by
// reading: the tests compare the fast search with them hit for hit, and the
// benchmark times the second one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "scan/search.h"
#include "rf/site.h"

namespace scan_ref {

// A receiver's frequency on a product of two or three of the transmitters
// (f and bw on a grid of whole units), the coefficients summing in size
// to `order`: at the window's limit, just inside or past it, or on the
// product itself.  rbw is made even with the limit, so the limit stays on
// the grid.
inline long on_a_product(std::mt19937& rng, const std::vector<long>& f, const std::vector<long>& bw, int order,
                         long& rbw) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int n = static_cast<int>(f.size());
    const int terms = n >= 3 && order >= 3 && pick(0, 1) ? 3 : 2;
    std::vector<int> who(n);
    for (int i = 0; i < n; ++i) who[i] = i;
    std::shuffle(who.begin(), who.end(), rng);
    std::vector<int> k(terms, 1);
    for (int left = order - terms; left > 0; --left) ++k[pick(0, terms - 1)];
    long p = 0, widest = 0;
    for (int t = 0; t < terms; ++t) {
        p += (pick(0, 1) ? 1 : -1) * k[t] * f[who[t]];
        widest = std::max(widest, bw[who[t]]);
    }
    rbw += (rbw + order * widest) % 2;
    const long limit = (rbw + order * widest) / 2;
    const long edge[] = {limit, limit - 1, limit + 1, 0};
    return std::max(std::labs(p) + (pick(0, 1) ? 1 : -1) * edge[pick(0, 3)], 0L);
}

// The calculator's orders two times in three, else a random non-empty set.
inline scan::Orders random_orders(std::mt19937& rng) {
    if (rng() % 3 != 0) return {};
    scan::Orders o{0};
    while (o.mask == 0)
        for (int p = 2; p <= 9; ++p)
            if (rng() % 3 == 0) o.mask |= 1u << p;
    return o;
}

// The orders of a list, such as {3, 5}.
inline scan::Orders orders_of(std::initializer_list<int> list) {
    scan::Orders o{0};
    for (int p : list) o.mask |= 1u << p;
    return o;
}

// A product in one receiver's window, named by what it is: the receiver and
// the (transmitter, coefficient) terms in transmitter order, the first
// coefficient positive (a product and its negative are one product).
struct Key {
    int rx = 0;
    int order = 0;
    std::vector<std::pair<int, int>> terms;
    auto operator<=>(const Key&) const = default;
};

inline Key canonical(int rx, int order, std::vector<std::pair<int, int>> terms) {
    std::sort(terms.begin(), terms.end());
    if (terms.front().second < 0)
        for (auto& t : terms) t.second = -t.second;
    return {rx, order, std::move(terms)};
}

inline Key key_of(const scan::Hit& h) {
    std::vector<std::pair<int, int>> terms;
    for (int i = 0; i < h.terms; ++i) terms.emplace_back(h.tx[i], h.k[i]);
    return canonical(h.rx, h.order, std::move(terms));
}

// The window rule as the user is told it: |product - receiver| at most half
// of (receiver bandwidth + order x widest transmitter bandwidth), with 1e-9
// relative slack.
inline bool hits(double product, const scan::Station& rx, double tx_bw, int order) {
    const double limit = (rx.bandwidth + order * tx_bw) / 2;
    return std::abs(std::abs(product) - rx.freq) <= limit + 1e-9 * (rx.freq + limit);
}

// A product at 0, within the 1e-9 slack of the receiver's window, is a DC
// term: never a hit.
inline bool dc(double product, const scan::Station& rx, double tx_bw, int order) {
    return std::abs(product) <= 1e-9 * (rx.freq + (rx.bandwidth + order * tx_bw) / 2);
}

// Every coefficient vector over every ordered tuple of distinct
// transmitters, against every receiver; duplicates fall together in the set.
// Three-tone products are of the orders `orders3` when it is given, of
// `orders` otherwise.
inline std::set<Key> brute_force(const scan::Site& site, scan::Orders orders,
                                 std::optional<scan::Orders> orders3 = std::nullopt) {
    const scan::Orders three = orders3.value_or(orders);
    std::set<Key> out;
    const int n = static_cast<int>(site.tx.size());
    auto test = [&](std::vector<std::pair<int, int>> terms, int order) {
        double p = 0, bw = 0;
        for (auto [t, k] : terms) {
            p += k * site.tx[t].freq;
            bw = std::max(bw, site.tx[t].bandwidth);
        }
        for (int r = 0; r < static_cast<int>(site.rx.size()); ++r)
            if (hits(p, site.rx[r], bw, order) && !dc(p, site.rx[r], bw, order))
                out.insert(canonical(r, order, terms));
    };
    for (int order = 2; order <= 9; ++order) {
        if (!orders.has(order) && !three.has(order)) continue;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                if (b == a) continue;
                if (orders.has(order))
                    for (int m = 1; m < order; ++m)
                        for (int s : {-1, 1}) test({{a, m}, {b, s * (order - m)}}, order);
                if (!three.has(order)) continue;
                for (int c = 0; c < n; ++c) {
                    if (c == a || c == b) continue;
                    for (int ka = -order; ka <= order; ++ka)
                        for (int kb = -order; kb <= order; ++kb) {
                            const int rest = order - std::abs(ka) - std::abs(kb);
                            if (ka == 0 || kb == 0 || rest < 1) continue;
                            for (int kc : {-rest, rest}) test({{a, ka}, {b, kb}, {c, kc}}, order);
                        }
                }
            }
    }
    return out;
}

// What most tools do: every pair and every triple of transmitters, each
// product once (first coefficient positive), tried against every receiver.
// Work N³ × R.
inline std::vector<Key> every_triple(const scan::Site& site, scan::Orders orders) {
    struct Mix {
        int a, b, c, order;
    };
    std::vector<Mix> two, three;
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        for (int a = 1; a < p; ++a) {
            two.push_back({a, p - a, 0, p});
            two.push_back({a, a - p, 0, p});
            for (int b = -(p - a - 1); b <= p - a - 1; ++b) {
                const int rest = p - a - std::abs(b);
                if (b == 0 || rest < 1) continue;
                three.push_back({a, b, rest, p});
                three.push_back({a, b, -rest, p});
            }
        }
    }
    std::vector<Key> out;
    const int n = static_cast<int>(site.tx.size()), nr = static_cast<int>(site.rx.size());
    const auto& tx = site.tx;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double bw2 = std::max(tx[i].bandwidth, tx[j].bandwidth);
            for (const Mix& m : two) {
                const double p = m.a * tx[i].freq + m.b * tx[j].freq;
                for (int r = 0; r < nr; ++r)
                    if (hits(p, site.rx[r], bw2, m.order) && !dc(p, site.rx[r], bw2, m.order)) out.push_back({r, m.order, {{i, m.a}, {j, m.b}}});
            }
            for (int k = j + 1; k < n; ++k) {
                const double bw3 = std::max(bw2, tx[k].bandwidth);
                for (const Mix& m : three) {
                    const double p = m.a * tx[i].freq + m.b * tx[j].freq + m.c * tx[k].freq;
                    for (int r = 0; r < nr; ++r)
                        if (hits(p, site.rx[r], bw3, m.order) && !dc(p, site.rx[r], bw3, m.order))
                            out.push_back({r, m.order, {{i, m.a}, {j, m.b}, {k, m.c}}});
                }
            }
        }
    return out;
}

}  // namespace scan_ref
