// straymix-plan's report through the real binary: what falls short said in
// the headline and on standard error, minimums met before any group grows,
// a proof stopped at its time saying how far it got in every format,
// spacing-only plans exact at once, and spares with priorities and
// minimums in every output, judged against the reference rules.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
#include "plan_reference.h"
#include "rf/site.h"
#include "support/files.h"
#include "support/run.h"

#ifdef STRAYMIX_PLAN_BIN

namespace {

namespace fs = std::filesystem;

int plan(const fs::path& dir, const std::string& args) { return sx_test::run(STRAYMIX_PLAN_BIN, dir, args); }

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string write(const fs::path& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
}

const char* const mics = "--range 470-476 --tx-tx 0.4 --im3 0.2 --im3x3 0.15";

TEST(PlanReport, ShortfallsInTheHeadlineAndOnStandardError) {
    const auto dir = sx_test::temp_dir();
    // Three 0.3 MHz apart land 2·b − a on c: two fit, three are wanted.
    const std::string tight = write(dir, "tight.csv",
                                    "name,count,min,ranges,tx_tx,im3\n"
                                    "mics,,,470-470.6,0.3,0.3\n"
                                    "iem,3,3,470-470.6,0.3,0.3\n");
    const std::string spares = write(dir, "spares.csv", "name,count,spares,ranges,tx_tx\nx,2,2,470-470.6,0.3\n");
    const struct {
        std::string args, headline, err;
    } cases[] = {
        {std::string(mics) + " --count 12 --prove", "7 of 12 channels wanted: the most there are (proved",
         "straymix-plan: 7 of 12 wanted\n"},
        {std::string(mics) + " --count 6 --prove", "6 channels: the most there are (proved", ""},
        {"--groups " + tight + " --prove", "2 channels (iem 2 of 3 wanted): the most there are (proved",
         "straymix-plan: group iem: 2 of 3 wanted\n"
         "straymix-plan: group iem: minimum of 3 not met: 2, 1 short (proved: no set meets every minimum)\n"},
        {"--groups " + spares, "2 channels and 1 spare: the most there are (proved",
         "straymix-plan: group x: 1 of 2 spares\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(plan(dir, c.args), 0) << c.args << "\n" << sx_test::slurp(dir / "err.txt");
        const std::string out = sx_test::slurp(dir / "out.txt");
        EXPECT_EQ(first_line(out).rfind(c.headline, 0), 0u) << c.args << "\n" << out;
        EXPECT_EQ(sx_test::without_progress(sx_test::slurp(dir / "err.txt")), c.err) << c.args;
        // A group's shortfall is in the report too, under the headline.
        std::istringstream lines(c.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(": group ") != std::string::npos) {
                EXPECT_NE(out.find(line.substr(line.find("group "))), std::string::npos) << c.args << "\n" << out;
            }
        }
    }
}

// In-ear monitors that must have 4 beside microphones that could take the
// whole channel: the minimum comes first, served the least flexible group
// first though it is.
TEST(PlanReport, MinimumsAreMetBeforeAnyGroupGrows) {
    const auto dir = sx_test::temp_dir();
    const std::string groups = write(dir, "groups.csv",
                                     "name,count,min,ranges,tx_tx,im3,im3x3\n"
                                     "mics,,,470-473,0.4,0.2,0.15\n"
                                     "iem,4,4,470-473,0.6,0.3,0.2\n");
    ASSERT_EQ(plan(dir, "--groups " + groups + " --prove --json"), 0) << sx_test::slurp(dir / "err.txt");
    const std::string json = sx_test::slurp(dir / "out.txt");
    EXPECT_NE(json.find("{\"name\":\"iem\",\"chosen\":4,\"wanted\":4,\"min\":4,\"min_met\":true"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"optimal\":true"), std::string::npos) << json;
    EXPECT_EQ(sx_test::without_progress(sx_test::slurp(dir / "err.txt")), "");
}

// A proof that would take hours, stopped at --time: the best set, the bound
// on a better one and the gap, in the headline, on standard error and in
// JSON, for the branch and bound and for the ruler search.
TEST(PlanReport, AStoppedProofSaysHowFarItGotInEveryFormat) {
    const auto dir = sx_test::temp_dir();
    for (const std::string run : {"--range 470-494 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --prove --time 0.6",
                                  "--range 0-283 --step 1 --im3 0.5 --im3x3 0.5 --prove --time 0.6"}) {
        ASSERT_EQ(plan(dir, run + " --json"), 0) << run << "\n" << sx_test::slurp(dir / "err.txt");
        const std::string json = sx_test::slurp(dir / "out.txt"), err = sx_test::slurp(dir / "err.txt");
        const auto at = json.find("\"proof\":{\"stopped_at_time\":true,\"searched\":");
        ASSERT_NE(at, std::string::npos) << run << "\n" << json;
        long channels = 0;
        for (auto i = json.find("\"freq\":"); i != std::string::npos; i = json.find("\"freq\":", i + 1)) ++channels;
        const long bound = std::stol(json.substr(json.find("\"bound\":", at) + 8)),
                   gap = std::stol(json.substr(json.find("\"gap\":", at) + 6));
        EXPECT_GT(bound, channels) << run;
        EXPECT_EQ(gap, bound - channels) << run;
        EXPECT_NE(json.find("\"optimal\":false"), std::string::npos) << run;
        const std::string said = "the proof stopped at the time, ";
        EXPECT_NE(err.find("straymix-plan: " + said), std::string::npos) << run << "\n" << err;
        const std::string how_far = "a better set would have at most " + std::to_string(bound);
        EXPECT_NE(err.find(how_far), std::string::npos) << run << "\n" << err;
        // The text's headline and the CSV's standard error say the same.
        ASSERT_EQ(plan(dir, run), 0) << run;
        const std::string text = first_line(sx_test::slurp(dir / "out.txt"));
        EXPECT_NE(text.find("not proved the most there are: the proof stopped at the time ("), std::string::npos) << text;
        EXPECT_NE(text.find("a better set would have at most "), std::string::npos) << text;
        ASSERT_EQ(plan(dir, run + " --csv"), 0) << run;
        EXPECT_NE(sx_test::slurp(dir / "err.txt").find(said), std::string::npos) << run;
    }
}

// Where only spacing applies, every 0.3 MHz from the bottom: at once and
// proved, with a count, with an exclusion and a fixed transmitter too.
TEST(PlanReport, SpacingAloneIsExactAndImmediate) {
    const auto dir = sx_test::temp_dir();
    const std::string site = write(dir, "site.csv", "name,freq,role\nlink,520,tx\n");
    const struct {
        std::string args;
        long channels;
    } cases[] = {
        {"--range 470-608 --tx-tx 0.3 --count 461", 461},
        {"--range 470-698 --tx-tx 0.3 --count 761", 761},
        {"--range 470-608 --tx-tx 0.3", 461},
        // 470 to 499.7: 100; 510.025 to 519.625: 33; from 520.3, clear of
        // the link, to 607.9: 293.
        {"--range 470-608 --tx-tx 0.3 --exclude 500-510 --fixed " + site, 100 + 33 + 293},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(plan(dir, c.args + " --time 1000"), 0) << c.args << "\n" << sx_test::slurp(dir / "err.txt");
        const std::string head = first_line(sx_test::slurp(dir / "out.txt"));
        EXPECT_EQ(head.rfind(std::to_string(c.channels) + " channels: the most there are (proved, 0.", 0), 0u)
            << c.args << "\n" << head;
        EXPECT_NE(head.find("spacing alone"), std::string::npos) << head;
    }
}

// Two groups with priorities, minimums and spares: the text, CSV and JSON
// tell the same plan, the spares are listed apart and left out of the site
// file, and the plan with its spares on air breaks no rule.
TEST(PlanReport, PrioritiesMinimumsAndSparesInEveryOutput) {
    const auto dir = sx_test::temp_dir();
    const std::string groups = write(dir, "groups.csv",
                                     "name,count,min,priority,spares,ranges,tx_tx,im3\n"
                                     "mics,6,5,0,2,470-482,0.4,0.2\n"
                                     "iem,4,4,1,1,470-482,0.6,0.3\n");
    const std::string run = "--groups " + groups + " --iterations 40 --seed 2 --threads 2";
    ASSERT_EQ(plan(dir, run + " --csv --site " + (dir / "site.csv").string()), 0) << sx_test::slurp(dir / "err.txt");
    EXPECT_EQ(sx_test::without_progress(sx_test::slurp(dir / "err.txt")), "");
    const std::string csv = sx_test::slurp(dir / "out.txt");
    plan::Setup s = plan::build_problem(plan::parse_args({"--groups", groups}));
    std::vector<plan::Chosen> all, on_air;
    long spares[2] = {0, 0}, channels[2] = {0, 0};
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const int g = line.rfind("iem,", 0) == 0 ? 1 : 0;
        const std::string f = line.substr(line.find(',', line.find(',') + 1) + 1);
        const plan::Chosen c{g, std::llround(std::stod(f) * 1000)};
        const bool spare = line.substr(line.rfind(',') + 1) == "yes";
        all.push_back(c);
        ++(spare ? spares : channels)[g];
        if (!spare) on_air.push_back(c);
        EXPECT_EQ(line.find(" spare ") != std::string::npos, spare) << line;
    }
    EXPECT_EQ(channels[1], 4);
    EXPECT_EQ(spares[1], 1);
    EXPECT_EQ(spares[0], 2);
    EXPECT_EQ(channels[0], 6);
    EXPECT_FALSE(plan_ref::breaks(s.problem, all)) << csv;
    const rf::Site site = rf::read_site(sx_test::slurp(dir / "site.csv"), "site");
    EXPECT_EQ(site.tx.size(), on_air.size());
    // Read back by --check, the CSV is the plan on air: its spares are not.
    write(dir, "plan.csv", csv);
    ASSERT_EQ(plan(dir, "--groups " + groups + " --check " + (dir / "plan.csv").string()), 0);
    EXPECT_NE(sx_test::slurp(dir / "out.txt").find("the 10 channels of"), std::string::npos) << sx_test::slurp(dir / "out.txt");
    // The same plan in the text, the spares under their own heading.
    ASSERT_EQ(plan(dir, run), 0);
    const std::string text = sx_test::slurp(dir / "out.txt");
    EXPECT_EQ(first_line(text).rfind("10 channels and 3 spares: the most there are (proved", 0), 0u) << text;
    EXPECT_NE(text.find("group iem: 4 of 4 wanted, at least 4, 1 of 1 spare, priority 1;"), std::string::npos) << text;
    EXPECT_NE(text.find("  spares, each free with the whole plan and the other spares:\n  iem spare 1 "),
              std::string::npos)
        << text;
    ASSERT_EQ(plan(dir, run + " --json"), 0);
    const std::string json = sx_test::slurp(dir / "out.txt");
    EXPECT_NE(json.find("\"name\":\"iem\",\"chosen\":4,\"wanted\":4,\"min\":4,\"min_met\":true,\"spares\":1"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"name\":\"mics spare 2\",\"freq\":"), std::string::npos) << json;
}

}  // namespace

#endif
