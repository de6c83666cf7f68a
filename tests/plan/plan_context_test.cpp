// straymix-plan in a site that is not empty: channels already on air that
// stay (--existing), groups in zones far apart (--zone-isolation), fixed
// stations, all together in the search and the check; and the crew's names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
#include "plan/options.h"
#include "plan/rules.h"
#include "plan/search.h"
#include "plan_reference.h"
#include "plan_files.h"
#include "support/files.h"

namespace {

using plan::Tick;
using sx_test::temp_dir;

using plan_test::build;
using plan_test::error_of;
using plan_test::write;

// Whether candidate f of group g is free in the Blocker.
bool free_at(const plan::Blocker& b, int g, Tick f) {
    for (std::size_t i = b.first(g); i < b.end(g); ++i)
        if (b.freq(i) == f) return b.free(i);
    ADD_FAILURE() << f << " is no candidate of group " << g;
    return false;
}

// A channel on air makes products with the set and is their victim under
// its group's guard, though it is no candidate and the search never moves it.
TEST(PlanContext, AnExistingChannelMakesProductsAndIsProtected) {
    auto dir = temp_dir();
    const std::string on_air = write(dir, "e.csv", "name,freq,notes\nLead,471.0,on air since Monday\n");
    const auto s = build({"--range", "470-472", "--step", "0.1", "--im3", "0.1", "--existing", on_air});
    ASSERT_EQ(s.problem.existing.size(), 1u);
    EXPECT_EQ(s.problem.existing[0].name, "Lead");
    plan::Blocker b(s.problem);
    EXPECT_FALSE(free_at(b, 0, 4710));  // its own frequency
    b.add(static_cast<std::size_t>(std::find(s.problem.groups[0].candidates.begin(), s.problem.groups[0].candidates.end(),
                                             Tick(4706)) - s.problem.groups[0].candidates.begin()));
    EXPECT_FALSE(free_at(b, 0, 4708));  // 2·470.8 − 470.6 lands on Lead
    EXPECT_FALSE(free_at(b, 0, 4714));  // 2·Lead − 470.6 lands on 471.4
    EXPECT_FALSE(free_at(b, 0, 4702));  // 2·470.6 − 470.2 lands on Lead
    EXPECT_TRUE(free_at(b, 0, 4709));
    const auto check = plan::check_plan(s.problem, {{0, 4706}, {0, 4708}});
    // Lead as a victim, and as a maker landing on ch 1.
    EXPECT_EQ(check.broken, (std::vector<std::string>{"2·ch 2 − Lead at 470.6 is 0.0 from ch 1, guard 0.1",
                                                      "2·ch 2 − ch 1 at 471.0 is 0.0 from Lead, guard 0.1"}));
    // Products of existing channels alone are not the plan's: two on air
    // one tick apart break nothing the plan can mend.
    const std::string two = write(dir, "two.csv", "name,freq\nA,471.0\nB,471.1\n");
    const auto t = build({"--range", "470-472", "--step", "0.1", "--tx-tx", "0.3", "--existing", two});
    EXPECT_TRUE(plan::check_plan(t.problem, {{0, 4700}}).broken.empty());
    EXPECT_FALSE(plan::check_plan(t.problem, {{0, 4708}}).broken.empty());
    // The ruler search knows nothing of a channel on air: a plan of ruler
    // shape with one is proved by the branch and bound, around it.
    const std::string mark = write(dir, "mark.csv", "name,freq\nE,12\n");
    auto ruler = build({"--range", "0-25", "--step", "1", "--im3", "0.5", "--im3x3", "0.5", "--existing", mark,
                        "--iterations", "5", "--threads", "1", "--prove"});
    const plan::PlanResult r = plan::search(ruler.problem, ruler.search);
    std::vector<plan::Chosen> set;
    for (std::size_t i = 0; i < r.chosen.size(); ++i) set.push_back({r.group_of[i], r.freq[i]});
    EXPECT_TRUE(r.optimal);
    EXPECT_EQ(r.method.find("ruler"), std::string::npos) << r.method;
    EXPECT_TRUE(plan::check_plan(ruler.problem, set).broken.empty());
}

// Between zones a product is judged by its guard shrunk by the isolation
// (20 dB: a tenth), and spacing holds within a zone only; within a zone
// everything is as without zones.
TEST(PlanContext, ZonesJudgeProductsBetweenThemWithTheIsolation) {
    auto dir = temp_dir();
    const std::string groups = write(dir, "g.csv",
                                     "name,ranges,step,tx_tx,im3,zone\n"
                                     "main,470-472,0.1,0.4,0.2,stage A\n"
                                     "side,470-472,0.1,0.4,0.2,stage B\n");
    const auto s = build({"--groups", groups, "--zone-isolation", "20"});
    EXPECT_EQ(s.problem.zones, (std::vector<std::string>{"stage A", "stage B"}));
    EXPECT_EQ(s.problem.groups[0].across.im3, 20);  // 0.2 → 0.02, in ticks of 0.001
    EXPECT_EQ(s.problem.groups[0].across.tx_tx, 0);
    // 60 dB: 0.0002, less than half a tick: no guard between the zones.
    const plan::Problem p = build({"--groups", groups, "--zone-isolation", "60"}).problem;
    EXPECT_EQ(p.groups[0].across.im3, 0);
    plan::Blocker b(p);
    b.add(b.first(0) + 6);  // main at 470.6
    EXPECT_FALSE(free_at(b, 0, 470900));  // spacing in its zone
    EXPECT_TRUE(free_at(b, 1, 470700));   // side at 470.7: spacing does not cross
    EXPECT_FALSE(free_at(b, 1, 470600));  // never two on one frequency
    b.add(b.first(1) + 8);                // side at 470.8
    // 2·470.8 − 470.6 = 471.0, a product of both zones: on a main channel
    // it crosses, and is judged with no guard left.
    EXPECT_TRUE(free_at(b, 0, 471000));
    const auto check = plan::check_plan(p, {{0, 470600}, {1, 470800}, {0, 471000}});
    EXPECT_TRUE(check.broken.empty()) << check.broken[0];
    // Without zones the same set breaks the spacing and the third-order guard.
    const std::string one = write(dir, "one.csv", "name,ranges,step,tx_tx,im3\nmain,470-472,0.1,0.4,0.2\nside,470-472,0.1,0.4,0.2\n");
    EXPECT_EQ(plan::check_plan(build({"--groups", one}).problem, {{0, 470600}, {1, 470800}, {0, 471000}}).broken,
              (std::vector<std::string>{"main 1 and side 1 are 0.200 apart", "side 1 and main 2 are 0.200 apart",
                                        "2·side 1 − main 2 at 470.600 is 0.000 from main 1, guard 0.200",
                                        "2·side 1 − main 1 at 471.000 is 0.000 from main 2, guard 0.200"}));
    const std::string unzoned = write(dir, "u.csv", "name,ranges,zone\nmain,470-472,A\nside,470-472,\n");
    EXPECT_EQ(error_of({"--groups", groups}), "--zone-isolation: needed: the groups are in 2 zones");
    EXPECT_EQ(error_of({"--groups", one, "--zone-isolation", "20"}),
              "--zone-isolation: the groups are all in one zone (a zone column gives them theirs)");
    EXPECT_EQ(error_of({"--groups", unzoned, "--zone-isolation", "20"}), unzoned + ":3: no zone (other groups have one)");
    EXPECT_EQ(error_of({"--groups", groups, "--zone-isolation", "-3"}), "--zone-isolation: -3 is negative");
}

// Everything together: groups in two zones, channels on air in both, a
// fixed transmitter and receiver.  The set the search returns keeps every
// rule with all of them, as the reference reads the rules.
TEST(PlanContext, ExistingChannelsZonesAndFixedStationsTogether) {
    auto dir = temp_dir();
    const std::string groups = write(dir, "g.csv",
                                     "name,count,ranges,tx_tx,im3,im3x3,zone\n"
                                     "mics,4,470-474,0.4,0.2,0.15,main\n"
                                     "iem,3,472-478,0.6,0.3,0.2,far\n");
    const std::string on_air = write(dir, "e.csv", "name,freq,group\nLead,471.5,mics\nMon,475.0,iem\n");
    const std::string site = write(dir, "s.csv", "name,freq,role,bandwidth\nTV,480,tx,0\nlink,476.2,rx,0.025\n");
    auto s = build({"--groups", groups, "--existing", on_air, "--fixed", site, "--zone-isolation", "12",
                    "--iterations", "30", "--threads", "2"});
    const plan::PlanResult r = plan::search(s.problem, s.search);
    std::vector<plan::Chosen> set;
    for (std::size_t i = 0; i < r.chosen.size(); ++i) set.push_back({r.group_of[i], r.freq[i]});
    EXPECT_EQ(set.size(), 7u);
    EXPECT_FALSE(plan_ref::breaks(s.problem, set));
    EXPECT_TRUE(plan::check_plan(s.problem, set).broken.empty());
    for (const auto& c : set) {
        EXPECT_NE(c.f, 471500);
        EXPECT_NE(c.f, 475000);
    }
    const std::string bad[][2] = {
        {"name,freq,group\nLead,471.5,band\n", ":2: no group named 'band'"},
        {"name,freq\nLead,471.5\n", ":2: no group (the plan has 2)"},
        {"name,freq,group\nLead,471.5,mics\nLead,472,mics\n", ":3: channel 'Lead' is named on line 2 already"},
        {"name,frequ,group\n", ":1: unknown column 'frequ' (freq?)"},
        {"name,freq,group\nLead,,mics\n", ":2: no frequency"},
    };
    int n = 0;
    for (const auto& [text, message] : bad) {
        const std::string file = write(dir, "bad" + std::to_string(n++) + ".csv", text);
        EXPECT_EQ(error_of({"--groups", groups, "--existing", file, "--zone-isolation", "12"}), file + message);
    }
}

// The crew's names go with each group's channels in the order of frequency.
TEST(PlanContext, NamesForTheChannelsOfEachGroup) {
    auto dir = temp_dir();
    const std::string groups = write(dir, "g.csv", "name,ranges\nmics,470-476\niem,480-486\n");
    const std::string names = write(dir, "n.csv", "group,name,notes\nmics,Vocal 1,\niem,Drums,\nmics,\"Bass, DI\",\n");
    const auto s = build({"--groups", groups, "--names", names});
    EXPECT_EQ(s.problem.groups[0].channel_names, (std::vector<std::string>{"Vocal 1", "Bass, DI"}));
    EXPECT_EQ(s.problem.groups[1].channel_names, (std::vector<std::string>{"Drums"}));
    const std::string single = write(dir, "one.csv", "name\nVocal\n");
    EXPECT_EQ(build({"--range", "470-476", "--names", single}).problem.groups[0].channel_names,
              std::vector<std::string>{"Vocal"});
    EXPECT_EQ(error_of({"--groups", groups, "--names", single}), single + ":2: no group (the plan has 2)");
    const std::string unknown = write(dir, "u.csv", "group,name\nbrass,Tuba\n");
    EXPECT_EQ(error_of({"--groups", groups, "--names", unknown}), unknown + ":2: no group named 'brass'");
    const std::string typo = write(dir, "t.csv", "grup,name\nmics,Vocal\n");
    EXPECT_EQ(error_of({"--groups", groups, "--names", typo}), typo + ":1: unknown column 'grup' (group?)");
}

}  // namespace
