// Plain loops over every pair and triple of makers; members near each
// product are found in the sorted set, walking outward as far as any
// member's closest product so far.
#include "plan/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "plan/rules.h"
#include "rf/products.h"

namespace plan {

namespace {

constexpr Tick none = std::numeric_limits<Tick>::max();

std::string at(const Problem& p, Tick t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", p.decimals, p.unit(t));
    return buf;
}

struct Checker {
    const Problem& p;
    const std::vector<Chosen>& set;
    std::vector<Tick> maker;       // chosen then fixed transmitters
    std::vector<double> exact, bw;
    std::vector<int> by_freq;      // chosen, sorted by frequency
    std::vector<std::string> names;
    CheckResult out;
    Tick limit = none;             // no closest product is farther than this
    std::vector<const FixedStation*> rx;  // by frequency
    double widest_slack = 0;

    Tick guard(int k, int member) const {
        const Rules& r = p.groups[set[member].group].rules;
        return k == 0 ? r.im3x3 : r.two_tone(k);
    }

    void note(const Product& pr, Tick value) {
        // Members within the walk, outward on both sides of the product.
        auto pos = std::lower_bound(by_freq.begin(), by_freq.end(), value,
                                    [&](int i, Tick v) { return set[i].f < v; });
        auto visit = [&](int w) {
            if (w == pr.a || w == pr.b || w == pr.c) return;
            Tick g = guard(pr.k, w);
            if (g == 0) return;
            Tick d = std::abs(value - set[w].f);
            if (d < g) {
                out.broken.push_back(product_formula(pr, names) + " at " + at(p, value) + " is " + at(p, d) +
                                     " from " + names[w] + ", guard " + at(p, g));
            }
            Closest& c = out.closest[w];
            if (c.distance < 0 || d < c.distance) c = Closest{d, pr};
        };
        for (auto it = pos; it != by_freq.end() && (limit == none || set[*it].f - value <= limit); ++it) visit(*it);
        for (auto it = pos; it != by_freq.begin();) {
            --it;
            if (limit != none && value - set[*it].f > limit) break;
            visit(*it);
        }
    }

    void refresh_limit() {
        Tick most = 0;
        for (std::size_t w = 0; w < set.size(); ++w) {
            bool checks = false;
            for (int k = 0; k <= 4; ++k) checks = checks || guard(k, static_cast<int>(w)) > 0;
            if (!checks) continue;
            if (out.closest[w].distance < 0) return;  // not met yet: no limit
            most = std::max(most, out.closest[w].distance);
        }
        limit = most;
    }

    void receivers(const Product& pr, double value) {
        if (rx.empty()) return;
        const int n = static_cast<int>(set.size());
        if (pr.a >= n && pr.b >= n && (pr.c < 0 || pr.c >= n)) return;  // the site's own products
        double widest = std::max(bw[pr.a], bw[pr.b]);
        if (pr.c >= 0) widest = std::max(widest, bw[pr.c]);
        double v = std::abs(value);
        auto from = std::lower_bound(rx.begin(), rx.end(), v - widest_slack - 5 * widest,
                                     [](const FixedStation* r, double f) { return r->exact < f; });
        for (auto it = from; it != rx.end() && (*it)->exact <= v + widest_slack + 5 * widest; ++it)
            if (hits_receiver(**it, value, pr.order(), widest))
                out.broken.push_back(product_formula(pr, names) + " falls into the window of receiver " + (*it)->name);
    }

    void run() {
        const int n = static_cast<int>(set.size());
        for (const auto& c : set) {
            maker.push_back(c.f);
            exact.push_back(p.unit(c.f));
            bw.push_back(p.groups[c.group].bandwidth);
        }
        for (const auto& t : p.fixed_tx) {
            maker.push_back(t.freq);
            exact.push_back(t.exact);
            bw.push_back(t.bandwidth);
        }
        const int all = static_cast<int>(maker.size());
        by_freq.resize(set.size());
        std::iota(by_freq.begin(), by_freq.end(), 0);
        std::sort(by_freq.begin(), by_freq.end(), [&](int i, int j) { return set[i].f < set[j].f; });
        out.closest.assign(set.size(), Closest{});
        for (const auto& r : p.fixed_rx) {
            rx.push_back(&r);
            widest_slack = std::max(widest_slack, rf::window_slack(r.exact, r.bandwidth, 0, 9));
        }
        std::sort(rx.begin(), rx.end(), [](auto* a, auto* b) { return a->exact < b->exact; });
        const CheckedTypes types = checked_types(p);

        // Spacing, among neighbours in frequency as far as the widest
        // spacing reaches; carriers in fixed receivers' windows.
        Tick widest = 1;
        for (const auto& g : p.groups) widest = std::max(widest, g.rules.tx_tx);
        std::vector<int> by_maker(static_cast<std::size_t>(all));
        std::iota(by_maker.begin(), by_maker.end(), 0);
        std::sort(by_maker.begin(), by_maker.end(), [&](int i, int j) { return maker[i] < maker[j]; });
        for (std::size_t x = 0; x < by_maker.size(); ++x)
            for (std::size_t y = x + 1; y < by_maker.size() && maker[by_maker[y]] - maker[by_maker[x]] < widest; ++y) {
                int i = by_maker[x], j = by_maker[y];
                if (i >= n && j >= n) continue;  // two fixed transmitters
                Tick need = 1;
                if (i < n) need = std::max(need, p.groups[set[i].group].rules.tx_tx);
                if (j < n) need = std::max(need, p.groups[set[j].group].rules.tx_tx);
                Tick d = maker[by_maker[y]] - maker[by_maker[x]];
                if (d < need) out.broken.push_back(names[i] + " and " + names[j] + " are " + at(p, d) + " apart");
            }
        for (int i = 0; i < n; ++i)
            for (const auto& r : p.fixed_rx)
                if (hits_receiver(r, exact[i], 1, bw[i]))
                    out.broken.push_back(names[i] + " is inside the window of receiver " + r.name);
        for (int k = 1; k <= 4; ++k) {
            if (!types.two_tone[k]) continue;
            for (int a = 0; a < all; ++a)
                for (int b = 0; b < all; ++b) {
                    if (a == b) continue;
                    Product pr{k, a, b, -1};
                    note(pr, (k + 1) * maker[a] - k * maker[b]);
                    receivers(pr, two_tone_value(k, exact[a], exact[b]));
                }
        }
        refresh_limit();
        if (!types.three_tone) return;
        for (int a = 0; a < all; ++a) {
            for (int b = a + 1; b < all; ++b)
                for (int c = 0; c < all; ++c) {
                    if (c == a || c == b) continue;
                    Product pr{0, a, b, c};
                    note(pr, maker[a] + maker[b] - maker[c]);
                    receivers(pr, three_tone_value(exact[a], exact[b], exact[c]));
                }
            refresh_limit();
        }
    }
};

}  // namespace

std::string product_formula(const Product& pr, const std::vector<std::string>& names, bool ascii) {
    const std::string minus = ascii ? " - " : " \u2212 ", times = ascii ? "*" : "\u00b7";
    if (pr.k == 0) return names[pr.a] + " + " + names[pr.b] + minus + names[pr.c];
    return std::to_string(pr.k + 1) + times + names[pr.a] + minus +
           (pr.k > 1 ? std::to_string(pr.k) + times : std::string()) + names[pr.b];
}

CheckResult check_plan(const Problem& p, const std::vector<Chosen>& set) {
    Checker c{p, set, {}, {}, {}, {}, {}, {}, none, {}, 0};
    std::vector<int> count(p.groups.size(), 0);
    for (const auto& m : set) c.names.push_back(p.groups[m.group].name + " " + std::to_string(++count[m.group]));
    for (const auto& t : p.fixed_tx) c.names.push_back(t.name);
    c.run();
    c.out.names = c.names;
    return std::move(c.out);
}

}  // namespace plan
