// Plain loops: for each member and each maker (or pair of makers) the one
// maker that brings the product nearest, found among the makers of each
// zone sorted by frequency; every product that reaches a fixed receiver,
// one by one.
#include "plan/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "plan/rules.h"
#include "rf/products.h"

namespace plan {

namespace {

std::string at(const Problem& p, Tick t) { return tick_text(p, t); }

struct Maker {
    Tick f = 0;
    double exact = 0, bw = 0;
    int group = -1;  // -1 for a fixed transmitter, which is never a victim
    int zone = -1;   // -1: every zone's
    bool chosen = false;
};

// Makers of one zone, chosen or not, by frequency: the nearest of each
// such bucket is the nearest under the guards that apply to it.
struct Bucket {
    int zone = -1;
    bool chosen = false;
    std::vector<int> by_f;
};

// The nearest product that breaks a guard, kept for the message.
struct Breach {
    Product pr;
    Tick d = -1, g = 0, value = 0;
    bool across = false;
};

struct Checker {
    const Problem& p;
    const std::vector<Chosen>& set;
    std::vector<Maker> makers;  // chosen, fixed transmitters, existing channels
    std::vector<std::string> names;
    std::vector<Bucket> buckets;
    CheckResult out;
    std::vector<const FixedStation*> rx;  // by frequency
    double widest_slack = 0;
    bool zoned = false;

    Tick guard(int k, int w, bool across) const {
        const Group& g = p.groups[makers[w].group];
        const Rules& r = across ? g.across : g.rules;
        return k == 0 ? r.im3x3 : r.two_tone(k);
    }
    Tick value(const Product& pr) const {
        return pr.k == 0 ? makers[pr.a].f + makers[pr.b].f - makers[pr.c].f
                         : (pr.k + 1) * makers[pr.a].f - pr.k * makers[pr.b].f;
    }
    void broke(const std::string& text, std::array<int, 4> who) {
        out.broken.push_back(text);
        out.broken_by.push_back(who);
    }

    // The maker of the bucket whose k-fold frequency is nearest to t, on
    // either side, that is none of the skipped ones; for each side the
    // nearest such is the closest there, so both together give the least
    // |t - k·f|.
    template <class Seen>
    void nearest(const Bucket& bucket, Tick t, Tick k, const int (&skip)[3], Seen&& seen) const {
        const auto& order = bucket.by_f;
        auto pos = std::lower_bound(order.begin(), order.end(), t, [&](int i, Tick v) { return k * makers[i].f < v; });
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

    // Member w's closest product of each order its group checks; the
    // nearest that lies closer than its guard breaks the rule.  An existing
    // channel is judged on the products that a chosen one takes part in.
    void member(int w) {
        const int all = static_cast<int>(makers.size());
        const Tick fw = makers[w].f;
        const bool chosen_w = makers[w].chosen;
        for (int k = 0; k <= 4; ++k) {
            if (guard(k, w, false) == 0) continue;
            Closest mine;
            Breach worst;
            auto keep = [&](const Product& pr, bool across) {
                const Tick v = value(pr), d = std::abs(v - fw), g = guard(k, w, across);
                if (mine.distance < 0 || d < mine.distance) mine = Closest{d, pr};
                if (d < g && (worst.d < 0 || d < worst.d)) worst = Breach{pr, d, g, v, across};
            };
            for (int a = 0; a < all; ++a) {
                if (a == w) continue;
                const bool by_chosen = chosen_w || makers[a].chosen;
                for (int c = k > 0 ? -1 : 0; c < (k > 0 ? 0 : all); ++c) {
                    if (k == 0 && (c == a || c == w)) continue;
                    const bool any_chosen = by_chosen || (c >= 0 && makers[c].chosen);
                    for (const Bucket& bucket : buckets) {
                        if (!any_chosen && !bucket.chosen) continue;
                        const bool across =
                            zoned && p.across({makers[a].zone, makers[w].zone, c < 0 ? -1 : makers[c].zone, bucket.zone});
                        if (k > 0)  // (k+1)·a − k·b ≈ w
                            nearest(bucket, (k + 1) * makers[a].f - fw, k, {a, w, w},
                                    [&](int b) { keep(Product{k, a, b, -1}, across); });
                        else  // a + b − c ≈ w
                            nearest(bucket, fw + makers[c].f - makers[a].f, 1, {a, c, w},
                                    [&](int b) { keep(Product{0, std::min(a, b), std::max(a, b), c}, across); });
                    }
                }
            }
            if (worst.d >= 0)
                broke(product_formula(worst.pr, names) + " at " + at(p, worst.value) + " is " + at(p, worst.d) + " from " +
                          names[w] + ", guard " + at(p, worst.g) + (worst.across ? " between zones" : ""),
                      {worst.pr.a, worst.pr.b, worst.pr.c, w});
            if (!chosen_w || mine.distance < 0) continue;
            Closest& c = out.closest[w];
            if (c.distance < 0 || mine.distance < c.distance) c = mine;
        }
    }

    void receivers(const Product& pr, double value) {
        if (rx.empty()) return;
        const int n = static_cast<int>(set.size());
        if (pr.a >= n && pr.b >= n && (pr.c < 0 || pr.c >= n)) return;  // the site's own products
        double widest = std::max(makers[pr.a].bw, makers[pr.b].bw);
        if (pr.c >= 0) widest = std::max(widest, makers[pr.c].bw);
        double v = std::abs(value);
        auto from = std::lower_bound(rx.begin(), rx.end(), v - widest_slack - 5 * widest,
                                     [](const FixedStation* r, double f) { return r->exact < f; });
        for (auto it = from; it != rx.end() && (*it)->exact <= v + widest_slack + 5 * widest; ++it)
            if (hits_receiver(**it, value, pr.order(), widest))
                broke(product_formula(pr, names) + " falls into the window of receiver " + (*it)->name,
                      {pr.a, pr.b, pr.c, -1});
    }

    void gather() {
        for (const auto& c : set) {
            const Group& g = p.groups[c.group];
            makers.push_back(Maker{c.f, p.unit(c.f), g.bandwidth, c.group, g.zone, true});
        }
        for (const auto& t : p.fixed_tx) makers.push_back(Maker{t.freq, t.exact, t.bandwidth, -1, -1, false});
        for (const auto& e : p.existing) {
            const Group& g = p.groups[e.group];
            makers.push_back(Maker{e.freq, e.exact, g.bandwidth, e.group, g.zone, false});
        }
        zoned = p.zones.size() > 1;
        for (int i = 0; i < static_cast<int>(makers.size()); ++i) {
            const Maker& m = makers[i];
            auto it = std::find_if(buckets.begin(), buckets.end(),
                                   [&](const Bucket& b) { return b.zone == m.zone && b.chosen == m.chosen; });
            if (it == buckets.end()) it = buckets.insert(buckets.end(), Bucket{m.zone, m.chosen, {}});
            it->by_f.push_back(i);
        }
        for (auto& b : buckets)
            std::sort(b.by_f.begin(), b.by_f.end(), [&](int i, int j) { return makers[i].f < makers[j].f; });
        for (const auto& r : p.fixed_rx) {
            rx.push_back(&r);
            widest_slack = std::max(widest_slack, rf::window_slack(r.exact, r.bandwidth, 0, 9));
        }
        std::sort(rx.begin(), rx.end(), [](auto* a, auto* b) { return a->exact < b->exact; });
    }

    // Spacing, among neighbours in frequency as far as the widest spacing
    // reaches, within a zone (across zones never equal only).
    void spacing() {
        Tick widest = 1;
        for (const auto& g : p.groups) widest = std::max(widest, g.rules.tx_tx);
        std::vector<int> by_f(makers.size());
        std::iota(by_f.begin(), by_f.end(), 0);
        std::sort(by_f.begin(), by_f.end(), [&](int i, int j) { return makers[i].f < makers[j].f; });
        for (std::size_t x = 0; x < by_f.size(); ++x)
            for (std::size_t y = x + 1; y < by_f.size() && makers[by_f[y]].f - makers[by_f[x]].f < widest; ++y) {
                const int i = by_f[x], j = by_f[y];
                if (!makers[i].chosen && !makers[j].chosen) continue;
                Tick need = 1;
                if (!(zoned && p.across({makers[i].zone, makers[j].zone})))
                    for (int m : {i, j})
                        if (makers[m].group >= 0) need = std::max(need, p.groups[makers[m].group].rules.tx_tx);
                const Tick d = makers[j].f - makers[i].f;
                if (d < need) broke(names[i] + " and " + names[j] + " are " + at(p, d) + " apart", {i, j, -1, -1});
            }
    }

    // Each chosen channel's own place: in its group's ranges, its band
    // clear of every exclusion, its carrier out of every receiver's window.
    void places() {
        for (int i = 0; i < static_cast<int>(set.size()); ++i) {
            const Group& g = p.groups[set[i].group];
            const Tick f = set[i].f;
            const bool in_range = g.ranges.empty() || std::any_of(g.ranges.begin(), g.ranges.end(), [&](const Interval& r) {
                                      return f >= r.lo && f <= r.hi;
                                  });
            if (!in_range) broke(names[i] + " at " + at(p, f) + " is outside the ranges of group " + g.name, {i, -1, -1, -1});
            if (const int e = excluding(p, g, f); e >= 0)
                broke(names[i] + " at " + at(p, f) + (g.bandwidth > 0 || g.edge_guard > 0 ? " with its band" : "") +
                          " reaches into " + exclusion_name(p, static_cast<std::size_t>(e)) + " " + at(p, p.excluded[e].lo) +
                          "-" + at(p, p.excluded[e].hi),
                      {i, -1, -1, -1});
            for (const auto& r : p.fixed_rx)
                if (hits_receiver(r, makers[i].exact, 1, makers[i].bw))
                    broke(names[i] + " is inside the window of receiver " + r.name, {i, -1, -1, -1});
        }
    }

    void run() {
        gather();
        const int all = static_cast<int>(makers.size());
        out.closest.assign(set.size(), Closest{});
        spacing();
        places();
        for (int w = 0; w < all; ++w)
            if (makers[w].group >= 0) member(w);
        if (rx.empty()) return;
        // Products that reach a fixed receiver, each once.
        const CheckedTypes at_rx = receiver_types(p);
        for (int k = 1; k <= 4; ++k) {
            if (!at_rx.two_tone[k]) continue;
            for (int a = 0; a < all; ++a)
                for (int b = 0; b < all; ++b)
                    if (a != b) receivers(Product{k, a, b, -1}, two_tone_value(k, makers[a].exact, makers[b].exact));
        }
        if (!at_rx.three_tone) return;
        for (int a = 0; a < all; ++a)
            for (int b = a + 1; b < all; ++b)
                for (int c = 0; c < all; ++c)
                    if (c != a && c != b)
                        receivers(Product{0, a, b, c}, three_tone_value(makers[a].exact, makers[b].exact, makers[c].exact));
    }
};

}  // namespace

std::string tick_text(const Problem& p, Tick t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", p.decimals, p.unit(t));
    return buf;
}

std::string product_formula(const Product& pr, const std::vector<std::string>& names, bool ascii) {
    const std::string minus = ascii ? " - " : " \u2212 ", times = ascii ? "*" : "\u00b7";
    if (pr.k == 0) return names[pr.a] + " + " + names[pr.b] + minus + names[pr.c];
    return std::to_string(pr.k + 1) + times + names[pr.a] + minus +
           (pr.k > 1 ? std::to_string(pr.k) + times : std::string()) + names[pr.b];
}

CheckResult check_plan(const Problem& p, const std::vector<Chosen>& set, const std::vector<std::string>* names) {
    Checker c{p, set, {}, {}, {}, {}, {}, 0, false};
    std::vector<int> count(p.groups.size(), 0);
    if (names) c.names = *names;
    else
        for (const auto& m : set) c.names.push_back(p.groups[m.group].name + " " + std::to_string(++count[m.group]));
    for (const auto& t : p.fixed_tx) c.names.push_back(t.name);
    for (const auto& e : p.existing) c.names.push_back(e.name);
    c.run();
    c.out.names = c.names;
    return std::move(c.out);
}

}  // namespace plan
