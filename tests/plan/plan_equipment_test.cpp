// straymix-plan's equipment: profiles that groups name (their own columns
// win, their ranges within the profile's tuning), and a channel's whole band
// with its edge guard kept out of every exclusion, in the candidates and in
// the check alike.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
#include "plan/options.h"
#include "plan_files.h"
#include "support/files.h"

namespace {

using plan::Tick;
using sx_test::temp_dir;

using plan_test::build;
using plan_test::error_of;
using plan_test::write;

const char* const profiles_text =
    "model,band,ranges,step (kHz),bandwidth (kHz),tx_tx,im3,im3x3,edge_guard,notes\n"
    "handheld,G,470-542,25,200,0.4,0.2,0.15,0.1,generic UHF handheld\n"
    "handheld,H,518-590,25,200,0.4,0.2,0.15,0.1,\n"
    "iem,,470-608,25,200,0.6,0.3,0.2,,\n";

// A group takes what its profile gives where its own row gives nothing,
// and the command line's where neither does.
TEST(PlanEquipment, GroupsTakeTheirProfileAndTheirOwnColumnsWin) {
    auto dir = temp_dir();
    const std::string profiles = write(dir, "p.csv", profiles_text);
    const std::string groups = write(dir, "g.csv",
                                     "name,count,profile,ranges,im3\n"
                                     "mics,4,handheld:G,470-476,0.25\n"
                                     "iem,2,iem,,\n"
                                     "own,2,,480-486,\n");
    const auto s = build({"--groups", groups, "--profiles", profiles, "--im5", "0.05", "--tx-tx", "0.3"});
    const auto& mics = s.problem.groups[0];
    const auto& iem = s.problem.groups[1];
    const auto& own = s.problem.groups[2];
    EXPECT_EQ(mics.profile, "handheld:G");
    EXPECT_EQ(mics.ranges.size(), 1u);
    EXPECT_EQ(mics.ranges[0].hi, 476000);       // its own ranges
    EXPECT_EQ(mics.rules.im3, 250);             // its own guard
    EXPECT_EQ(mics.rules.im3x3, 150);           // the profile's
    EXPECT_EQ(mics.rules.tx_tx, 400);           // the profile's over the command line's
    EXPECT_EQ(mics.rules.im5, 50);              // the command line's
    EXPECT_EQ(mics.edge_guard, 100);
    EXPECT_DOUBLE_EQ(mics.bandwidth, 0.2);
    EXPECT_EQ(iem.ranges[0].lo, 470000);        // the profile's ranges
    EXPECT_EQ(iem.ranges[0].hi, 608000);
    EXPECT_EQ(iem.edge_guard, 0);
    EXPECT_EQ(own.rules.tx_tx, 300);
    EXPECT_EQ(own.step, 25);                    // the default raster
}

TEST(PlanEquipment, ProfileErrorsNameTheFileAndLine) {
    auto dir = temp_dir();
    const std::string profiles = write(dir, "p.csv", profiles_text);
    const struct {
        std::string groups, profiles, message;  // a message of ":N: ..." is the groups file's
    } cases[] = {
        {"name,profile,ranges\nmics,handheld:G,540-550\n", "",
         ":2: range 540-550 is outside the tuning ranges of profile 'handheld:G' (470-542)"},
        {"name,profile\nmics,handheld\n", "", ":2: profile 'handheld' has several bands: name one (handheld:G, handheld:H)"},
        {"name,profile\nmics,wideband\n", "", ":2: no profile named 'wideband'"},
        {"name,profile\nmics,\n", "", ":2: no ranges"},
        {"name,profile\nmics,iem\n", "model,ranges,bandwith\niem,470-608,0.2\n", "p:1: unknown column 'bandwith' (bandwidth?)"},
        {"name,profile\nmics,iem\n", "model,ranges\niem,470-608\niem,470-500\n",
         "p:3: profile 'iem' is on line 2 already"},
        {"name,profile\nmics,iem\n", "model,band,step\niem,,0.025\n", "p:1: the header has no column 'ranges'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string g = write(dir, "g" + std::to_string(n) + ".csv", c.groups);
        const std::string p = c.profiles.empty() ? profiles : write(dir, "p" + std::to_string(n) + ".csv", c.profiles);
        ++n;
        const std::string want = c.message.rfind("p:", 0) == 0 ? p + c.message.substr(1) : g + c.message;
        EXPECT_EQ(error_of({"--groups", g, "--profiles", p}), want) << c.groups;
    }
    const std::string g = write(dir, "g.csv", "name,profile\nmics,iem\n");
    EXPECT_EQ(error_of({"--groups", g}), g + ":2: profile 'iem' without --profiles");
    EXPECT_EQ(error_of({"--range", "470-476", "--profiles", profiles}),
              "--profiles: needs --groups (whose profile column names them)");
}

// A channel of 0.2 MHz at 482.025 overlapped US channel 15 (476-482): its
// whole band stays out of every exclusion, touching included, and the edge
// guard widens it; the check says which exclusion a set's channel reaches.
TEST(PlanEquipment, AChannelsWholeBandStaysOutOfEveryExclusion) {
    auto dir = temp_dir();
    const std::string ex = write(dir, "ex.txt", "484-490\n");
    const struct {
        std::vector<std::string> more;
        Tick first, last;  // of the candidates
    } cases[] = {
        {{}, 482025, 486000},
        {{"--bandwidth", "0.2"}, 482125, 486000},
        {{"--bandwidth", "0.2", "--edge-guard", "0.05"}, 482175, 486000},
        {{"--bandwidth", "0.2", "--exclude-file", ex}, 482125, 483875},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--range", "476-486", "--tv", "us:15", "--step", "0.025"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto s = build(args);
        const auto& cand = s.problem.groups[0].candidates;
        ASSERT_FALSE(cand.empty());
        EXPECT_EQ(cand.front(), c.first) << args.back();
        EXPECT_EQ(cand.back(), c.last) << args.back();
        // A raster step below the first, its band reaches into the channel.
        const auto check = plan::check_plan(s.problem, {{0, c.first - 25}});
        ASSERT_EQ(check.broken.size(), 1u) << args.back();
        EXPECT_NE(check.broken[0].find("reaches into TV us:15 476.000-482.000"), std::string::npos) << check.broken[0];
    }
    // The groups' own bandwidth and edge guard.
    const std::string groups = write(dir, "g.csv", "name,ranges,bandwidth,edge_guard\nwide,476-486,0.4,0.1\nnarrow,476-486,,\n");
    const auto s = build({"--groups", groups, "--tv", "us:15"});
    EXPECT_EQ(s.problem.groups[0].candidates.front(), 482325);
    EXPECT_EQ(s.problem.groups[1].candidates.front(), 482025);
}

}  // namespace
