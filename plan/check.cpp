// Plain loops: for each member and each maker (or pair of makers) the one
// maker that brings the product nearest, found in the makers sorted by
// frequency; every product that reaches a fixed receiver, one by one.
#include "plan/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "plan/rules.h"
#include "rf/products.h"

namespace plan {

namespace {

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
    std::vector<std::string> names;
    CheckResult out;
    std::vector<const FixedStation*> rx;  // by frequency
    double widest_slack = 0;

    Tick guard(int k, int member) const {
        const Rules& r = p.groups[set[member].group].rules;
        return k == 0 ? r.im3x3 : r.two_tone(k);
    }

    std::vector<int> order;  // every maker, by frequency

    // The maker whose k-fold frequency is nearest to t, on either side, that
    // is none of the skipped ones; for each side the nearest such is the
    // closest there, so both together give the least |t - k·f|.
    template <class Seen>
    void nearest(Tick t, Tick k, const int (&skip)[3], Seen&& seen) const {
        auto pos = std::lower_bound(order.begin(), order.end(), t, [&](int i, Tick v) { return k * maker[i] < v; });
        auto skipped = [&](int i) { return i == skip[0] || i == skip[1] || i == skip[2]; };
        for (auto it = pos; it != order.end(); ++it)
            if (!skipped(*it)) {
                seen(*it);
                break;
            }
        for (auto it = pos; it != order.begin();) {
            --it;
            if (!skipped(*it)) {
                seen(*it);
                break;
            }
        }
    }

    // Member w's closest product of each order its group checks; one that
    // lies closer than the guard breaks the rule.
    void member(int w) {
        const int all = static_cast<int>(maker.size());
        const Tick fw = set[w].f;
        for (int k = 0; k <= 4; ++k) {
            const Tick g = guard(k, w);
            if (g == 0) continue;
            Closest mine;
            auto keep = [&](const Product& pr, Tick value) {
                Tick d = std::abs(value - fw);
                if (mine.distance < 0 || d < mine.distance) mine = Closest{d, pr};
            };
            for (int a = 0; a < all; ++a) {
                if (a == w) continue;
                if (k > 0) {
                    // (k+1)·a − k·b ≈ w
                    nearest((k + 1) * maker[a] - fw, k, {a, w, w}, [&](int b) {
                        keep(Product{k, a, b, -1}, (k + 1) * maker[a] - k * maker[b]);
                    });
                    continue;
                }
                for (int c = 0; c < all; ++c) {
                    if (c == a || c == w) continue;
                    // a + b − c ≈ w
                    nearest(fw + maker[c] - maker[a], 1, {a, c, w}, [&](int b) {
                        keep(Product{0, std::min(a, b), std::max(a, b), c}, maker[a] + maker[b] - maker[c]);
                    });
                }
            }
            if (mine.distance < 0) continue;
            if (mine.distance < g) {
                Tick value = mine.product.k == 0 ? maker[mine.product.a] + maker[mine.product.b] - maker[mine.product.c]
                                                 : (mine.product.k + 1) * maker[mine.product.a] - mine.product.k * maker[mine.product.b];
                out.broken.push_back(product_formula(mine.product, names) + " at " + at(p, value) + " is " +
                                     at(p, mine.distance) + " from " + names[w] + ", guard " + at(p, g));
            }
            Closest& c = out.closest[w];
            if (c.distance < 0 || mine.distance < c.distance) c = mine;
        }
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
        out.closest.assign(set.size(), Closest{});
        for (const auto& r : p.fixed_rx) {
            rx.push_back(&r);
            widest_slack = std::max(widest_slack, rf::window_slack(r.exact, r.bandwidth, 0, 9));
        }
        std::sort(rx.begin(), rx.end(), [](auto* a, auto* b) { return a->exact < b->exact; });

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
        order.resize(static_cast<std::size_t>(all));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int i, int j) { return maker[i] < maker[j]; });
        for (int w = 0; w < n; ++w) member(w);
        if (rx.empty()) return;
        // Products that reach a fixed receiver, each once.
        const CheckedTypes at_rx = receiver_types(p);
        for (int k = 1; k <= 4; ++k) {
            if (!at_rx.two_tone[k]) continue;
            for (int a = 0; a < all; ++a)
                for (int b = 0; b < all; ++b)
                    if (a != b) receivers(Product{k, a, b, -1}, two_tone_value(k, exact[a], exact[b]));
        }
        if (!at_rx.three_tone) return;
        for (int a = 0; a < all; ++a)
            for (int b = a + 1; b < all; ++b)
                for (int c = 0; c < all; ++c)
                    if (c != a && c != b) receivers(Product{0, a, b, c}, three_tone_value(exact[a], exact[b], exact[c]));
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
    Checker c{p, set, {}, {}, {}, {}, {}, {}, 0, {}};
    std::vector<int> count(p.groups.size(), 0);
    for (const auto& m : set) c.names.push_back(p.groups[m.group].name + " " + std::to_string(++count[m.group]));
    for (const auto& t : p.fixed_tx) c.names.push_back(t.name);
    c.run();
    c.out.names = c.names;
    return std::move(c.out);
}

}  // namespace plan
