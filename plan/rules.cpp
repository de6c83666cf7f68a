// The candidates that each new member rules out, form by form: the member
// and the candidate together with none, one or two members already placed.
#include "plan/rules.h"

#include <algorithm>
#include <cmath>

#include "rf/products.h"

namespace plan {

CheckedTypes checked_types(const Problem& p) {
    CheckedTypes t;
    for (const auto& g : p.groups) {
        for (int k = 1; k <= 4; ++k) t.two_tone[k] = t.two_tone[k] || g.rules.two_tone(k) > 0;
        t.three_tone = t.three_tone || g.rules.im3x3 > 0;
    }
    return t;
}

CheckedTypes receiver_types(const Problem& p) {
    CheckedTypes t = checked_types(p);
    t.two_tone[1] = t.three_tone = true;
    return t;
}

int excluding(const Problem& p, const Group& g, Tick f) {
    // The half band and the guard in ticks; a hair wider, so that a band
    // that touches an exclusion counts whatever the rounding.
    const double reach = (g.bandwidth * p.scale / 2 + static_cast<double>(g.edge_guard)) * (1 + 1e-9);
    for (std::size_t e = 0; e < p.excluded.size(); ++e) {
        const Interval& x = p.excluded[e];
        if (static_cast<double>(x.lo - f) <= reach && static_cast<double>(f - x.hi) <= reach) return static_cast<int>(e);
    }
    return -1;
}

std::string exclusion_name(const Problem& p, std::size_t e) {
    return e < p.exclusion_names.size() ? p.exclusion_names[e] : "an exclusion";
}

bool hits_receiver(const FixedStation& rx, double value, int order, double widest_tx_bw) {
    return rf::in_window(value, rx.exact, rf::window_slack(rx.exact, rx.bandwidth, widest_tx_bw, order));
}

Blocker::Blocker(const Problem& p)
    : p_(p), types_(checked_types(p)), rx_types_(receiver_types(p)), any3x3_(types_.three_tone),
      zoned_(p.zones.size() > 1) {
    offset_.push_back(0);
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
        for (Tick f : p.groups[g].candidates) {
            group_of_.push_back(static_cast<int>(g));
            freq_.push_back(f);
        }
        offset_.push_back(freq_.size());
        const auto& c = p.groups[g].candidates;
        bool dense = !c.empty();
        for (std::size_t i = 0; dense && i < c.size(); ++i) dense = c[i] == c[0] + static_cast<Tick>(i) * p.groups[g].step;
        dense_.push_back(dense);
    }
    bits_.assign((freq_.size() + 63) / 64, 0);
    // The fixed transmitters and the existing channels are the same for
    // every set: placed once.
    for (const auto& t : p.fixed_tx) place(Member{t.freq, -1, t.bandwidth, t.exact});
    for (const auto& e : p.existing) place(Member{e.freq, e.group, p.groups[e.group].bandwidth, e.exact});
    fixed_count_ = members_.size();
    initial_ = bits_;
}

void Blocker::reset() {
    bits_ = initial_;
    members_.resize(fixed_count_);
}

void Blocker::add(std::size_t i) {
    int g = group_of_[i];
    place(Member{freq_[i], g, p_.groups[g].bandwidth, p_.unit(freq_[i])});
}

Tick Blocker::guard3x3(int g, bool across) const {
    return g < 0 ? 0 : (across ? p_.groups[g].across : p_.groups[g].rules).im3x3;
}
Tick Blocker::guard(int k, int g, bool across) const {
    return g < 0 ? 0 : (across ? p_.groups[g].across : p_.groups[g].rules).two_tone(k);
}
Tick Blocker::tx_tx(int g) const { return g < 0 ? 0 : p_.groups[g].rules.tx_tx; }

void Blocker::block(int h, Tick lo, Tick hi) {
    if (lo > hi) return;
    const auto& c = p_.groups[h].candidates;
    std::size_t from, to;
    if (dense_[h]) {
        const Tick step = p_.groups[h].step, n = static_cast<Tick>(c.size());
        Tick a = lo <= c[0] ? 0 : -floor_div(-(lo - c[0]), step);  // first at or above lo
        Tick b = hi < c[0] ? 0 : floor_div(hi - c[0], step) + 1;   // past the last at or below hi
        a = std::min(a, n);
        b = std::min(b, n);
        if (a >= b) return;
        from = static_cast<std::size_t>(a);
        to = static_cast<std::size_t>(b);
    } else {
        from = static_cast<std::size_t>(std::lower_bound(c.begin(), c.end(), lo) - c.begin());
        to = static_cast<std::size_t>(std::upper_bound(c.begin(), c.end(), hi) - c.begin());
    }
    from += offset_[h];
    to += offset_[h];
    while (from < to && (from & 63) != 0) {
        bits_[from >> 6] |= std::uint64_t(1) << (from & 63);
        ++from;
    }
    while (from + 64 <= to) {
        bits_[from >> 6] = ~std::uint64_t(0);
        from += 64;
    }
    while (from < to) {
        bits_[from >> 6] |= std::uint64_t(1) << (from & 63);
        ++from;
    }
}

void Blocker::block_near(int h, Tick a, Tick b, Tick g) {
    if (g <= 0) return;
    if (a < 0) {
        a = -a;
        b = -b;
    }
    // -g < a·c + b < g
    Tick lo = floor_div(-g - b, a) + 1;
    Tick hi = -floor_div(-(g - b), a) - 1;  // ceil((g - b) / a) - 1
    block(h, lo, hi);
}

void Blocker::place(const Member& x) {
    if (zoned_) place_in<true>(x);
    else place_in<false>(x);
    if (!p_.fixed_rx.empty()) block_receivers(x);
    members_.push_back(x);
}

// The products of the new member with one or two members placed and a
// candidate; with zones, those that cross between zones by the guards
// between them.  Without, the same loops with no zone looked at.
template <bool zoned>
void Blocker::place_in(const Member& x) {
    const std::size_t groups = p_.groups.size();
    const int zx = zone(x.group);
    for (std::size_t hh = 0; hh < groups; ++hh) {
        const int h = static_cast<int>(hh);
        const int zh = zone(h);
        // Never two on one frequency; tx-tx spacing the larger of the two,
        // within a zone.
        const bool apart = zoned && p_.across({zx, zh});
        Tick t = apart ? 1 : std::max({tx_tx(x.group), tx_tx(h), Tick(1)});
        block(h, x.f - t + 1, x.f + t - 1);
        // Two-tone (k+1)·u − k·v landing on w, {u, v, w} = {x, c, m}.
        for (int k = 1; k <= 4; ++k) {
            const Tick p = k + 1, q = k;
            if (!types_.two_tone[k]) continue;
            const Tick gh[2] = {guard(k, h), guard(k, h, true)}, gx[2] = {guard(k, x.group), guard(k, x.group, true)};
            for (const auto& m : members_) {
                const int a = zoned && p_.across({zx, zh, zone(m.group)});
                const Tick gm = guard(k, m.group, a);
                block_near(h, 1, -(p * x.f - q * m.f), gh[a]);  // c ≈ p·x − q·m
                block_near(h, 1, -(p * m.f - q * x.f), gh[a]);  // c ≈ p·m − q·x
                block_near(h, p, -(q * m.f + x.f), gx[a]);      // x ≈ p·c − q·m
                block_near(h, q, -(p * m.f - x.f), gx[a]);      // x ≈ p·m − q·c
                block_near(h, q, -(p * x.f - m.f), gm);         // m ≈ p·x − q·c
                block_near(h, p, -(q * x.f + m.f), gm);         // m ≈ p·c − q·x
            }
        }
        // Three-tone: u + v ≈ w + z among {x, c, m1, m2}; any of the four
        // can be the one a product lands on, so the largest guard counts.
        if (!any3x3_) continue;
        const Tick g33[2] = {std::max(guard3x3(h), guard3x3(x.group)), std::max(guard3x3(h, true), guard3x3(x.group, true))};
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const auto& m1 = members_[i];
            const Tick g1[2] = {std::max(g33[0], guard3x3(m1.group)), std::max(g33[1], guard3x3(m1.group, true))};
            for (std::size_t j = i + 1; j < members_.size(); ++j) {
                const auto& m2 = members_[j];
                const int a = zoned && p_.across({zx, zh, zone(m1.group), zone(m2.group)});
                const Tick g = std::max(g1[a], guard3x3(m2.group, a));
                if (g == 0) continue;
                block_near(h, 1, x.f - m1.f - m2.f, g);  // x + c ≈ m1 + m2
                block_near(h, 1, m2.f - x.f - m1.f, g);  // x + m1 ≈ c + m2
                block_near(h, 1, m1.f - x.f - m2.f, g);  // x + m2 ≈ c + m1
            }
        }
    }
}

// Products of the new member, a candidate and perhaps one member already
// placed, that fall into a fixed receiver's window.  The ticks only narrow
// the candidates down; each one is judged on the values in the unit.
void Blocker::block_receivers(const Member& x) {
    const std::size_t groups = p_.groups.size();
    for (std::size_t hh = 0; hh < groups; ++hh) {
        const int h = static_cast<int>(hh);
        const double bw_h = p_.groups[h].bandwidth;
        const auto& cand = p_.groups[h].candidates;
        // Candidates c whose product a·c + b (in the unit) may reach ±R.
        auto judge = [&](double a, double b, int order, double bw, auto&& value) {
            for (const auto& rx : p_.fixed_rx) {
                const double slack = rf::window_slack(rx.exact, rx.bandwidth, bw, order) * (1 + 1e-9) +
                                     2.0 / p_.scale;
                for (double target : {rx.exact, -rx.exact}) {
                    double c1 = (target - slack - b) / a, c2 = (target + slack - b) / a;
                    if (c1 > c2) std::swap(c1, c2);
                    if (c2 * p_.scale < static_cast<double>(-max_ticks) || c1 * p_.scale > static_cast<double>(max_ticks))
                        continue;
                    Tick lo = static_cast<Tick>(std::floor(c1 * p_.scale)) - 1;
                    Tick hi = static_cast<Tick>(std::ceil(c2 * p_.scale)) + 1;
                    auto from = std::lower_bound(cand.begin(), cand.end(), lo);
                    auto to = std::upper_bound(cand.begin(), cand.end(), hi);
                    for (auto it = from; it < to; ++it) {
                        double c = p_.unit(*it);
                        if (hits_receiver(rx, value(c), order, bw)) {
                            std::size_t i = offset_[h] + static_cast<std::size_t>(it - cand.begin());
                            bits_[i >> 6] |= std::uint64_t(1) << (i & 63);
                        }
                    }
                }
            }
        };
        const double xv = x.exact;
        for (int k = 1; k <= 4; ++k) {
            if (!rx_types_.two_tone[k]) continue;
            const double bw = std::max(bw_h, x.bandwidth);
            judge(-k, (k + 1) * xv, 2 * k + 1, bw, [&](double c) { return two_tone_value(k, xv, c); });
            judge(k + 1, -k * xv, 2 * k + 1, bw, [&](double c) { return two_tone_value(k, c, xv); });
        }
        if (!rx_types_.three_tone) continue;
        for (const auto& m : members_) {
            const double mv = m.exact;
            const double bw = std::max({bw_h, x.bandwidth, m.bandwidth});
            judge(1, xv - mv, 3, bw, [&](double c) { return three_tone_value(xv, c, mv); });
            judge(-1, xv + mv, 3, bw, [&](double c) { return three_tone_value(xv, mv, c); });
            judge(1, mv - xv, 3, bw, [&](double c) { return three_tone_value(c, mv, xv); });
        }
    }
}

}  // namespace plan
