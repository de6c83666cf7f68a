// Local search by ruin and recreate over the Blocker, on every thread with
// its own random stream, then the exact search when the instance allows it.
#include "plan/search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "plan/check.h"
#include "plan/exact.h"
#include "plan/rules.h"

namespace plan {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Score {
    std::vector<long> counts;  // in the order of priority
    bool operator<(const Score& o) const { return counts < o.counts; }
    bool operator==(const Score& o) const { return counts == o.counts; }
};

struct Local {
    const Problem& p;
    const std::vector<int>& priority;
    Blocker b;
    std::mt19937_64 rng;
    std::vector<std::size_t> set;
    std::vector<long> want;

    Clock::time_point deadline = Clock::time_point::max();  // fill stops there
    long adds = 0;

    Local(const Problem& pr, const std::vector<int>& prio, std::uint64_t seed)
        : p(pr), priority(prio), b(pr), rng(seed) {
        for (std::size_t g = 0; g < p.groups.size(); ++g) want.push_back(wanted(p, static_cast<int>(g)));
    }

    Score score(const std::vector<std::size_t>& s) const {
        std::vector<long> by_group(p.groups.size(), 0);
        for (auto i : s) ++by_group[b.group(i)];
        Score sc;
        for (int g : priority) sc.counts.push_back(by_group[g]);
        return sc;
    }

    // Fills the set greedily, each group in turn: in a random order of its
    // candidates, or, with `sample` above 1, each time the one of that many
    // random free candidates that leaves the most candidates free.
    void fill(int sample = 1) {
        std::vector<long> have(p.groups.size(), 0);
        for (auto i : set) ++have[b.group(i)];
        std::vector<std::size_t> order;
        for (int g : priority) {
            if (have[g] >= want[g]) continue;
            order.clear();
            for (std::size_t i = b.first(g); i < b.end(g); ++i)
                if (b.free(i)) order.push_back(i);
            std::shuffle(order.begin(), order.end(), rng);
            if (sample > 1) {
                while (have[g] < want[g]) {
                    std::erase_if(order, [&](std::size_t i) { return !b.free(i); });
                    if (order.empty()) break;
                    if (Clock::now() > deadline) return;
                    std::size_t pick = order[0];
                    long most = -1;
                    for (int t = 0; t < sample; ++t) {
                        std::size_t c = order[rng() % order.size()];
                        saved = b.bits();
                        b.add(c);
                        long left = 0;
                        for (auto w : b.bits()) left += 64 - std::popcount(w);
                        b.undo(saved);
                        if (left > most) {
                            most = left;
                            pick = c;
                        }
                    }
                    b.add(pick);
                    set.push_back(pick);
                    ++have[g];
                }
                continue;
            }
            for (auto i : order) {
                if (have[g] >= want[g]) break;
                if (!b.free(i)) continue;
                if ((++adds & 15) == 0 && Clock::now() > deadline) return;
                b.add(i);
                set.push_back(i);
                ++have[g];
            }
        }
    }
    std::vector<std::uint64_t> saved;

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
void polish(const Problem& p, std::vector<std::size_t>& set, Clock::time_point deadline, std::uint64_t seed) {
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
                if (Clock::now() > deadline) return;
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

long wanted(const Problem& p, int g) {
    const auto& gr = p.groups[g];
    long n = static_cast<long>(gr.candidates.size());
    return gr.want < 0 ? n : std::min(gr.want, n);
}

std::vector<int> group_priority(const Problem& p) {
    std::vector<int> order(p.groups.size());
    for (std::size_t g = 0; g < order.size(); ++g) order[g] = static_cast<int>(g);
    auto room = [&](int g) {
        return static_cast<double>(p.groups[g].candidates.size()) / std::max(1L, wanted(p, g));
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return room(a) < room(b); });
    return order;
}

PlanResult search(const Problem& p, const SearchOptions& o) {
    const auto t0 = Clock::now();
    const std::vector<int> priority = group_priority(p);
    unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    const bool by_time = o.iterations < 0;
    // The exact search takes most of the time when it applies; the local
    // search finds it a good bound first.
    const ExactPlan exact_plan = plan_exact(p);
    // Without it, a tenth is left for the polish at the end.
    const double local_seconds = exact_plan.applies ? std::min(0.1 * o.seconds, 0.25) : 0.9 * o.seconds;

    std::mutex m;
    Score best_score;
    std::vector<std::size_t> best;
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::atomic<std::size_t> exact_found{0};
    bool have_best = false;
    auto offer = [&](const Score& s, const std::vector<std::size_t>& set, unsigned worker, unsigned& best_worker) {
        std::lock_guard<std::mutex> lock(m);
        if (!have_best || best_score < s || (s == best_score && worker < best_worker && !by_time)) {
            best_score = s;
            best = set;
            best_worker = worker;
            have_best = true;
        }
    };
    long total_want = 0;
    for (std::size_t g = 0; g < p.groups.size(); ++g) total_want += wanted(p, static_cast<int>(g));
    unsigned best_worker = ~0u;
    auto worker = [&](unsigned w) {
        Local ls(p, priority, o.seed * 0x9E3779B97F4A7C15ull + w);
        if (by_time) ls.deadline = t0 + std::chrono::microseconds(static_cast<long>(local_seconds * 1e6));
        ls.fill();
        Score cur = ls.score(ls.set);
        offer(cur, ls.set, w, best_worker);
        long stale = 0;  // rounds since the last gain
        for (long it = 0; o.iterations < 0 || it < o.iterations; ++it) {
            if (stop.load(std::memory_order_relaxed)) break;
            if (by_time && since(t0) > local_seconds) break;
            if (static_cast<long>(ls.set.size()) >= total_want) break;
            auto saved = ls.set;
            ls.ruin();
            ls.rebuild();
            ls.fill(ls.rng() % 2 ? 8 : 1);
            Score s = ls.score(ls.set);
            if (cur < s || cur == s) {
                if (cur < s) {
                    offer(s, ls.set, w, best_worker);
                    stale = 0;
                }
                cur = s;
            } else if (++stale > 500) {
                // Stuck: a fresh start.
                ls.set.clear();
                ls.b.reset();
                ls.fill(ls.rng() % 2 ? 8 : 1);
                cur = ls.score(ls.set);
                offer(cur, ls.set, w, best_worker);
                stale = 0;
            } else {
                ls.set = std::move(saved);
                ls.rebuild();
            }
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < threads; ++w) pool.emplace_back(worker, w);
    std::thread reporter;
    std::mutex rm;
    std::condition_variable rcv;
    bool done = false;
    if (o.progress && by_time) {
        reporter = std::thread([&] {
            std::unique_lock<std::mutex> lock(rm);
            while (!rcv.wait_for(lock, std::chrono::seconds(1), [&] { return done; })) {
                std::size_t n;
                {
                    std::lock_guard<std::mutex> l2(m);
                    n = std::max(best.size(), exact_found.load());
                }
                char line[160];
                std::snprintf(line, sizeof line, "%.0f s: %zu channels so far", since(t0), n);
                o.progress(line);
            }
        });
    }
    worker(0);
    for (auto& t : pool) t.join();

    PlanResult r;
    r.chosen = best;
    r.method = "local search";
    // A run counted in rounds repeats exactly: its exact search, when
    // asked for, runs on one thread.
    const bool exact = exact_plan.applies && (by_time || o.prove);
    if (exact && static_cast<long>(best.size()) < total_want) {
        double left = o.prove ? -1 : std::max(0.0, o.seconds - since(t0));
        ExactResult e = run_exact(p, exact_plan, best, left, by_time ? threads : 1, &exact_found);
        // Never worse than the set it started from.
        if (e.chosen != best) {
            r.chosen = e.chosen;
            r.method = e.method;
        }
        else if (e.complete)
            r.method += ", proved by " + e.method;
        r.optimal = e.complete;
        r.searched_out = e.complete;
    } else if (static_cast<long>(best.size()) >= total_want) {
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
        double box = std::min(1.0, std::max(0.0, o.seconds - since(t0)));
        polish(p, r.chosen, Clock::now() + std::chrono::microseconds(static_cast<long>(box * 1e6)), o.seed);
    }
    {
        std::lock_guard<std::mutex> lock(rm);
        done = true;
    }
    rcv.notify_all();
    if (reporter.joinable()) reporter.join();
    Blocker b(p);
    std::sort(r.chosen.begin(), r.chosen.end());
    for (auto i : r.chosen) {
        r.group_of.push_back(b.group(i));
        r.freq.push_back(b.freq(i));
    }
    r.seconds = since(t0);
    return r;
}

}  // namespace plan
