// The usual greedy method, as a baseline for straymix-plan: the candidates
// in a random order, each taken when it breaks no rule with those taken
// before, the groups served as the planner serves them (every group up to
// its minimum, then each up to its count, then its spares); the best of
// many orderings by the planner's objective.  Same problem, same rules
// engine, same check.
//   plan_greedy ORDERINGS SEED -- STRAYMIX-PLAN-OPTIONS...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
#include "plan/objective.h"
#include "plan/rules.h"
#include "plan/search.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[3]) != "--") {
        std::fprintf(stderr, "usage: plan_greedy ORDERINGS SEED -- OPTIONS...\n");
        return 2;
    }
    const long orderings = std::atol(argv[1]);
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    plan::Setup setup;
    try {
        setup = plan::build_problem(plan::parse_args(std::vector<std::string>(argv + 4, argv + argc)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plan_greedy: %s\n", e.what());
        return 2;
    }
    const plan::Problem& p = setup.problem;
    const auto t0 = std::chrono::steady_clock::now();
    const plan::Objective objective(p);
    const std::vector<int>& priority = objective.order();
    plan::Blocker b(p);
    std::optional<plan::Score> best;
    std::vector<long> best_have;
    std::vector<std::size_t> best_set, set, order;
    for (long k = 0; k < orderings; ++k) {
        b.reset();
        set.clear();
        std::vector<long> have(p.groups.size(), 0);
        for (int stage = 0; stage < 3; ++stage)
            for (int g : stage == 0 ? objective.tightest() : priority) {
                const plan::Group& gr = p.groups[g];
                const long cap = objective.cap(g);
                const long target = stage == 0 ? std::min(gr.min, cap) : stage == 1 && gr.want >= 0 ? std::min(gr.want, cap) : cap;
                order.clear();
                for (std::size_t i = b.first(g); i < b.end(g); ++i) order.push_back(i);
                std::shuffle(order.begin(), order.end(), rng);
                for (auto i : order) {
                    if (have[g] >= target) break;
                    if (!b.free(i)) continue;
                    b.add(i);
                    set.push_back(i);
                    ++have[g];
                }
            }
        const plan::Score score = objective.score(have);
        if (!best || *best < score) {
            best = score;
            best_have = have;
            best_set = set;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<plan::Chosen> chosen;
    for (auto i : best_set) chosen.push_back({b.group(static_cast<std::size_t>(i)), b.freq(i)});
    auto check = plan::check_plan(p, chosen);
    std::printf("greedy: %zu channels (", best_set.size());
    for (std::size_t g = 0; g < priority.size(); ++g)
        std::printf("%s%s %ld", g ? ", " : "", p.groups[priority[g]].name.c_str(), best_have[priority[g]]);
    std::printf(") best of %ld orderings in %.2f s%s\n", orderings, secs, check.broken.empty() ? "" : " BROKEN");
    return check.broken.empty() ? 0 : 1;
}
