// The branch and bound takes candidates in increasing order; a node is cut
// when even every free candidate after it, group by group up to the count
// wanted, could not beat the best set (compared group by group in the
// order of priority).  The first member's choices are shared out among the
// threads.
#include "plan/exact.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>

#include "plan/golomb.h"
#include "plan/objective.h"
#include "plan/rules.h"
#include "plan/search.h"
#include "plan/span.h"

namespace plan {

namespace {

// Every candidate on first + k·step, gaps allowed.
bool on_raster(const Group& g) {
    if (g.candidates.empty()) return false;
    for (Tick f : g.candidates)
        if ((f - g.candidates.front()) % g.step != 0) return false;
    return true;
}

bool on_one_raster(const Group& g) {
    if (g.candidates.empty()) return false;
    Tick first = g.candidates.front();
    for (std::size_t i = 0; i < g.candidates.size(); ++i)
        if (g.candidates[i] != first + static_cast<Tick>(i) * g.step) return false;
    return true;
}

struct Bnb {
    const Problem& p;
    Objective objective;
    std::vector<long> want;
    Limit limit;
    std::mutex m;
    std::vector<std::size_t> best;
    Score best_score;
    std::atomic<bool> timed_out{false};
    // For one group on one raster: the shortest span of m members, in steps,
    // under its rules alone, and where the candidates stand on the raster.
    std::vector<int> lb;
    Tick first = 0, step = 1;

    int span_of(int m) const {
        if (m < static_cast<int>(lb.size())) return lb[m];
        return lb.back() + (m - static_cast<int>(lb.size()) + 1);
    }

    Score score(const std::vector<long>& by_group) const { return objective.score(by_group); }

    // The first members searched through: every set whose first member
    // lies below `searched` is no better than the best.
    std::vector<char> finished;  // guarded by m
    std::size_t searched = 0;
    std::vector<long> free_from;  // free candidates from i to its group's end, with only the fixed stations

    // The most channels a set can have whose members all lie from
    // candidate k on: each group's free candidates there, up to its count,
    // and for one group on one raster as many as fit in what is left of it.
    long bound_from(std::size_t k, const Blocker& b) const {
        long n = 0;
        for (std::size_t g = 0; g < p.groups.size(); ++g) {
            const std::size_t from = std::max(k, b.first(static_cast<int>(g)));
            if (from < b.end(static_cast<int>(g))) n += std::min(want[g], free_from[from]);
        }
        if (!lb.empty() && k < b.size()) {
            std::size_t last = b.end(0);
            while (last > k && free_from[last - 1] == 0) --last;
            const Tick room = last > k ? (b.freq(last - 1) - b.freq(k)) / step : 0;
            long m = 1;
            while (m < n && span_of(static_cast<int>(m) + 1) <= room) ++m;
            n = std::min(n, m);
        }
        return n;
    }

    // Task k searched through: the bound over what is left.
    void task_done(std::size_t k, const Blocker& b) {
        std::lock_guard<std::mutex> lock(m);
        finished[k] = 1;
        if (k != searched) return;
        while (searched < finished.size() && finished[searched]) ++searched;
        limit.proof(bound_from(searched, b), static_cast<double>(searched) / static_cast<double>(finished.size()));
    }

    struct Worker {
        Bnb& bnb;
        Blocker b;
        std::vector<std::size_t> set;
        std::vector<long> have;
        std::vector<std::vector<std::uint64_t>> saved;
        long nodes = 0;
        Score best;  // the best score, as last seen
        long best_n = 0;  // and the size of that set

        bool stopped() {
            if ((++nodes & 0x3FF) == 0) {
                if (bnb.limit.reached()) bnb.timed_out = true;
                std::lock_guard<std::mutex> lock(bnb.m);
                best = bnb.best_score;
                best_n = static_cast<long>(bnb.best.size());
            }
            return bnb.timed_out.load(std::memory_order_relaxed);
        }

        std::size_t free_between(std::size_t from, std::size_t to) const {
            std::size_t n = 0;
            const auto& w = b.bits();
            for (std::size_t i = from; i < to;) {
                if ((i & 63) == 0 && i + 64 <= to) {
                    n += static_cast<std::size_t>(64 - std::popcount(w[i >> 6]));
                    i += 64;
                } else {
                    n += b.free(i);
                    ++i;
                }
            }
            return n;
        }

        void dfs(std::size_t next) {
            if (stopped()) return;
            auto s = bnb.score(have);
            if (best < s) {
                std::lock_guard<std::mutex> lock(bnb.m);
                if (bnb.best_score < s) {
                    bnb.best_score = s;
                    bnb.best = set;
                    bnb.limit.found(set.size());
                }
                best = bnb.best_score;
                best_n = static_cast<long>(bnb.best.size());
            }
            if (!bnb.lb.empty() && !set.empty()) {
                // The members still needed to beat the best, with the last
                // one placed, must fit before the last free candidate.
                long need = best_n + 1 - have[0];
                std::size_t last = b.end(0);
                while (last > next && !b.free(last - 1)) --last;
                if (last <= next) return;
                Tick z = (b.freq(set.back()) - bnb.first) / bnb.step;
                Tick end = (b.freq(last - 1) - bnb.first) / bnb.step;
                if (z + bnb.span_of(static_cast<int>(need) + 1) > end) return;
            }
            std::vector<long> bound(have);
            for (std::size_t g = 0; g < have.size(); ++g) {
                std::size_t from = std::max(next, b.first(static_cast<int>(g))), to = b.end(static_cast<int>(g));
                long left = from < to ? static_cast<long>(free_between(from, to)) : 0;
                bound[g] += std::min(left, bnb.want[g] - have[g]);
            }
            if (bnb.score(bound) <= best) return;
            for (std::size_t i = next; i < b.size(); ++i) {
                if (!b.free(i)) continue;
                int g = b.group(i);
                if (have[g] >= bnb.want[g]) {
                    i = b.end(g) - 1;  // the group is full
                    continue;
                }
                saved.resize(std::max(saved.size(), set.size() + 1));
                saved[set.size()] = b.bits();
                b.add(i);
                set.push_back(i);
                ++have[g];
                dfs(i + 1);
                --have[g];
                set.pop_back();
                b.undo(saved[set.size()]);
                if (bnb.timed_out) return;
                // Cheaper than a full bound: stop when this branch's free
                // candidates could not beat the best any more.
            }
        }
    };
};

// The most marks a ruler within n can still have once the search stopped:
// the most whose shortest span, bounded from the spans proved, is within n.
long ruler_bound(const RulerPlan& rp, int n, long want) {
    long m = static_cast<long>(rp.marks.size());
    while (m < want && ruler_bounds(rp.lengths, static_cast<int>(m) + 1)[static_cast<std::size_t>(m) + 1] <= n) ++m;
    return m;
}

ExactResult run_ruler(const Problem& p, const ExactPlan& plan, const std::vector<std::size_t>& incumbent,
                      const Limit& limit, rf::Pool& pool) {
    ExactResult r;
    RulerSearch rs;
    rs.limit = limit;
    rs.pool = &pool;
    // Mark 0 is the first candidate; the group wants at most so many.
    long want = wanted(p, 0);
    RulerPlan rp = most_marks(plan.span, rs, static_cast<int>(std::min<long>(want, 1 << 30)));
    for (int m : rp.marks)
        if (static_cast<long>(r.chosen.size()) < want) r.chosen.push_back(static_cast<std::size_t>(m));
    r.complete = rp.proved || static_cast<long>(r.chosen.size()) >= want;
    r.method = "ruler search";
    if (r.chosen.size() < incumbent.size()) r.chosen = incumbent;
    if (!r.complete) r.bound = ruler_bound(rp, plan.span, want);
    return r;
}

}  // namespace

ExactPlan plan_exact(const Problem& p) {
    ExactPlan e;
    std::size_t total = 0;
    for (const auto& g : p.groups) total += g.candidates.size();
    if (p.groups.size() == 1 && p.fixed_tx.empty() && p.fixed_rx.empty() && p.existing.empty()) {
        const Group& g = p.groups[0];
        const Rules& r = g.rules;
        bool exact_landings = r.im3 > 0 && r.im3 <= g.step && r.im3x3 > 0 && r.im3x3 <= g.step;
        bool nothing_else = r.im5 == 0 && r.im7 == 0 && r.im9 == 0 && r.tx_tx <= g.step;
        if (exact_landings && nothing_else && on_one_raster(g) &&
            g.candidates.size() <= static_cast<std::size_t>(max_ruler_span) + 1) {
            e.applies = true;
            e.ruler = true;
            e.span = static_cast<int>(g.candidates.size()) - 1;
            return e;
        }
    }
    e.applies = total <= max_exact_candidates;
    return e;
}

ExactResult run_exact(const Problem& p, const ExactPlan& plan, const std::vector<std::size_t>& incumbent,
                      const Limit& limit, rf::Pool& pool) {
    if (plan.ruler) return run_ruler(p, plan, incumbent, limit, pool);
    ExactResult r;
    Bnb bnb{p, Objective(p), {}, limit, {}, incumbent, {}, {}, {}, 0, 1, {}, 0, {}};
    for (std::size_t g = 0; g < p.groups.size(); ++g) bnb.want.push_back(wanted(p, static_cast<int>(g)));
    {
        std::vector<long> by_group(p.groups.size(), 0);
        Blocker b(p);
        for (auto i : incumbent) ++by_group[b.group(i)];
        bnb.best_score = bnb.score(by_group);
    }
    const Group& g0 = p.groups[0];
    // Fixed stations and exclusions only add to the rules, so the spans
    // found without them still bound.  They are searched on a raster of the
    // candidates' whole span: a few candidates far apart, with a long
    // raster between, go without them.
    constexpr Tick longest = 4 * static_cast<Tick>(max_exact_candidates);
    const Tick steps = (g0.candidates.back() - g0.candidates.front()) / g0.step;
    if (p.groups.size() == 1 && on_raster(g0) && steps <= longest) {
        // Four fifths of the time at most for the bounds; without them the search
        // still runs, only slower.
        const auto now = Clock::now();
        const Limit bounds = limit.deadline == Clock::time_point::max()
                                 ? limit
                                 : limit.sooner(now + (limit.deadline - now) * 4 / 5);
        const int span = static_cast<int>(steps);
        int upto = static_cast<int>(std::min<long>(wanted(p, 0) + 1, 256));
        bnb.lb = span_bounds(g0, upto, span, bounds, pool);
        bnb.first = g0.candidates.front();
        bnb.step = g0.step;
    }
    // The first member's candidates are the tasks: only the sets whose
    // first member is i.  A worker for each of the pool's threads, made by
    // the first task it takes.
    Blocker proto(p);
    bnb.finished.assign(proto.size(), 0);
    bnb.free_from.assign(proto.size() + 1, 0);
    for (std::size_t i = proto.size(); i-- > 0;)
        bnb.free_from[i] = proto.free(i) + (i + 1 < proto.end(proto.group(i)) ? bnb.free_from[i + 1] : 0);
    limit.proof(bnb.bound_from(0, proto), 0);
    std::vector<std::unique_ptr<Bnb::Worker>> workers(pool.size());
    pool.run(proto.size(), [&](std::size_t i) {
        if (bnb.timed_out) return;
        auto& mine = pool.mine(workers);
        if (!mine) {
            std::lock_guard<std::mutex> lock(bnb.m);
            mine.reset(new Bnb::Worker{bnb, proto, {}, std::vector<long>(p.groups.size(), 0), {}, 0, bnb.best_score,
                                       static_cast<long>(bnb.best.size())});
        }
        Bnb::Worker& w = *mine;
        if (!w.b.free(i)) return bnb.task_done(i, proto);
        auto saved = w.b.bits();
        int g = w.b.group(i);
        w.b.add(i);
        w.set.push_back(i);
        ++w.have[g];
        w.dfs(i + 1);
        --w.have[g];
        w.set.pop_back();
        w.b.undo(saved);
        if (!bnb.timed_out) bnb.task_done(i, proto);
    });
    r.chosen = bnb.best;
    r.complete = !bnb.timed_out;
    r.method = "branch and bound";
    if (!r.complete) {
        r.bound = bnb.bound_from(bnb.searched, proto);
        r.done = static_cast<double>(bnb.searched) / static_cast<double>(std::max<std::size_t>(proto.size(), 1));
    }
    return r;
}

}  // namespace plan
