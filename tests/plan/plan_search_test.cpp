// straymix-plan's search: the proof against exhaustive search on small
// random instances (one group and several, with and without fixed stations
// and the span bound), the ruler search against the shortest rulers, and
// every search ended by the caller's stop.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "plan/build.h"
#include "plan/golomb.h"
#include "plan/objective.h"
#include "plan/rules.h"
#include "plan/search.h"
#include "support/files.h"
#include "plan_reference.h"

namespace {

using plan::Chosen;
using plan::Problem;
using plan::Tick;

// The best score over every subset, by the reference rules.
plan::Score exhaustive(const Problem& p) {
    std::vector<Chosen> all;
    for (std::size_t g = 0; g < p.groups.size(); ++g)
        for (Tick f : p.groups[g].candidates) all.push_back({static_cast<int>(g), f});
    const plan::Objective objective(p);
    plan::Score best = objective.score(std::vector<long>(p.groups.size(), 0));
    std::vector<Chosen> set;
    std::vector<long> have(p.groups.size(), 0);
    std::function<void(std::size_t)> go = [&](std::size_t i) {
        if (plan::Score s = objective.score(have); best < s) best = std::move(s);
        for (std::size_t j = i; j < all.size(); ++j) {
            if (have[all[j].group] >= plan::wanted(p, all[j].group)) continue;
            set.push_back(all[j]);
            if (!plan_ref::breaks(p, set)) {
                ++have[all[j].group];
                go(j + 1);
                --have[all[j].group];
            }
            set.pop_back();
        }
    };
    go(0);
    return best;
}

Problem small_problem(std::mt19937& rng) {
    Problem p;
    int groups = rng() % 3 == 0 ? 2 : 1;
    // Now and then spacing alone: no guard and no receiver.
    const bool spacing = rng() % 5 == 0;
    for (int g = 0; g < groups; ++g) {
        plan::Group gr;
        gr.name = "g" + std::to_string(g);
        gr.step = 1 + static_cast<Tick>(rng() % 2);
        Tick lo = 50 + static_cast<Tick>(rng() % 4);
        int n = (groups == 1 ? 14 : 8) + static_cast<int>(rng() % 6);
        gr.ranges = {{lo, lo + gr.step * (n - 1)}};
        for (int k = 0; k < n; ++k)
            if (k == 0 || k == n - 1 || rng() % 6 != 0) gr.candidates.push_back(lo + gr.step * k);  // some excluded
        gr.rules.tx_tx = static_cast<Tick>(rng() % 3);
        gr.rules.im3 = static_cast<Tick>(rng() % 3);
        gr.rules.im5 = rng() % 3 == 0 ? 1 : 0;
        gr.rules.im3x3 = static_cast<Tick>(rng() % 3);
        gr.want = rng() % 4 == 0 ? 3 : -1;
        // Now and then a minimum, a priority, a weight or spares.
        if (rng() % 3 == 0) gr.min = 1 + static_cast<long>(rng() % 3);
        if (rng() % 3 == 0) gr.priority = static_cast<int>(rng() % 2);
        if (rng() % 4 == 0) gr.weight = 2.5;
        if (rng() % 4 == 0) gr.spares = 1;
        if (spacing) gr.rules = {gr.rules.tx_tx + 1, 0, 0, 0, 0, 0};
        p.groups.push_back(gr);
    }
    if (rng() % 3 == 0) {
        // A site in place: a transmitter among the candidates' products and
        // a receiver, whose window the candidates keep out of.
        Tick t = 45 + static_cast<Tick>(rng() % 20), r = 48 + static_cast<Tick>(rng() % 20);
        p.fixed_tx.push_back({"T", t, static_cast<double>(t), 0});
        if (!spacing) p.fixed_rx.push_back({"R", r, static_cast<double>(r), static_cast<double>(rng() % 2)});
        for (auto& g : p.groups)
            std::erase_if(g.candidates, [&](Tick f) {
                return !p.fixed_rx.empty() && plan::hits_receiver(p.fixed_rx[0], static_cast<double>(f), 1, g.bandwidth);
            });
    }
    return p;
}

TEST(PlanSearch, ProofAgreesWithExhaustiveSearch) {
    std::mt19937 rng(99);
    int spacing_alone = 0;  // instances the spacing's exact plans answer
    for (int instance = 0; instance < 90; ++instance) {
        Problem p = small_problem(rng);
        plan::SearchOptions o;
        o.seconds = 0.02;
        o.threads = 2;
        o.prove = true;
        plan::PlanResult r = plan::search(p, o);
        ASSERT_TRUE(r.optimal) << "instance " << instance;
        spacing_alone += r.method.rfind("spacing alone", 0) == 0;
        std::vector<Chosen> set;
        std::vector<long> have(p.groups.size(), 0);
        for (std::size_t i = 0; i < r.freq.size(); ++i) {
            set.push_back({r.group_of[i], r.freq[i]});
            ++have[r.group_of[i]];
        }
        EXPECT_FALSE(plan_ref::breaks(p, set)) << "instance " << instance;
        const plan::Score got = plan::Objective(p).score(have), best = exhaustive(p);
        EXPECT_EQ(got.parts, best.parts) << "instance " << instance << " (" << r.method << ")";
        EXPECT_EQ(got.weighted, best.weighted) << "instance " << instance << " (" << r.method << ")";
    }
    EXPECT_GE(spacing_alone, 3);  // one group, and several without counts
}

// Which of two sets is better, by their channels in each group: the
// groups' minimums, then priorities, then spares, then weights.
TEST(PlanSearch, TheObjectiveRanksMinimumsThenPrioritiesThenSparesThenWeights) {
    struct G {
        long want, min;
        int priority;
        double weight;
        long spares;
    };
    const struct {
        const char* what;
        std::vector<G> groups;
        std::vector<long> better, worse;
    } cases[] = {
        {"more channels in all, whichever group", {{-1, 0, 0, 1, 0}, {16, 0, 0, 1, 0}}, {17, 3}, {18, 0}},
        {"a minimum before more channels", {{-1, 0, 0, 1, 0}, {16, 4, 0, 1, 0}}, {16, 4}, {20, 2}},
        {"every minimum counts alike", {{-1, 5, 0, 1, 0}, {16, 4, 1, 1, 0}}, {5, 3}, {3, 4}},
        {"then the higher priority", {{-1, 0, 0, 1, 0}, {16, 0, 1, 1, 0}}, {5, 4}, {10, 3}},
        {"channels of the plan before spares", {{4, 0, 1, 1, 2}, {-1, 0, 0, 1, 0}}, {4, 6}, {6, 5}},
        {"a spare before nothing", {{4, 0, 0, 1, 2}}, {5}, {4}},
        {"an uncounted group's spares come out of its channels", {{-1, 2, 0, 1, 2}}, {5}, {4}},
        {"the weight breaks a tie", {{-1, 0, 0, 1, 0}, {-1, 0, 0, 2.5, 0}}, {3, 4}, {4, 3}},
        {"a count caps what counts", {{3, 0, 0, 1, 0}, {-1, 0, 0, 1, 0}}, {3, 2}, {2, 2}},
    };
    for (const auto& c : cases) {
        Problem p;
        for (const G& g : c.groups) {
            plan::Group gr;
            gr.want = g.want;
            gr.min = g.min;
            gr.priority = g.priority;
            gr.weight = g.weight;
            gr.spares = g.spares;
            gr.candidates.resize(100);
            p.groups.push_back(gr);
        }
        const plan::Objective o(p);
        EXPECT_TRUE(o.score(c.worse) < o.score(c.better)) << c.what;
        EXPECT_FALSE(o.score(c.better) < o.score(c.worse)) << c.what;
    }
}

// Marks on 0..n with distinct differences: the most there are is the most
// marks m whose shortest ruler spans at most n.
TEST(PlanSearch, RulerSearchMeetsTheShortestRulers) {
    const int shortest[] = {0, 0, 1, 3, 6, 11, 17, 25, 34, 44, 55};
    rf::Pool pool(2);
    plan::RulerSearch rs;
    rs.pool = &pool;
    for (int n = 1; n <= 55; ++n) {
        int want = 0;
        for (int m = 1; m <= 10; ++m)
            if (shortest[m] <= n) want = m;
        plan::RulerPlan r = plan::most_marks(n, rs);
        ASSERT_EQ(static_cast<int>(r.marks.size()), want) << "n = " << n;
        EXPECT_TRUE(r.proved) << "n = " << n;
        std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
        for (std::size_t i = 0; i < r.marks.size(); ++i)
            for (std::size_t j = i + 1; j < r.marks.size(); ++j) {
                int d = r.marks[j] - r.marks[i];
                ASSERT_TRUE(d > 0 && d <= n && !seen[static_cast<std::size_t>(d)]++) << "n = " << n;
            }
    }
}

// The same instance through the planner: only exact third-order landings
// forbidden, on one raster, is a ruler.
TEST(PlanSearch, ExactLandingsOnOneRasterAreARuler) {
    Problem p;
    plan::Group g;
    g.name = "ch";
    g.step = 25;
    g.ranges = {{470000, 470000 + 25 * 34}};
    for (Tick f = 470000; f <= 470000 + 25 * 34; f += 25) g.candidates.push_back(f);
    g.rules.im3 = 1;  // below the step: exact landings only
    g.rules.im3x3 = 1;
    p.groups = {g};
    plan::SearchOptions o;
    o.seconds = 5;
    o.threads = 2;
    plan::PlanResult r = plan::search(p, o);
    EXPECT_EQ(r.chosen.size(), 8u);  // the shortest ruler of 8 marks spans 34
    EXPECT_TRUE(r.optimal);
    EXPECT_NE(r.method.find("ruler"), std::string::npos) << r.method;
}

// Two groups across 24 MHz: too many candidates for the span bounds' one
// group, few enough for the branch and bound, which would take hours.
std::string two_groups(const std::filesystem::path& dir) {
    const auto path = dir / "groups.csv";
    std::ofstream(path) << "name,ranges,tx_tx,im3,im3x3\nmics,470-494,0.4,0.2,0.15\niem,470-494,0.6,0.3,0.2\n";
    return path.string();
}

// A run limited by rounds instead of time repeats exactly.
TEST(PlanSearch, SeededRoundsRepeat) {
    std::mt19937 rng(5);
    Problem p = small_problem(rng);
    for (auto& g : p.groups) g.want = -1;
    plan::SearchOptions o;
    o.iterations = 30;
    o.seconds = 1e9;
    o.threads = 3;
    o.seed = 11;
    auto a = plan::search(p, o), b = plan::search(p, o);
    EXPECT_EQ(a.freq, b.freq);
}

// Searches that would run for hours, each ended by a stop that says yes
// at its 40th poll: the local search by time on three threads and in
// rounds, the ruler search, the span bounds (one group on one raster) and
// the branch and bound (two groups), the last three proving after a few
// rounds.  Each ends with a set that breaks no rule and claims no proof.
TEST(PlanSearch, EverySearchEndsWhenStopSaysSo) {
    const std::vector<std::string> band = {"--range", "470-608", "--tx-tx", "0.4", "--im3", "0.2", "--im3x3", "0.15"};
    const std::vector<std::string> ruler = {"--range", "0-283", "--step", "1", "--im3", "0.5", "--im3x3", "0.5"};
    const std::vector<std::string> span = {"--range", "470-490", "--tx-tx", "0.4", "--im3", "0.2", "--im3x3", "0.15"};
    const auto dir = sx_test::temp_dir();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> more;
    } cases[] = {
        {"local search by time", band, {"--time", "1000000", "--threads", "3"}},
        {"local search in rounds", band, {"--iterations", "1000000000", "--threads", "3"}},
        {"ruler search", ruler, {"--iterations", "3", "--prove"}},
        {"span bounds", span, {"--iterations", "3", "--prove"}},
        {"branch and bound", {"--groups", two_groups(dir)}, {"--iterations", "3", "--prove"}},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.end(), c.more.begin(), c.more.end());
        plan::Setup s = plan::build_problem(plan::parse_args(args));
        std::atomic<int> polls{0};
        s.search.stop = [&] { return ++polls >= 40; };
        const plan::PlanResult r = plan::search(s.problem, s.search);
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_FALSE(r.optimal || r.searched_out) << c.what;
        EXPECT_GE(polls.load(), 40) << c.what;
        std::vector<Chosen> set;
        for (std::size_t i = 0; i < r.freq.size(); ++i) set.push_back({r.group_of[i], r.freq[i]});
        EXPECT_GE(set.size(), 3u) << c.what;
        EXPECT_FALSE(plan_ref::breaks(s.problem, set)) << c.what;
    }
    // Without a stop that says yes, nothing is said to be stopped.
    plan::Setup s = plan::build_problem(plan::parse_args({"--range", "470-476", "--im3", "0.2", "--iterations", "3"}));
    s.search.stop = [] { return false; };
    EXPECT_FALSE(plan::search(s.problem, s.search).stopped);
}

}  // namespace
