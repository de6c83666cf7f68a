// Local search by ruin and recreate over the Blocker, in streams of their
// own random numbers on the pool's threads, then the exact search when the
// instance allows it.
#include "plan/search.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <random>

#include "plan/check.h"
#include "plan/exact.h"
#include "plan/objective.h"
#include "plan/rules.h"
#include "plan/spacing.h"
#include "plan/watch.h"
#include "rf/pool.h"

namespace plan {

namespace {

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Local {
    const Problem& p;
    const Objective& objective;
    const std::vector<int>& priority;
    Blocker b;
    std::mt19937_64 rng;
    std::vector<std::size_t> set;
    std::vector<std::size_t> order;
    std::vector<std::uint64_t> saved;

    Limit limit;  // fill stops there
    long adds = 0;

    Local(const Problem& pr, const Objective& obj, std::uint64_t seed)
        : p(pr), objective(obj), priority(obj.order()), b(pr), rng(seed) {}

    Score score(const std::vector<std::size_t>& s) const {
        std::vector<long> by_group(p.groups.size(), 0);
        for (auto i : s) ++by_group[b.group(i)];
        return objective.score(by_group);
    }

    // Fills the set greedily: every group up to its minimum, then each in
    // turn up to its count, then up to its spares.
    void fill(int sample = 1) {
        std::vector<long> have(p.groups.size(), 0);
        for (auto i : set) ++have[b.group(i)];
        for (int stage = 0; stage < 3; ++stage)
            for (int g : stage == 0 ? objective.tightest() : priority) {
                const Group& gr = p.groups[g];
                const long cap = objective.cap(g);
                const long target = stage == 0 ? std::min(gr.min, cap) : stage == 1 && gr.want >= 0 ? std::min(gr.want, cap) : cap;
                if (!fill_group(g, target, have, sample)) return;
            }
    }

    // Group g up to `target` channels: in a random order of its candidates,
    // or, with `sample` above 1, each time the one of that many random free
    // candidates that leaves the most candidates free in the groups not yet
    // full.  False when the limit is reached.
    bool fill_group(int g, long target, std::vector<long>& counts, int sample) {
        long& have = counts[static_cast<std::size_t>(g)];
        if (have >= target) return true;
        order.clear();
        for (std::size_t i = b.first(g); i < b.end(g); ++i)
            if (b.free(i)) order.push_back(i);
        std::shuffle(order.begin(), order.end(), rng);
        if (sample <= 1) {
            for (auto i : order) {
                if (have >= target) break;
                if (!b.free(i)) continue;
                if ((++adds & 15) == 0 && limit.reached()) return false;
                b.add(i);
                set.push_back(i);
                ++have;
            }
            return true;
        }
        while (have < target) {
            std::erase_if(order, [&](std::size_t i) { return !b.free(i); });
            if (order.empty()) break;
            if (limit.reached()) return false;
            std::size_t pick = order[0];
            long most = -1;
            for (int t = 0; t < sample; ++t) {
                std::size_t c = order[rng() % order.size()];
                saved = b.bits();
                b.add(c);
                long left = 0;
                for (std::size_t h = 0; h < counts.size(); ++h)
                    if (counts[h] < objective.cap(static_cast<int>(h))) left += free_in(static_cast<int>(h));
                b.undo(saved);
                if (left > most) {
                    most = left;
                    pick = c;
                }
            }
            b.add(pick);
            set.push_back(pick);
            ++have;
        }
        return true;
    }

    // The free candidates of group h.
    long free_in(int h) const {
        long n = 0;
        const auto& w = b.bits();
        for (std::size_t i = b.first(h), end = b.end(h); i < end;) {
            if ((i & 63) == 0 && i + 64 <= end) {
                n += 64 - std::popcount(w[i >> 6]);
                i += 64;
            } else {
                n += b.free(i);
                ++i;
            }
        }
        return n;
    }

    void rebuild() {
        b.reset();
        for (auto i : set) b.add(i);
    }

    // Takes out the members nearest in frequency to a random one.
    void ruin() {
        if (set.empty()) return;
        // Now and then the groups after a random one go altogether, so that
        // what they hold cannot keep a group served before them from growing.
        if (priority.size() > 1 && rng() % 2 == 0) {
            std::size_t level = rng() % priority.size();
            std::vector<char> later(p.groups.size(), 0);
            for (std::size_t k = level + 1; k < priority.size(); ++k) later[priority[k]] = 1;
            std::erase_if(set, [&](std::size_t i) { return later[b.group(i)] != 0; });
            if (set.empty()) return;
        }
        std::size_t most = std::max<std::size_t>(1, set.size() / (rng() % 8 == 0 ? 2 : 6));
        std::size_t r = 1 + rng() % std::min<std::size_t>(most, set.size());
        Tick centre = b.freq(set[rng() % set.size()]);
        std::sort(set.begin(), set.end(), [&](std::size_t i, std::size_t j) {
            return std::abs(b.freq(i) - centre) < std::abs(b.freq(j) - centre);
        });
        set.erase(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(r));
    }
};

// The nearest product to any member, and how many members have it: larger
// is better, then fewer.
std::pair<Tick, long> spread(const Problem& p, const std::vector<std::size_t>& set, const Blocker& b) {
    std::vector<Chosen> chosen;
    for (auto i : set) chosen.push_back({b.group(i), b.freq(i)});
    CheckResult c = check_plan(p, chosen);
    Tick least = -1;
    long at = 0;
    for (const auto& cl : c.closest) {
        if (cl.distance < 0) continue;
        if (least < 0 || cl.distance < least) {
            least = cl.distance;
            at = 0;
        }
        at += cl.distance == least;
    }
    return {least, -at};
}

// Moves members, one at a time, to other free candidates of their group
// while the nearest product moves farther away; the count stays.
void polish(const Problem& p, std::vector<std::size_t>& set, const Limit& limit, std::uint64_t seed) {
    if (set.size() < 2 || set.size() > 64) return;
    Blocker b(p);
    std::mt19937_64 rng(seed);
    auto best = spread(p, set, b);
    if (best.first < 0) return;
    for (bool improved = true; improved;) {
        improved = false;
        for (std::size_t k = 0; k < set.size(); ++k) {
            b.reset();
            for (std::size_t j = 0; j < set.size(); ++j)
                if (j != k) b.add(set[j]);
            const int g = b.group(set[k]);
            std::vector<std::size_t> free;
            for (std::size_t i = b.first(g); i < b.end(g); ++i)
                if (b.free(i) && i != set[k]) free.push_back(i);
            std::shuffle(free.begin(), free.end(), rng);
            if (free.size() > 64) free.resize(64);
            for (auto c : free) {
                if (limit.reached()) return;
                auto trial = set;
                trial[k] = c;
                auto s = spread(p, trial, b);
                if (s > best) {
                    best = s;
                    set = trial;
                    improved = true;
                }
            }
        }
    }
}

}  // namespace

long wanted(const Problem& p, int g) { return Objective(p).cap(g); }

std::vector<int> group_priority(const Problem& p) { return Objective(p).order(); }

namespace {

// One stream of the local search: a greedy fill from `start`, then rounds
// of ruin and recreate until `rounds` (< 0: no count) or the limit; its
// best set.
struct Stream {
    Score score;
    std::vector<std::size_t> set;
};

Stream local_stream(const Problem& p, const Objective& objective, std::uint64_t seed, long rounds, const Limit& limit,
                    long total_want, const std::vector<std::size_t>& start) {
    Local ls(p, objective, seed);
    ls.limit = limit;
    ls.set = start;
    ls.rebuild();
    ls.fill();
    Score cur = ls.score(ls.set);
    Stream best{cur, ls.set};
    auto offer = [&] {
        if (best.score < cur) {
            best = {cur, ls.set};
            limit.found(ls.set.size());
        }
    };
    limit.found(ls.set.size());
    long stale = 0;  // rounds since the last gain
    for (long it = 0; rounds < 0 || it < rounds; ++it) {
        if (limit.reached()) break;
        if (static_cast<long>(ls.set.size()) >= total_want) break;
        auto saved = ls.set;
        ls.ruin();
        ls.rebuild();
        ls.fill(ls.rng() % 2 ? 8 : 1);
        Score s = ls.score(ls.set);
        if (cur <= s) {
            if (cur < s) stale = 0;
            cur = s;
            offer();
        } else if (++stale > 500) {
            // Stuck: a fresh start.
            ls.set.clear();
            ls.b.reset();
            ls.fill(ls.rng() % 2 ? 8 : 1);
            cur = ls.score(ls.set);
            offer();
            stale = 0;
        } else {
            ls.set = std::move(saved);
            ls.rebuild();
        }
    }
    return best;
}

// The streams of the local search on the pool: a run by time keeps every
// thread busy with a stream of its own; a run in rounds has the same
// streams whatever the threads, and of equal sets the first stream's, so
// that it repeats exactly.
std::vector<std::size_t> local_search(const Problem& p, const Objective& objective, const SearchOptions& o,
                                      rf::Pool& pool, const Limit& limit, long total_want,
                                      const std::vector<std::size_t>& start) {
    std::vector<Stream> streams(o.iterations < 0 ? pool.size() : repeat_streams);
    pool.run(streams.size(), [&](std::size_t i) {
        streams[i] = local_stream(p, objective, o.seed * 0x9E3779B97F4A7C15ull + i, o.iterations, limit, total_want, start);
    });
    std::size_t pick = 0;
    for (std::size_t i = 1; i < streams.size(); ++i)
        if (streams[pick].score < streams[i].score) pick = i;
    return std::move(streams[pick].set);
}

// The set in the order of its candidates, each group's spares marked:
// those beyond the plan's part, spread over the group's channels.
void finish(const Problem& p, const Objective& objective, PlanResult& r) {
    Blocker b(p);
    std::sort(r.chosen.begin(), r.chosen.end());
    r.group_of.clear();
    r.freq.clear();
    for (auto i : r.chosen) {
        r.group_of.push_back(b.group(i));
        r.freq.push_back(b.freq(i));
    }
    r.spare.assign(r.chosen.size(), 0);
    for (std::size_t first = 0; first < r.chosen.size();) {
        std::size_t end = first;
        while (end < r.chosen.size() && r.group_of[end] == r.group_of[first]) ++end;
        const long n = static_cast<long>(end - first), spares = n - objective.plan_part(r.group_of[first], n);
        for (long k = 0; k < spares; ++k)
            r.spare[first + static_cast<std::size_t>((2 * k + 1) * n / (2 * spares))] = 1;
        first = end;
    }
}

// The exact search after the local one, when the instance allows it: its
// set if better, and whether it proved the best there is.
void prove(const Problem& p, const SearchOptions& o, const ExactPlan& plan, rf::Pool& pool, Watch& watch,
           const Limit& limit, PlanResult& r) {
    rf::Pool alone(1);
    ExactResult e = run_exact(p, plan, r.chosen, limit, o.iterations < 0 ? pool : alone);
    // Never worse than the set it started from.
    if (e.chosen != r.chosen) {
        r.chosen = e.chosen;
        r.method = e.method;
    } else if (e.complete) {
        r.method += ", proved by " + e.method;
    }
    r.optimal = r.searched_out = e.complete;
    if (!e.complete && o.prove && !watch.stopped()) r.proof_stopped = true;
    if (!e.complete) {
        r.bound = std::max(e.bound, static_cast<long>(r.chosen.size()));
        r.proof_done = e.done;
    }
}

}  // namespace

PlanResult search(const Problem& p, const SearchOptions& o) {
    const auto t0 = Clock::now();
    const Objective objective(p);
    const bool by_time = o.iterations < 0;
    // Threads that cannot be had are done without: the pool runs every
    // task on those that started.
    rf::Pool pool(o.threads);
    Watch watch(o.stop, by_time ? o.progress : nullptr);
    const auto after = [&](double seconds) {
        return Limit{by_time ? t0 + std::chrono::microseconds(static_cast<long>(seconds * 1e6)) : Clock::time_point::max(),
                     &watch};
    };
    long total_want = 0;
    for (std::size_t g = 0; g < p.groups.size(); ++g) total_want += objective.cap(static_cast<int>(g));
    PlanResult r;
    std::vector<std::size_t> start;
    if (spacing_only(p)) {
        SpacingPlan sp = plan_spacing(p, objective);
        if (sp.exact) {
            r.chosen = std::move(sp.chosen);
            r.method = sp.method;
            r.optimal = r.searched_out = true;
            finish(p, objective, r);
            r.seconds = since(t0);
            return r;
        }
        start = std::move(sp.chosen);
    }
    // The exact search takes most of the time when it applies; the local
    // search finds it a good bound first.
    const ExactPlan exact_plan = plan_exact(p);
    // Without it, a tenth is left for the polish at the end.
    const double local_seconds = exact_plan.applies ? std::min(0.1 * o.seconds, 0.25) : 0.9 * o.seconds;
    r.chosen = local_search(p, objective, o, pool, after(local_seconds), total_want, start);
    r.method = start.empty() ? "local search" : "local search from the spacing's best";
    // A run counted in rounds repeats exactly: its exact search, when
    // asked for, runs on one thread.  A proof without a time of its own
    // runs to the end.
    const bool exact = exact_plan.applies && (by_time || o.prove);
    if (exact && !watch.stopped() && static_cast<long>(r.chosen.size()) < total_want) {
        prove(p, o, exact_plan, pool, watch,
              o.prove && !o.timed_proof ? Limit{Clock::time_point::max(), &watch} : after(o.seconds), r);
    } else if (static_cast<long>(r.chosen.size()) >= total_want) {
        r.optimal = true;  // every channel wanted
        r.searched_out = true;
    } else if (o.prove && !exact_plan.applies) {
        std::size_t n = 0;
        for (const auto& g : p.groups) n += g.candidates.size();
        r.note = "too large to prove: " + std::to_string(n) + " candidates, the exact search takes " +
                 std::to_string(max_exact_candidates) + " at most";
    }
    // Within the count, the nearest product as far away as a short polish
    // gets it.
    if (by_time) {
        const double box = std::min(1.0, std::max(0.0, o.seconds - since(t0)));
        polish(p, r.chosen, Limit{Clock::now() + std::chrono::microseconds(static_cast<long>(box * 1e6)), &watch},
               o.seed);
    }
    // Ended by the caller: the best set so far, and no claim that it is
    // the most there is.
    if (watch.stopped()) {
        r.stopped = true;
        r.optimal = r.searched_out = false;
    }
    finish(p, objective, r);
    r.seconds = since(t0);
    return r;
}

}  // namespace plan
