// Marks placed left to right.  `dist` holds every difference in use and
// `list` the distances from the last mark to the earlier ones; a next mark s
// further on adds the differences (list << s) | s, which must all be new.
// The rest of the ruler, from each mark on, is itself a ruler and so spans at
// least the bound for its marks; a ruler and its mirror are one, the first
// gap kept shorter than the last.
#include "plan/golomb.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plan {

namespace {

constexpr int words = (max_ruler_span + 1 + 63) / 64;

struct Bits {
    std::uint64_t w[words];
};

inline bool test(const Bits& b, int i) { return b.w[i >> 6] >> (i & 63) & 1u; }

// (a << s) | bit s, within n words
inline void shifted(const Bits& a, int s, int n, Bits& out) {
    const int ws = s >> 6, bs = s & 63;
    for (int i = n - 1; i >= 0; --i) {
        std::uint64_t v = 0;
        int j = i - ws;
        if (j >= 0) {
            v = a.w[j] << bs;
            if (bs && j > 0) v |= a.w[j - 1] >> (64 - bs);
        }
        out.w[i] = v;
    }
    out.w[ws] |= std::uint64_t(1) << bs;
}

// a >> s (bit i + s to bit i), within n words
inline void down(const Bits& a, int s, int n, Bits& out) {
    const int ws = s >> 6, bs = s & 63;
    for (int i = 0; i < n; ++i) {
        int j = i + ws;
        std::uint64_t v = 0;
        if (j < n) {
            v = a.w[j] >> bs;
            if (bs && j + 1 < n) v |= a.w[j + 1] << (64 - bs);
        }
        out.w[i] = v;
    }
}

// The first clear bit at s or beyond, or a value past `most`.
inline int next_clear(const Bits& a, int s, int most) {
    while (s <= most) {
        std::uint64_t v = ~a.w[s >> 6] >> (s & 63);
        if (v) return s + __builtin_ctzll(v);
        s = (s | 63) + 1;
    }
    return most + 1;
}

struct Searcher {
    int marks, limit, n;
    const std::vector<int>& lb;
    const RulerSearch& rs;
    std::atomic<bool>& stop;
    std::vector<int> pos;
    long nodes = 0;
    bool timed_out = false;

    bool out_of_time() {
        if ((++nodes & 0xFFFF) == 0 && rs.limit.reached()) timed_out = true;
        return timed_out || stop.load(std::memory_order_relaxed);
    }

    // j marks placed, the last at z.  comp: bit t set when a mark at z + t
    // would repeat a difference.  For the next mark at z + s it becomes
    // (comp >> s) | dist', exactly: a difference that the new mark adds,
    // met again from an earlier mark, is a difference of two earlier marks.
    bool dfs(int j, int z, const Bits& list, const Bits& dist, const Bits& comp) {
        if (j == marks) return true;
        if (out_of_time()) return false;
        const int r = marks - j;  // marks still to place, the next included
        // The r gaps still to come are r differences, distinct and not yet
        // in use: together at least the r smallest such.
        int need = 0;
        for (int k = 0, t = 0; k < r; ++k) {
            t = next_clear(dist, t + 1, limit);
            need += t;
            if (z + need > limit) return false;
        }
        const int most = limit - lb[r] - z;
        const int first_gap = j >= 2 ? pos[1] : 0;
        Bits nl, nd, nc;
        for (int s = next_clear(comp, r == 1 ? first_gap + 1 : 1, most); s <= most; s = next_clear(comp, s + 1, most)) {
            shifted(list, s, n, nl);
            for (int i = 0; i < n; ++i) nd.w[i] = dist.w[i] | nl.w[i];
            down(comp, s, n, nc);
            for (int i = 0; i < n; ++i) nc.w[i] |= nd.w[i];
            pos[j] = z + s;
            if (dfs(j + 1, z + s, nl, nd, nc)) return true;
            if (timed_out || stop.load(std::memory_order_relaxed)) return false;
        }
        return false;
    }
};

}  // namespace

std::vector<int> ruler_bounds(const std::vector<int>& exact, int upto) {
    std::vector<int> lb(static_cast<std::size_t>(upto) + 1, 0);
    for (int m = 2; m <= upto; ++m) {
        int v = m * (m - 1) / 2;  // that many distinct differences
        for (int a = 2; a < m; ++a) v = std::max(v, lb[a] + lb[m + 1 - a]);
        v = std::max(v, lb[m - 1] + 1);
        if (m < static_cast<int>(exact.size()) && exact[m] >= 0) v = std::max(v, exact[m]);
        lb[m] = v;
    }
    return lb;
}

Fit fit_ruler(int marks, int limit, const std::vector<int>& lb, const RulerSearch& rs, std::vector<int>& ruler) {
    if (marks <= 1) {
        ruler.assign(static_cast<std::size_t>(std::max(marks, 0)), 0);
        return Fit::found;
    }
    if (limit > max_ruler_span || limit < lb[marks]) return limit < lb[marks] ? Fit::none : Fit::timeout;
    const int n = (limit + 1 + 63) / 64;
    std::atomic<bool> stop{false};
    // The tasks: the first two gaps, so that every thread finds work.
    std::vector<std::pair<int, int>> tasks;
    for (int a = 1; a <= limit; ++a)
        for (int b = 1; a + b <= limit; ++b)
            if (a != b || marks == 2) tasks.push_back({a, marks == 2 ? 0 : b});
    if (marks == 2) {
        ruler = {0, std::max(1, lb[2])};
        return ruler[1] <= limit ? Fit::found : Fit::none;
    }
    std::mutex m;
    bool found = false, timeout = false;
    // One searcher for each of the pool's threads, made by the first task
    // that thread takes.
    rf::Pool alone(1);
    rf::Pool& pool = rs.pool ? *rs.pool : alone;
    std::vector<std::unique_ptr<Searcher>> searchers(pool.size());
    pool.run(tasks.size(), [&](std::size_t t) {
        if (stop.load()) return;
        auto& mine = pool.mine(searchers);
        if (!mine) mine.reset(new Searcher{marks, limit, n, lb, rs, stop, std::vector<int>(static_cast<std::size_t>(marks), 0)});
        Searcher& s = *mine;
        auto [a, b] = tasks[t];
        // Marks 0, a, a+b: differences a, b, a+b must be distinct.
        if (a == b || a + b > limit) return;
        int z = a + b;
        const int r = marks - 3;  // still to place after the third mark
        if (z + lb[r + 1] > limit) return;
        if (marks == 3 && b <= a) return;  // the mirror
        Bits list{}, dist{};
        // distances from the mark at a+b back: b and a+b
        list.w[b >> 6] |= std::uint64_t(1) << (b & 63);
        list.w[z >> 6] |= std::uint64_t(1) << (z & 63);
        dist = list;
        dist.w[a >> 6] |= std::uint64_t(1) << (a & 63);
        s.pos[0] = 0;
        s.pos[1] = a;
        s.pos[2] = z;
        // comp at the third mark: t with t, t + b or t + a + b in use
        Bits comp = dist, tmp;
        down(dist, b, n, tmp);
        for (int i = 0; i < n; ++i) comp.w[i] |= tmp.w[i];
        down(dist, z, n, tmp);
        for (int i = 0; i < n; ++i) comp.w[i] |= tmp.w[i];
        if (s.dfs(3, z, list, dist, comp)) {
            std::lock_guard<std::mutex> lock(m);
            if (!found) {
                found = true;
                ruler = s.pos;
            }
            stop = true;
        } else if (s.timed_out) {
            std::lock_guard<std::mutex> lock(m);
            timeout = true;
            stop = true;
        }
    });
    if (found) return Fit::found;
    return timeout ? Fit::timeout : Fit::none;
}

RulerPlan most_marks(int n, const RulerSearch& rs, int most) {
    RulerPlan plan;
    plan.marks = {0};
    std::vector<int> exact(3, -1);
    exact[0] = 0;
    exact[1] = 0;
    exact[2] = 1;
    if (n >= 1) plan.marks = {0, 1};
    if (n < 1) {
        plan.proved = true;
        return plan;
    }
    for (int m = 3;; ++m) {
        if (m > most) {
            plan.proved = true;  // as many as wanted
            break;
        }
        std::vector<int> lb = ruler_bounds(exact, m);
        if (lb[m] > n) {
            plan.proved = true;
            break;
        }
        // The shortest ruler of m marks within n: first any, then shorter
        // ones until none is left, so that its span is proved.
        std::vector<int> ruler;
        int limit = n;
        Fit f = fit_ruler(m, limit, lb, rs, ruler);
        if (f != Fit::found) {
            plan.proved = f == Fit::none;
            break;
        }
        plan.marks = ruler;
        rs.limit.found(ruler.size());
        // Shorter rulers until none is left prove the span, which bounds
        // every later count; a third of the time left is spent on it at
        // most, and without it the later counts prune with weaker bounds.
        RulerSearch shorten = rs;
        const auto now = Clock::now();
        if (rs.limit.deadline != Clock::time_point::max())
            shorten.limit = rs.limit.sooner(now + (rs.limit.deadline - now) / 3);
        int span = ruler.back();
        exact.resize(static_cast<std::size_t>(m) + 1, -1);
        for (;;) {
            if (span <= lb[m]) {
                exact[m] = span;
                break;
            }
            std::vector<int> shorter;
            Fit g = fit_ruler(m, span - 1, lb, shorten, shorter);
            if (g == Fit::found) {
                span = shorter.back();
                plan.marks = shorter;
            } else {
                if (g == Fit::none) exact[m] = span;
                break;
            }
        }
    }
    plan.lengths = exact;
    return plan;
}

}  // namespace plan
