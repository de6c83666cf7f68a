// Each count's shortest span, from 2 up: a set within the span allowed is
// looked for, then shorter ones until none is left.  The rules do not
// change when the whole set moves or is mirrored, so the first member is at
// position 0 and the first gap is at most the last.
#include "plan/span.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "plan/rules.h"

namespace plan {

namespace {

enum class Found { yes, no, timeout };

struct Line {
    Problem problem;
    Line(const Group& g, int max_span) {
        Group line = g;
        line.name = "line";
        line.ranges = {Interval{0, g.step * max_span}};
        line.candidates.clear();
        for (int k = 0; k <= max_span; ++k) line.candidates.push_back(g.step * k);
        problem.groups.push_back(line);
    }
};

struct Fitter {
    const Problem& line;
    int marks, limit;
    const std::vector<int>& lb;
    const Limit& until;
    std::atomic<bool>& stop;
    Blocker b;
    std::vector<int> pos;
    std::vector<std::vector<std::uint64_t>> saved;  // the marks before each depth's member
    long nodes = 0;
    bool timed_out = false;

    bool halted() {
        if ((++nodes & 0x3FF) == 0 && until.reached()) timed_out = true;
        return timed_out || stop.load(std::memory_order_relaxed);
    }

    bool dfs(int j) {
        if (j == marks) return true;
        if (halted()) return false;
        const int z = pos[j - 1], r = marks - j;
        // The last of the members still to place stands on a free position.
        int last = limit;
        while (last > z && !b.free(static_cast<std::size_t>(last))) --last;
        const int most = last - lb[r];
        int from = z + 1;
        if (r == 1) from = std::max(from, z + pos[1]);  // the last gap at least the first
        // Too few free positions left for the members still to place.
        int left = 0;
        for (int y = from; y <= limit && left < r; ++y) left += b.free(static_cast<std::size_t>(y));
        if (left < r) return false;
        auto& mine = saved[static_cast<std::size_t>(j)];
        mine = b.bits();
        for (int y = from; y <= most; ++y) {
            if (!b.free(static_cast<std::size_t>(y))) continue;
            b.add(static_cast<std::size_t>(y));
            pos[j] = y;
            bool ok = dfs(j + 1);
            b.undo(mine);
            if (ok) return true;
            if (timed_out || stop.load(std::memory_order_relaxed)) return false;
        }
        return false;
    }
};

Found fit(const Problem& line, int marks, int limit, const std::vector<int>& lb, const Limit& until, rf::Pool& pool,
          int& span) {
    if (marks <= 1) {
        span = 0;
        return Found::yes;
    }
    if (limit < lb[marks]) return Found::no;
    std::atomic<bool> stop{false};
    std::mutex m;
    Found result = Found::no;
    // The second member's positions are the tasks; a fitter for each of
    // the pool's threads, made by the first task it takes.
    const int last_second = limit - lb[marks - 1];
    std::vector<std::unique_ptr<Fitter>> fitters(pool.size());
    pool.run(last_second < 1 ? 0 : static_cast<std::size_t>(last_second), [&](std::size_t task) {
        if (stop) return;
        auto& mine = pool.mine(fitters);
        if (!mine) {
            mine.reset(new Fitter{line, marks, limit, lb, until, stop, Blocker(line),
                                  std::vector<int>(static_cast<std::size_t>(marks), 0),
                                  std::vector<std::vector<std::uint64_t>>(static_cast<std::size_t>(marks) + 1), 0, false});
            mine->b.add(0);
        }
        Fitter& f = *mine;
        const int y = static_cast<int>(task) + 1;
        if (!f.b.free(static_cast<std::size_t>(y))) return;
        const auto base = f.b.bits();
        f.b.add(static_cast<std::size_t>(y));
        f.pos[1] = y;
        bool ok = marks == 2 || f.dfs(2);
        f.b.undo(base);
        std::lock_guard<std::mutex> lock(m);
        if (ok) {
            if (result != Found::yes || f.pos.back() < span) span = f.pos.back();
            result = Found::yes;
            stop = true;
        } else if (f.timed_out) {
            if (result != Found::yes) result = Found::timeout;
            stop = true;
        }
    });
    return result;
}

void combine(std::vector<int>& lb, const std::vector<int>& exact, int m) {
    int v = lb[m - 1] + 1;
    for (int a = 2; a < m; ++a) v = std::max(v, lb[a] + lb[m + 1 - a]);
    if (exact[m] >= 0) v = exact[m];
    lb[m] = v;
}

}  // namespace

std::vector<int> span_bounds(const Group& g, int upto, int max_span, const Limit& limit, rf::Pool& pool) {
    std::vector<int> lb(static_cast<std::size_t>(std::max(upto, 2)) + 1, 0), exact(lb.size(), -1);
    exact[0] = exact[1] = 0;
    Line line(g, max_span);
    bool open = true;  // still searching
    for (int m = 2; m <= upto; ++m) {
        combine(lb, exact, m);
        if (!open || lb[m] > max_span) {
            open = false;
            continue;
        }
        int span = 0;
        Found f = fit(line.problem, m, max_span, lb, limit, pool, span);
        if (f == Found::no) {
            lb[m] = max_span + 1;
            open = false;
            continue;
        }
        if (f == Found::timeout) {
            open = false;
            continue;
        }
        for (;;) {
            int shorter = 0;
            if (span <= lb[m]) {
                exact[m] = span;
                break;
            }
            Found s = fit(line.problem, m, span - 1, lb, limit, pool, shorter);
            if (s == Found::yes) {
                span = shorter;
            } else {
                if (s == Found::no) exact[m] = span;
                else open = false;
                break;
            }
        }
        combine(lb, exact, m);
    }
    for (std::size_t m = 2; m < lb.size(); ++m) lb[m] = std::max(lb[m], lb[m - 1] + 1);
    return lb;
}

}  // namespace plan
