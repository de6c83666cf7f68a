// straymix-plan's units: --unit and the units that headers name, alike in
// every input (options, TV channels, groups, profiles, traces, fixed sites,
// existing channels); the numbers that cannot be meant in the unit of the
// others named as errors or warnings; the trace written with semicolons and
// decimal commas.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/options.h"
#include "plan_files.h"
#include "support/files.h"

namespace {

using plan::Tick;
using sx_test::temp_dir;

using plan_test::build;
using plan_test::error_of;
using plan_test::write;

// One plan written in kHz and in MHz, each input in either, is one problem:
// the same ticks, candidates, exclusions, fixed stations and channels on air.
TEST(PlanUnits, EveryInputInEitherUnitGivesTheSameProblem) {
    auto dir = temp_dir();
    const std::string groups_mhz = write(dir, "g_mhz.csv", "name,ranges,step,tx_tx,im3,bandwidth\nmics,470-478,0.025,0.4,0.2,0.2\n");
    const std::string groups_khz = write(dir, "g_khz.csv",
                                         "name,ranges (kHz),step (kHz),tx_tx (kHz),im3 (kHz),bandwidth (kHz)\n"
                                         "mics,470000-478000,25,400,200,200\n");
    const std::string trace_hz = write(dir, "t_hz.csv", "Analyzer\nFreq (Hz);Level (dBm)\n471000000;-90\n471500000;-60,5\n472000000;-95\n");
    const std::string site_khz = write(dir, "s_khz.csv", "name,freq (kHz),role,bandwidth (kHz)\nTV,490000,tx,6000\nlink,476500,rx,200\n");
    const std::string site_mhz = write(dir, "s_mhz.csv", "name,freq (MHz),role,bandwidth (MHz)\nTV,490,tx,6\nlink,476.5,rx,0.2\n");
    const std::string on_air_ghz = write(dir, "e_ghz.csv", "name,freq (GHz),group\nLead,0.4741,mics\n");
    const std::string on_air_mhz = write(dir, "e_mhz.csv", "name,freq (MHz),group\nLead,474.1,mics\n");
    const auto mhz = build({"--groups", groups_mhz, "--trace", trace_hz, "--threshold", "-80", "--fixed", site_khz,
                            "--existing", on_air_ghz, "--tv", "us:15"});
    const auto khz = build({"--unit", "kHz", "--groups", groups_khz, "--trace", trace_hz, "--threshold", "-80",
                            "--fixed", site_mhz, "--existing", on_air_mhz, "--tv", "us:15"});
    // The headers' units win over the run's; in MHz, 25 kHz needs three
    // decimals.
    const plan::Problem& a = mhz.problem;
    EXPECT_EQ(a.decimals, 3);
    EXPECT_EQ(a.unit_name, "MHz");
    EXPECT_EQ(khz.problem.unit_name, "kHz");
    EXPECT_EQ(khz.problem.decimals, 0);
    const plan::Group& g = a.groups[0];
    const plan::Group& k = khz.problem.groups[0];
    EXPECT_EQ(g.step, k.step);
    EXPECT_EQ(g.rules.tx_tx, k.rules.tx_tx);
    EXPECT_EQ(g.rules.im3, k.rules.im3);
    EXPECT_DOUBLE_EQ(g.bandwidth * 1000, k.bandwidth);
    ASSERT_EQ(a.existing.size(), 1u);
    EXPECT_EQ(a.existing[0].freq, 474100);
    ASSERT_EQ(a.fixed_rx.size(), 1u);
    EXPECT_EQ(a.fixed_rx[0].freq, 476500);
    EXPECT_DOUBLE_EQ(a.fixed_tx[0].bandwidth, 6);
    EXPECT_EQ(khz.problem.fixed_tx[0].freq, 490000);
    EXPECT_DOUBLE_EQ(khz.problem.fixed_tx[0].bandwidth, 6000);
    // The trace's stretch at 471.5 and TV 15 (476-482), whatever the unit.
    std::vector<Tick> excluded_mhz, excluded_khz;
    for (const auto& e : a.excluded) excluded_mhz.insert(excluded_mhz.end(), {e.lo, e.hi});
    for (const auto& e : khz.problem.excluded) excluded_khz.insert(excluded_khz.end(), {e.lo, e.hi});
    EXPECT_EQ(excluded_mhz, (std::vector<Tick>{471500, 471500, 476000, 482000}));
    EXPECT_EQ(excluded_mhz, excluded_khz);
    EXPECT_EQ(g.candidates, k.candidates);
}

// Numbers that cannot be meant in the unit of the others, each named: a
// guard wider than every range (kHz against MHz ranges), one wider than its
// group's ranges (a warning), a trace that misses every range, a fixed site
// a thousand times off, TV channels outside the ranges.
TEST(PlanUnits, ANumberInAnotherUnitIsNamed) {
    auto dir = temp_dir();
    const std::string groups = write(dir, "g.csv", "name,ranges,im3\nmics,470-471,2\nwide,470-500,\n");
    const std::string trace = write(dir, "t.csv", "Freq,Level\n470000000,-60\n476000000,-60\n");
    const std::string site = write(dir, "s.csv", "name,freq,role\nTV,600000,tx\n");
    const std::string bad_unit = write(dir, "u.csv", "name,ranges (dBm)\nmics,470-476\n");
    EXPECT_EQ(error_of({"--range", "470-476", "--im3", "200"}),
              "--im3: 200 is wider than all the ranges together (470-476): is it in another unit than the ranges (MHz)?");
    EXPECT_EQ(error_of({"--range", "470-476", "--tx-tx", "0.4", "--edge-guard", "100"}),
              "--edge-guard: 100 is wider than all the ranges together (470-476): is it in another unit than the ranges (MHz)?");
    EXPECT_EQ(error_of({"--range", "470-476", "--trace", trace, "--threshold", "-80"}),
              trace + ":2: the trace's points (470000000 to 476000000 MHz) miss every range: is it in another unit? "
                      "(--unit, or one in its header such as Freq (MHz))");
    EXPECT_EQ(error_of({"--unit", "furlong", "--range", "470-476"}), "--unit: furlong is not Hz, kHz, MHz or GHz");
    EXPECT_EQ(error_of({"--groups", bad_unit}), bad_unit + ":1: column 'ranges (dBm)': unknown unit 'dBm' (Hz, kHz, MHz or GHz)");
    const auto warned = build({"--groups", groups, "--fixed", site, "--tv", "us:30"});
    EXPECT_EQ(warned.warnings,
              (std::vector<std::string>{
                  "--tv us:30: no channel meets a range (TV channels are in MHz, the ranges in MHz)",
                  site + ": every station is a thousand times or more from the ranges (470-500): is the site in another "
                         "unit than MHz? (--unit, or a unit in its header such as freq (kHz))",
                  groups + ":2: im3 2 is wider than its group's ranges (470-471): is it in another unit than the ranges "
                           "(MHz)? (group mics)"}));
    EXPECT_TRUE(build({"--range", "470-482", "--im3", "0.2", "--tv", "us:15"}).warnings.empty());
}

// The trace as a spreadsheet writes it where the decimal mark is a comma:
// semicolons between the fields, the unit in the header; read as the site
// file is.  Before, its lines were read as no points at all.
TEST(PlanUnits, TraceWithSemicolonsAndDecimalCommas) {
    auto dir = temp_dir();
    const std::string trace = write(dir, "t.csv",
                                    "Title;Site survey, stage left\nFreq (MHz);Level (dBm)\n"
                                    "470,000;-95,5\n470,100;-70,25\n470,200;-96\n");
    const auto s = build({"--range", "470-470.3", "--step", "0.05", "--trace", trace, "--threshold", "-80"});
    EXPECT_EQ(s.problem.groups[0].candidates, (std::vector<Tick>{47000, 47005, 47015, 47020, 47025, 47030}));
    const std::string khz = write(dir, "k.csv", "Freq (kHz);Level (dBm)\n470000;-95\n470100,5;-70\n");
    const auto k = build({"--range", "470-470.3", "--step", "0.05", "--trace", khz, "--threshold", "-80"});
    ASSERT_EQ(k.problem.excluded.size(), 1u);
    // 470.1005 MHz, out to whole ticks of 0.01.
    EXPECT_EQ(k.problem.excluded[0].lo, 47010);
    EXPECT_EQ(k.problem.excluded[0].hi, 47011);
    const std::string mixed = write(dir, "m.csv", "Freq;Level\n470,0;-95\n470.1,-70\n");
    EXPECT_EQ(error_of({"--range", "470-470.3", "--trace", mixed, "--threshold", "-80"}), mixed + ":3: not a frequency and a level");
}

}  // namespace
