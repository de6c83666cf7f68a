// straymix-plan's rules: the Blocker's free candidates and the final check,
// both against the brute-force reference on many small random instances
// (groups with different guards, fixed transmitters and receivers, zones,
// existing channels).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "plan/check.h"
#include "plan/rules.h"
#include "plan_reference.h"

namespace {

using plan::Chosen;
using plan::Problem;
using plan::Tick;

// Frequencies in whole units (one tick each), a few groups with their own
// rasters and rules, perhaps fixed stations.
Problem random_problem(std::mt19937& rng, bool fixed) {
    Problem p;
    const Tick guards[] = {0, 0, 1, 2, 3, 5};
    int groups = 1 + static_cast<int>(rng() % 2);
    for (int g = 0; g < groups; ++g) {
        plan::Group gr;
        gr.name = "g" + std::to_string(g);
        gr.step = 1 + static_cast<Tick>(rng() % 3);
        Tick lo = 100 + static_cast<Tick>(rng() % 5);
        Tick hi = lo + gr.step * (8 + static_cast<Tick>(rng() % 16));
        gr.ranges = {{lo, hi}};
        gr.rules.tx_tx = static_cast<Tick>(rng() % 4);
        gr.rules.im3 = guards[rng() % 6];
        gr.rules.im5 = guards[rng() % 6] / 2;
        gr.rules.im7 = rng() % 4 == 0 ? 1 : 0;
        gr.rules.im9 = rng() % 5 == 0 ? 2 : 0;
        gr.rules.im3x3 = guards[rng() % 6];
        gr.bandwidth = fixed ? static_cast<double>(rng() % 2) * 0.5 : 0;
        for (Tick f = lo; f <= hi; f += gr.step) gr.candidates.push_back(f);
        p.groups.push_back(gr);
    }
    // Two groups in two zones now and then, with guards of their own between
    // the zones; otherwise the same guards in one zone.
    const bool zoned = groups == 2 && rng() % 3 == 0;
    if (zoned) p.zones = {"a", "b"};
    for (auto& g : p.groups) {
        g.zone = zoned ? static_cast<int>(rng() % 2) : 0;
        g.across = g.rules;
        if (zoned) {
            g.across.tx_tx = 0;
            for (Tick* t : {&g.across.im3, &g.across.im5, &g.across.im7, &g.across.im9, &g.across.im3x3}) *t /= 2;
        }
    }
    // Channels on air now and then, on a candidate or off them.
    for (int i = 0, n = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 2) : 0; i < n; ++i) {
        const int g = static_cast<int>(rng() % p.groups.size());
        const Tick f = 98 + static_cast<Tick>(rng() % 40);
        p.existing.push_back({"E" + std::to_string(i), g, f, static_cast<double>(f)});
    }
    if (fixed) {
        for (int i = 0, n = static_cast<int>(rng() % 3); i < n; ++i) {
            Tick f = 90 + static_cast<Tick>(rng() % 50);
            p.fixed_tx.push_back({"T" + std::to_string(i), f, static_cast<double>(f), static_cast<double>(rng() % 2)});
        }
        for (int i = 0, n = static_cast<int>(rng() % 3); i < n; ++i) {
            Tick f = 95 + static_cast<Tick>(rng() % 40);
            p.fixed_rx.push_back({"R" + std::to_string(i), f, static_cast<double>(f), static_cast<double>(rng() % 3)});
        }
        // As the problem is built: no candidate inside a receiver's window.
        for (auto& g : p.groups)
            std::erase_if(g.candidates, [&](Tick f) {
                for (const auto& rx : p.fixed_rx)
                    if (plan::hits_receiver(rx, static_cast<double>(f), 1, g.bandwidth)) return true;
                return false;
            });
    }
    return p;
}

TEST(PlanRules, FreeCandidatesAreExactlyThoseThatBreakNoRule) {
    std::mt19937 rng(20261231);
    int compared = 0;
    for (int instance = 0; instance < 160; ++instance) {
        Problem p = random_problem(rng, instance % 2 == 1);
        plan::Blocker b(p);
        std::vector<Chosen> set;
        for (;;) {
            std::vector<std::size_t> free;
            for (std::size_t i = 0; i < b.size(); ++i) {
                auto with = set;
                with.push_back({b.group(i), b.freq(i)});
                bool ok = !plan_ref::breaks(p, with);
                ASSERT_EQ(b.free(i), ok) << "instance " << instance << ", candidate " << b.freq(i) << " of group "
                                         << b.group(i) << " with " << set.size() << " members";
                if (ok) free.push_back(i);
                ++compared;
            }
            if (free.empty()) break;
            std::size_t pick = free[rng() % free.size()];
            b.add(pick);
            set.push_back({b.group(pick), b.freq(pick)});
        }
        // Back to the fixed stations alone: as new.
        b.reset();
        plan::Blocker fresh(p);
        EXPECT_EQ(b.bits(), fresh.bits());
    }
    EXPECT_GT(compared, 10000);
}

TEST(PlanRules, CheckFindsEveryBrokenRuleAndTheClosestProduct) {
    std::mt19937 rng(7);
    int valid = 0, broken = 0;
    for (int instance = 0; instance < 400; ++instance) {
        Problem p = random_problem(rng, instance % 3 == 0);
        std::vector<Chosen> set;
        int n = 2 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) {
            int g = static_cast<int>(rng() % p.groups.size());
            const auto& c = p.groups[g].candidates;
            if (c.empty()) continue;
            Tick f = c[rng() % c.size()];
            bool again = false;
            for (const auto& m : set) again = again || m.f == f;
            if (!again) set.push_back({g, f});
        }
        const bool bad = plan_ref::breaks(p, set);
        plan::CheckResult r = plan::check_plan(p, set);
        ASSERT_EQ(!r.broken.empty(), bad) << "instance " << instance;
        (bad ? broken : valid)++;
        if (bad) continue;
        for (std::size_t w = 0; w < set.size(); ++w)
            EXPECT_EQ(r.closest[w].distance, plan_ref::closest(p, set, static_cast<int>(w)))
                << "instance " << instance << ", member " << w;
    }
    EXPECT_GT(valid, 40);
    EXPECT_GT(broken, 40);
}

// Exactly at the guard is allowed, one tick closer is not; a guard of 0
// checks nothing (the random instances cover that); members of different
// groups keep the larger spacing.
TEST(PlanRules, GuardLimitsAndSpacingBetweenGroups) {
    Problem p;
    plan::Group a;
    a.name = "a";
    a.step = 1;
    a.ranges = {{100, 140}};
    for (Tick f = 100; f <= 140; ++f) a.candidates.push_back(f);
    a.rules.im3 = 2;
    plan::Group b = a;
    b.name = "b";
    b.rules = {};
    b.rules.tx_tx = 5;
    p.groups = {a, b};
    plan::Blocker bl(p);
    bl.add(0);   // a at 100
    bl.add(10);  // a at 110: 2·110 − 100 = 120, 2·100 − 110 = 90
    auto at = [&](int g, Tick f) { return bl.free(bl.first(g) + static_cast<std::size_t>(f - 100)); };
    EXPECT_FALSE(at(0, 119));
    EXPECT_FALSE(at(0, 120));
    EXPECT_FALSE(at(0, 121));
    EXPECT_TRUE(at(0, 122));  // exactly the guard away
    EXPECT_TRUE(at(0, 118));
    EXPECT_FALSE(at(1, 114));  // b keeps its 5 from a's members
    EXPECT_TRUE(at(1, 115));
    EXPECT_TRUE(at(0, 101));  // a itself keeps no spacing
}

// A fixed receiver's window holds whatever the guards: with no rule at all,
// 2·470.8 − 470.6 lands on a receiver at 471.0, and so does a + b − c.
TEST(PlanRules, FixedReceiversAreProtectedWithoutAnyGuard) {
    Problem p;
    p.decimals = 1;
    p.scale = 10;
    plan::Group g;
    g.name = "ch";
    g.step = 1;
    g.ranges = {{4700, 4720}};
    for (Tick f = 4700; f <= 4720; ++f) g.candidates.push_back(f);
    std::erase(g.candidates, 4710);
    p.groups = {g};
    p.fixed_rx.push_back({"R", 4710, 471.0, 0});
    plan::Blocker b(p);
    auto index = [&](Tick f) { return static_cast<std::size_t>(std::find(g.candidates.begin(), g.candidates.end(), f) - g.candidates.begin()); };
    b.add(index(4706));
    EXPECT_FALSE(b.free(index(4708)));  // 2·470.8 − 470.6
    EXPECT_FALSE(b.free(index(4702)));  // 2·470.6 − 470.2
    EXPECT_TRUE(b.free(index(4707)));
    b.add(index(4707));
    EXPECT_FALSE(b.free(index(4703)));  // 470.6 + 470.7 − 470.3
    EXPECT_FALSE(plan::check_plan(p, {{0, 4706}, {0, 4708}}).broken.empty());
    EXPECT_FALSE(plan::check_plan(p, {{0, 4706}, {0, 4707}, {0, 4703}}).broken.empty());
    EXPECT_TRUE(plan::check_plan(p, {{0, 4706}, {0, 4707}}).broken.empty());
}

}  // namespace
