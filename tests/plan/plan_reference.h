// A reference for straymix-plan's rules, simple enough to be right by
// reading: every pair and triple of makers against every member, straight
// from the rules' definitions.
#pragma once

#include <algorithm>
#include <cstdlib>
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

// Whether the set (with the problem's fixed stations) breaks any rule.
inline bool breaks(const Problem& p, const std::vector<Chosen>& s) {
    const int n = static_cast<int>(s.size());
    std::vector<Tick> f;
    std::vector<double> u, bw;
    for (const auto& c : s) {
        f.push_back(c.f);
        u.push_back(p.unit(c.f));
        bw.push_back(p.groups[c.group].bandwidth);
    }
    for (const auto& t : p.fixed_tx) {
        f.push_back(t.freq);
        u.push_back(t.exact);
        bw.push_back(t.bandwidth);
    }
    const int all = static_cast<int>(f.size());
    // Receivers are judged on the third order whatever the guards, and on
    // the higher orders that some group checks.
    bool enabled[5] = {true, true, false, false, false};
    for (std::size_t g = 0; g < p.groups.size(); ++g)
        for (int k = 0; k <= 4; ++k) enabled[k] = enabled[k] || guard(p, k, static_cast<int>(g)) > 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < all; ++j) {
            if (j == i) continue;
            Tick need = std::max<Tick>(1, p.groups[s[i].group].rules.tx_tx);
            if (j < n) need = std::max(need, p.groups[s[j].group].rules.tx_tx);
            if (std::llabs(f[i] - f[j]) < need) return true;
        }
        for (const auto& rx : p.fixed_rx)
            if (plan::hits_receiver(rx, u[i], 1, bw[i])) return true;
    }
    auto lands = [&](int k, Tick v, int a, int b, int c) {
        for (int w = 0; w < n; ++w)
            if (w != a && w != b && w != c && std::llabs(v - f[w]) < guard(p, k, s[w].group)) return true;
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
                if (lands(k, (k + 1) * f[a] - k * f[b], a, b, -1)) return true;
                if (enabled[k] && (a < n || b < n) &&
                    in_rx(2 * k + 1, plan::two_tone_value(k, u[a], u[b]), std::max(bw[a], bw[b])))
                    return true;
            }
            if (b < a) continue;
            for (int c = 0; c < all; ++c) {
                if (c == a || c == b) continue;
                if (lands(0, f[a] + f[b] - f[c], a, b, c)) return true;
                if (enabled[0] && (a < n || b < n || c < n) &&
                    in_rx(3, plan::three_tone_value(u[a], u[b], u[c]), std::max({bw[a], bw[b], bw[c]})))
                    return true;
            }
        }
    return false;
}

// The closest product of a checked order to member w, or -1.
inline Tick closest(const Problem& p, const std::vector<Chosen>& s, int w) {
    std::vector<Tick> f;
    for (const auto& c : s) f.push_back(c.f);
    for (const auto& t : p.fixed_tx) f.push_back(t.freq);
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
