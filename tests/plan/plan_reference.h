// A reference for straymix-plan's rules, simple enough to be right by
// reading: every pair and triple of makers against every member, straight
// from the rules' definitions, zones and existing channels included.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "plan/check.h"
#include "plan/problem.h"
#include "plan/rules.h"

namespace plan_ref {

using plan::Chosen;
using plan::Problem;
using plan::Tick;

inline Tick guard(const Problem& p, int k, int group) {
    const plan::Rules& r = p.groups[group].rules;
    return k == 0 ? r.im3x3 : r.two_tone(k);
}

// The makers of a set: the chosen, the fixed transmitters, the existing
// channels, each with its group (-1 fixed) and zone (-1: every zone's).
struct Makers {
    std::vector<Tick> f;
    std::vector<double> u, bw;
    std::vector<int> group, zone;
    std::vector<bool> chosen;
    void add(Tick freq, double exact, double width, int g, int z, bool c) {
        f.push_back(freq);
        u.push_back(exact);
        bw.push_back(width);
        group.push_back(g);
        zone.push_back(z);
        chosen.push_back(c);
    }
};

inline Makers makers_of(const Problem& p, const std::vector<Chosen>& s) {
    Makers m;
    for (const auto& c : s) m.add(c.f, p.unit(c.f), p.groups[c.group].bandwidth, c.group, p.groups[c.group].zone, true);
    for (const auto& t : p.fixed_tx) m.add(t.freq, t.exact, t.bandwidth, -1, -1, false);
    for (const auto& e : p.existing)
        m.add(e.freq, e.exact, p.groups[e.group].bandwidth, e.group, p.groups[e.group].zone, false);
    return m;
}

inline Tick zone_guard(const Problem& p, int k, int group, bool across) {
    const plan::Rules& r = across ? p.groups[group].across : p.groups[group].rules;
    return k == 0 ? r.im3x3 : r.two_tone(k);
}

// Whether the set (with the problem's fixed stations and existing
// channels) breaks any rule: every rule between makers of which one at
// least is chosen.
inline bool breaks(const Problem& p, const std::vector<Chosen>& s) {
    const Makers m = makers_of(p, s);
    const int all = static_cast<int>(m.f.size());
    // Two of them in different zones (a fixed one, -1, is in every zone);
    // asked for every product and member, so without a list of its own.
    auto across = [&](std::initializer_list<int> who) {
        int one = -1;
        for (int i : who) {
            const int z = i < 0 ? -1 : m.zone[i];
            if (z < 0) continue;
            if (one >= 0 && z != one) return true;
            one = z;
        }
        return false;
    };
    auto any_chosen = [&](std::initializer_list<int> who) {
        for (int i : who)
            if (i >= 0 && m.chosen[i]) return true;
        return false;
    };
    // Receivers are judged on the third order whatever the guards, and on
    // the higher orders that some group checks.
    bool enabled[5] = {true, true, false, false, false};
    for (std::size_t g = 0; g < p.groups.size(); ++g)
        for (int k = 0; k <= 4; ++k) enabled[k] = enabled[k] || guard(p, k, static_cast<int>(g)) > 0;
    for (int i = 0; i < all; ++i) {
        for (int j = 0; j < all; ++j) {
            if (j == i || !any_chosen({i, j})) continue;
            Tick need = 1;
            if (!across({i, j}))
                for (int x : {i, j})
                    if (m.group[x] >= 0) need = std::max(need, p.groups[m.group[x]].rules.tx_tx);
            if (std::llabs(m.f[i] - m.f[j]) < need) return true;
        }
        if (!m.chosen[i]) continue;
        for (const auto& rx : p.fixed_rx)
            if (plan::hits_receiver(rx, m.u[i], 1, m.bw[i])) return true;
    }
    auto lands = [&](int k, Tick v, int a, int b, int c) {
        for (int w = 0; w < all; ++w) {
            if (m.group[w] < 0 || w == a || w == b || w == c) continue;
            // Far from w whichever guard is its: passed over at once.
            const Tick d = std::llabs(v - m.f[w]);
            if (d >= std::max(zone_guard(p, k, m.group[w], false), zone_guard(p, k, m.group[w], true))) continue;
            if (any_chosen({a, b, c, w}) && d < zone_guard(p, k, m.group[w], across({a, b, c, w}))) return true;
        }
        return false;
    };
    auto in_rx = [&](int order, double v, double widest) {
        for (const auto& rx : p.fixed_rx)
            if (plan::hits_receiver(rx, v, order, widest)) return true;
        return false;
    };
    for (int a = 0; a < all; ++a)
        for (int b = 0; b < all; ++b) {
            if (a == b) continue;
            for (int k = 1; k <= 4; ++k) {
                if (lands(k, (k + 1) * m.f[a] - k * m.f[b], a, b, -1)) return true;
                if (enabled[k] && any_chosen({a, b}) &&
                    in_rx(2 * k + 1, plan::two_tone_value(k, m.u[a], m.u[b]), std::max(m.bw[a], m.bw[b])))
                    return true;
            }
            if (b < a) continue;
            for (int c = 0; c < all; ++c) {
                if (c == a || c == b) continue;
                if (lands(0, m.f[a] + m.f[b] - m.f[c], a, b, c)) return true;
                if (enabled[0] && any_chosen({a, b, c}) &&
                    in_rx(3, plan::three_tone_value(m.u[a], m.u[b], m.u[c]), std::max({m.bw[a], m.bw[b], m.bw[c]})))
                    return true;
            }
        }
    return false;
}

// The closest product of a checked order to member w, or -1.
inline Tick closest(const Problem& p, const std::vector<Chosen>& s, int w) {
    const std::vector<Tick> f = makers_of(p, s).f;
    const int all = static_cast<int>(f.size());
    Tick best = -1;
    auto see = [&](int k, Tick v) {
        if (guard(p, k, s[w].group) == 0) return;
        Tick d = std::llabs(v - f[w]);
        if (best < 0 || d < best) best = d;
    };
    for (int a = 0; a < all; ++a)
        for (int b = 0; b < all; ++b) {
            if (a == b || a == w || b == w) continue;
            for (int k = 1; k <= 4; ++k) see(k, (k + 1) * f[a] - k * f[b]);
            if (b < a) continue;
            for (int c = 0; c < all; ++c)
                if (c != a && c != b && c != w) see(0, f[a] + f[b] - f[c]);
        }
    return best;
}

}  // namespace plan_ref
