// The usual greedy method, as a baseline for straymix-plan: the candidates
// in a random order, each taken when it breaks no rule with those taken
// before, the groups served in the planner's order; the best of many
// orderings.  Same problem, same rules engine, same check.
//   plan_greedy ORDERINGS SEED -- STRAYMIX-PLAN-OPTIONS...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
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
    const std::vector<int> priority = plan::group_priority(p);
    plan::Blocker b(p);
    std::vector<long> best;
    std::vector<std::size_t> best_set, set, order;
    for (long k = 0; k < orderings; ++k) {
        b.reset();
        set.clear();
        std::vector<long> have(p.groups.size(), 0);
        for (int g : priority) {
            order.clear();
            for (std::size_t i = b.first(g); i < b.end(g); ++i) order.push_back(i);
            std::shuffle(order.begin(), order.end(), rng);
            for (auto i : order) {
                if (have[g] >= plan::wanted(p, g)) break;
                if (!b.free(i)) continue;
                b.add(i);
                set.push_back(i);
                ++have[g];
            }
        }
        std::vector<long> score;
        for (int g : priority) score.push_back(have[g]);
        if (best < score) {
            best = score;
            best_set = set;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<plan::Chosen> chosen;
    for (auto i : best_set) chosen.push_back({b.group(static_cast<std::size_t>(i)), b.freq(i)});
    auto check = plan::check_plan(p, chosen);
    std::printf("greedy: %zu channels (", best_set.size());
    for (std::size_t g = 0; g < priority.size(); ++g)
        std::printf("%s%s %ld", g ? ", " : "", p.groups[priority[g]].name.c_str(), best[g]);
    std::printf(") best of %ld orderings in %.2f s%s\n", orderings, secs, check.broken.empty() ? "" : " BROKEN");
    return check.broken.empty() ? 0 : 1;
}
