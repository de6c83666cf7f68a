// straymix-plan's inputs: each option error named with what is wrong, the
// files' errors with their lines, and what the ranges, exclusions, TV
// channels, traces, groups and fixed stations become.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "plan_files.h"
#include "support/files.h"
#include "plan/build.h"
#include "plan/check.h"
#include "plan/options.h"
#include "plan/output.h"
#include "rf/site.h"

namespace {

using plan::Tick;
using sx_test::temp_dir;

using plan_test::build;
using plan_test::write;

// Only a UsageError is turned into text. An exception of an unrelated type escapes and fails the
// test, so the cases check the kind of error as well as its words. The text for a build that
// succeeds cannot be mistaken for a message.
std::string usage_error(const std::vector<std::string>& args) {
    try {
        build(args);
    } catch (const plan::UsageError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(PlanInputs, EachOptionErrorNamesTheOptionAndWhatIsWrong) {
    const std::vector<std::string> mic = {"--range", "470-476"};
    // Takes its argument by value and appends it to a copy of mic, so one case cannot leak options
    // into the next.
    auto with = [&](std::vector<std::string> more) {
        auto a = mic;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Each message is compared whole. The limit of 16 channels comes from the range: 476 − 470 = 6
    // MHz holds 15 spacings of 0.4, and so 16 channels. The files g.csv and t.csv are not written
    // by this test: the clash of options has to be reported before a missing file is. Excluding
    // 470-476 is itself valid, so the error falls on --range, which has nothing left.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--range", "476-470"}, "--range: '476-470' is empty (LO above HI)"},
        {{"--range", "470"}, "--range: '470' is not a range LO-HI"},
        {{}, "--range: at least one range is needed (or --groups FILE)"},
        {with({"--step", "0"}), "--step: 0 is not above 0"},
        {with({"--step", "-1"}), "--step: -1 is negative"},
        {with({"--count", "20", "--tx-tx", "0.4"}),
         "--count: 20 channels do not fit: the ranges hold at most 16 at this step and tx-tx spacing"},
        {with({"--count", "0"}), "--count: 0 is not from 1 to 1000000"},
        {with({"--tv", "us:13"}), "--tv: unknown TV channel 'us:13' (us channels are 14 to 36)"},
        {with({"--tv", "eu:70"}), "--tv: unknown TV channel 'eu:70' (eu channels are 21 to 48)"},
        {with({"--tv", "us:14,37"}), "--tv: TV channel 'us:37': radio astronomy (608-614 MHz), not television"},
        {with({"--tv", "us:38"}),
         "--tv: TV channel 'us:38': no longer television: 614-698 MHz went to mobile in the 600 MHz repacking"},
        {with({"--tv", "us:51"}),
         "--tv: TV channel 'us:51': no longer television: 614-698 MHz went to mobile in the 600 MHz repacking"},
        {with({"--tv", "eu:49"}), "--tv: TV channel 'eu:49': no longer television in most countries: 694-790 MHz "
                                  "went to mobile (the 700 MHz band)"},
        {with({"--tv", "eu:60"}), "--tv: TV channel 'eu:60': no longer television in most countries: 694-790 MHz "
                                  "went to mobile (the 700 MHz band)"},
        {with({"--tv", "eu:69"}),
         "--tv: TV channel 'eu:69': no longer television: 790-862 MHz went to mobile (the 800 MHz band)"},
        {with({"--tv", "uk:21"}), "--tv: 'uk:21' is not us:N,... or eu:N,..."},
        {with({"--exclude", "470-476"}), "--range: no candidates left once the exclusions are taken out"},
        {with({"--im3", "x"}), "--im3: x is not a number"},
        {with({"--step", "1", "--step", "2"}), "--step: given more than once"},
        {{"--range", "470-1e15"}, "--range: '1e15' is out of range (below 1e15)"},
        {with({"--exclude", "1e999-1e999"}), "--exclude: '1e999' is out of range (below 1e15)"},
        {with({"--bandwidth", "1e15"}), "--bandwidth: 1e15 is out of range (below 1e15)"},
        {with({"--prove", "--prove"}), "--prove: given more than once"},
        {with({"--csv", "--json"}), "--json: one output format only, and --csv is given"},
        {with({"--bogus"}), "--bogus: no such option"},
        {with({"stray"}), "stray: not expected"},
        {with({"--time"}), "--time: needs a value"},
        {with({"--time", "0"}), "--time: 0 is not above 0"},
        {with({"--time", "2e6"}), "--time: 2e6 is more than 1000000 seconds"},
        {with({"--threads", "0"}), "--threads: 0 is not from 1 to 1024"},
        {with({"--seed", "1.5"}), "--seed: 1.5 is not a whole number"},
        {with({"--iterations="}), "--iterations: needs a value"},
        {with({"--csv=yes"}), "--csv: takes no value"},
        {with({"--range", "480-486", "490-496"}), "490-496: not expected"},
        {with({"--svg", ""}), "--svg: an empty name"},
        {with({"--threshold", "-80"}), "--threshold: without --trace"},
        {with({"--trace", "t.csv"}), "--trace: needs --threshold DBM"},
        {with({"--step", "0.0000000001"}), "--step: more than 9 decimals"},
        {with({"--iterations", "5", "--time", "1"}), "--iterations: not with --time"},
        {{"--groups", "g.csv", "--range", "1-2"}, "--range: not with --groups (the groups file gives the ranges)"},
    };
    for (const auto& c : cases) EXPECT_EQ(usage_error(c.args), c.message) << c.args.size();
    // Lists take one value each time, in their order; help wins over any error.
    const plan::Options o = plan::parse_args({"--range", "480-486", "--tv", "us:14", "--range=470-476", "--json"});
    // Both spellings, "--range X" and "--range=X", add to the same list, and the order stays as
    // written: 480-486 comes first although it is the higher range.
    EXPECT_EQ(o.ranges, (std::vector<std::string>{"480-486", "470-476"}));
    EXPECT_EQ(o.tv, (std::vector<std::string>{"us:14"}));
    EXPECT_EQ(o.format, plan::Format::json);
    // -h stands where --step expects its value, and after an option that does not exist;
    // parse_args still returns with help set and does not throw.
    EXPECT_TRUE(plan::parse_args({"--bogus", "--step", "-h"}).help);
}

TEST(PlanInputs, FileErrorsNameTheFileAndLine) {
    auto dir = temp_dir();
    const std::vector<std::string> mic = {"--range", "470-476"};
    // Returns the message of either error type that reading files can raise; anything unrelated to
    // both escapes and fails the test.
    auto run = [&](std::vector<std::string> args) -> std::string {
        try {
            build(args);
        } catch (const rf::InputError& e) {
            return e.what();
        } catch (const plan::FileError& e) {
            return e.what();
        }
        return "(no error)";
    };
    std::string groups = write(dir, "g.csv", "name,count,ranges\nmics,4,470-476\nmics,2,480-486\n");
    EXPECT_EQ(run({"--groups", groups}), groups + ":3: a second group named 'mics'");
    groups = write(dir, "g2.csv", "name,count,ranges\nmics,x,470-476\n");
    EXPECT_EQ(run({"--groups", groups}), groups + ":2: count 'x' is not a whole number from 1 to 1000000");
    groups = write(dir, "g3.csv", "name,count,ranges,step\nmics,4,470-476,0\n");
    EXPECT_EQ(run({"--groups", groups}), groups + ":2: step 0: the step must be more than 0");
    groups = write(dir, "g4.csv", "name,count,ranges,tx_tx\nmics,40,470-476,0.4\n");
    // The same limit as for --count, 16 channels in 6 MHz at 0.4, but reported at the line of the
    // group that asks for too many.
    EXPECT_EQ(run({"--groups", groups}),
              groups + ":2: 40 channels do not fit: the ranges hold at most 16 at this step and tx-tx spacing");
    groups = write(dir, "g5.csv", "name,count\nmics,4\n");
    EXPECT_EQ(run({"--groups", groups}), groups + ":1: the header has no column 'ranges'");
    std::string ex = write(dir, "ex.txt", "# TV\n512-518\n\n520-\n");
    EXPECT_EQ(run({"--range", "470-476", "--exclude-file", ex}), ex + ":4: '' is not a number");
    std::string trace = write(dir, "t.csv", "Analyzer X\nFreq,Level\n470.0,-90\n470.1,-70\n470.05,-80\n");
    EXPECT_EQ(run({"--range", "470-476", "--trace", trace, "--threshold", "-80"}),
              trace + ":5: the frequencies do not increase");
    std::string site = write(dir, "site.csv", "name,freq,role\nA,471,tx\nB,x,rx\n");
    EXPECT_EQ(run({"--range", "470-476", "--fixed", site}), site + ":3: frequency 'x' is not a number");
    const std::string none = (dir / "none.csv").string();
    // A file that cannot be opened has no line to name: the path is followed by the system's
    // reason.
    EXPECT_EQ(run({"--range", "470-476", "--fixed", none}),
              none + ": No such file or directory");
}

// Numbers the ticks cannot hold (2^58 of them; at 3 decimals a little
// over 2.88e14) are errors naming where they are, before any search: each
// option by its name, each file's by its line.
TEST(PlanInputs, NumbersBeyondTheTicksAreErrorsNamingThem) {
    auto dir = temp_dir();
    // The 3 decimals come from the default step of 0.025, as the ranges here are whole numbers.
    // The limit is 2^58 / 1000, printed with ten digits. The values used below, 3e14 and 5e14, lie
    // above it but under 1e15, where the number reader itself refuses, so it is the tick limit
    // that is tested.
    const std::string beyond = " is too large: with 3 decimals the planner works up to 2.882303762e+14";
    const std::string site = write(dir, "site.csv", "name,freq,role,bandwidth\nA,471,tx,5e14\nR,3e14,rx,0\n");
    const std::string far_rx = write(dir, "rx.csv", "name,freq,role\nA,471,tx\nR,3e14,rx\n");
    const std::string trace = write(dir, "t.csv", "Freq,Level\n470,-90\n5e14,-10\n");
    const std::string ex = write(dir, "ex.txt", "# far\n500-501\n600-3e14\n");
    const std::string groups = write(dir, "g.csv", "name,ranges,tx_tx,bandwidth\na,470-476,,\nb,470-476,5e14,\nc,470-476,,5e14\n");
    // A ranges field can hold several ranges; here only the second, after the blank, is too large.
    const std::string far_range = write(dir, "r.csv", "name,ranges\na,470-476 480-3e14\n");
    const std::vector<std::string> mic = {"--range", "470-476"};
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--fixed", site}, site + ":2: bandwidth 5e+14" + beyond},
        {{"--fixed", far_rx}, far_rx + ":3: 3e+14" + beyond},
        {{"--trace", trace, "--threshold", "-80"}, trace + ":3: 5e+14" + beyond},
        {{"--trace", trace, "--threshold", "-95", "--trace-guard", "3e14"}, "--trace-guard: 3e+14" + beyond},
        {{"--exclude-file", ex}, ex + ":3: 3e+14" + beyond},
        {{"--exclude", "470-3e14"}, "--exclude: 3e+14" + beyond},
        {{"--im3", "3e14"}, "--im3: 3e+14" + beyond},
        {{"--bandwidth", "5e14"}, "--bandwidth: 5e+14" + beyond},
        {{"--range", "480-3e14"}, "--range: 3e+14" + beyond},
        {{"--groups", groups}, groups + ":3: tx-tx 5e+14" + beyond},
        {{"--groups", far_range}, far_range + ":2: 3e+14" + beyond},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // Cases that test neither the ranges nor a groups file need a range added, or the error
        // for having none would hide the one expected.
        if (std::find(args.begin(), args.end(), "--groups") == args.end() &&
            std::find(args.begin(), args.end(), "--range") == args.end())
            args.insert(args.begin(), mic.begin(), mic.end());
        std::string got = "(no error)";
        // The messages come both as option errors and as file errors, so they are caught by their
        // common base and told apart by text alone.
        try {
            build(args);
        } catch (const std::exception& e) {
            got = e.what();
        }
        // args may have had a range put in front, so the failure note prints the case's own first
        // argument, the option under test.
        EXPECT_EQ(got, c.message) << c.args.front();
    }
    // The groups file's own bandwidth, once its tx-tx is in bounds.
    const std::string wide = write(dir, "w.csv", "name,ranges,bandwidth\nc,470-476,5e14\n");
    // Only the type is checked here: an error tied to the input file, not to an option.
    EXPECT_THROW(build({"--groups", wide}), rf::InputError);
    // Just within: a fixed receiver far up the band is taken as it is.
    const std::string high = write(dir, "h.csv", "name,freq,role\nR,2.8e14,rx\n");
    // 2.8e14 at 3 decimals is 2.8e17 ticks, just under 2^58, which is about 2.88e17.
    EXPECT_EQ(build({"--range", "470-476", "--fixed", high}).problem.fixed_rx.size(), 1u);
}

// Each file's bad lines: values past the frequencies of any radio (those
// below, but beyond the ticks, are the test above), a NUL byte, and its
// fields as every message shows them, cut past 60 characters.
TEST(PlanInputs, BadFileLines) {
    auto dir = temp_dir();
    // A shown field is at most 60 characters: 59 of the name and then one ellipsis, which is three
    // bytes in UTF-8.
    const std::string long_name(70, 'm'), cut = std::string(59, 'm') + "\xE2\x80\xA6";
    const struct {
        const char* option;
        std::string text, message;
        std::vector<std::string> more;
    } cases[] = {
        {"--groups", "name,count,ranges\nmics,4,470-1e15\n", ":2: '1e15' is out of range (below 1e15)", {}},
        {"--groups", "name,ranges,step\nmics,470-476,2e15\n", ":2: step '2e15' is out of range (below 1e15)", {}},
        {"--groups", "name,ranges\n" + long_name + ",470-476\n\n" + long_name + ",480-486\n",
         ":4: a second group named '" + cut + "'", {}},
        {"--groups", "name,count,ranges\nmics," + long_name + ",470-476\n",
         ":2: count '" + cut + "' is not a whole number from 1 to 1000000", {}},
        {"--groups", std::string("name,ranges\nmics,470-476\0\n", 26),
         ":2: a NUL byte (binary data, or text in UTF-16: save it as UTF-8)", {}},
        {"--exclude-file", "# TV\n470-1e15\n", ":2: '1e15' is out of range (below 1e15)", {"--range", "470-476"}},
        {"--exclude-file", long_name + "\n", ":1: '" + cut + "' is not a range LO-HI", {"--range", "470-476"}},
        {"--trace", "Freq,Level\n470,-90\n1e15,-90\n", ":3: frequency '1e15' is out of range (below 1e15)",
         {"--range", "470-476", "--threshold", "-80"}},
        {"--fixed", "name,freq,role,bandwidth\nA,471,tx,0\nB,472,tx,1e15\n",
         ":3: bandwidth '1e15' is out of range (below 1e15)", {"--range", "470-476"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new file name for each case, so a message that names the wrong file cannot match. The
        // exclusion lists get a .csv name too: the option decides how a file is read.
        const std::string file = write(dir, "in" + std::to_string(n++) + ".csv", c.text);
        std::vector<std::string> args = c.more;
        args.insert(args.end(), {c.option, file});
        std::string got = "(no error)";
        try {
            build(args);
        } catch (const std::exception& e) {
            got = e.what();
        }
        // A message that begins with a colon lacks its file, whose path is known only once the
        // file is written.
        EXPECT_EQ(got, c.message[0] == ':' ? file + c.message : c.message);
    }
}

TEST(PlanInputs, CandidatesExclusionsAndTicks) {
    auto dir = temp_dir();
    // The range's ends are candidates even off the raster; exclusions take
    // out their ends too; the tick is the finest decimal written.
    auto s = build({"--range", "470-470.1", "--step", "0.03", "--exclude", "470.03-470.06"});
    const auto& p = s.problem;
    // The range has one decimal at most, but the step and the exclusion have two, so a tick is
    // 0.01.
    EXPECT_EQ(p.decimals, 2);
    // The raster from 470 gives 470.00, 470.03, 470.06 and 470.09, and the range's end adds
    // 470.10. The exclusion removes 470.03 and 470.06, its own two ends.
    EXPECT_EQ(p.groups[0].candidates, (std::vector<Tick>{47000, 47009, 47010}));

    // TV channels: US 6 MHz from 470 at 14, European 8 MHz from 470 at 21.
    auto tv = build({"--range", "470-500", "--step", "1", "--tv", "us:14,16", "--tv", "eu:23"});
    // us:14 starts at 470, us:16 at 470 + 2·6 = 482, and eu:23 at 470 + 2·8 = 486. With whole
    // numbers throughout, a tick is 1 MHz. The last two overlap and still stay separate, in the
    // order given.
    std::vector<plan::Interval> want = {{470, 476}, {482, 488}, {486, 494}};
    ASSERT_EQ(tv.problem.excluded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tv.problem.excluded[i].lo, want[i].lo);
        EXPECT_EQ(tv.problem.excluded[i].hi, want[i].hi);
    }
    // The edges 476, 482 and 494 are missing too, since touching an exclusion counts as being in
    // it.
    EXPECT_EQ(tv.problem.groups[0].candidates, (std::vector<Tick>{477, 478, 479, 480, 481, 495, 496, 497, 498, 499, 500}));

    // A trace: runs at or above the threshold, widened by the guard.
    std::string trace = write(dir, "t.csv", "Center,470.5\nFreq,Level\n470.0,-90\n470.2,-80\n470.3,-60\n470.4,-95\n471.0,-50\n");
    auto tr = build({"--range", "470-471.5", "--step", "0.1", "--trace", trace, "--threshold", "-80", "--trace-guard",
                     "0.1"});
    // 470.2 at exactly -80 counts as reaching the threshold, so the first run is 470.2-470.3,
    // widened to 470.1-470.4. The single point 471.0 becomes 470.9-471.1. Both ends of each go,
    // which leaves 470.0, 470.5-470.8 and 471.2-471.5.
    EXPECT_EQ(tr.problem.groups[0].candidates, (std::vector<Tick>{4700, 4705, 4706, 4707, 4708, 4712, 4713, 4714, 4715}));

    // Groups: their own rules, the command line's where a field is empty.
    std::string groups = write(dir, "g.csv",
                               "name,count,ranges,step,tx_tx,im3\n"
                               "mics,4,470-476 480-486,0.025,,0.2\n"
                               "iem,,470-476;490-491,0.1,0.6,\n");
    // Each group leaves one guard empty, so each takes one value from its row and one from the
    // command line.
    auto gr = build({"--groups", groups, "--tx-tx", "0.4", "--im3", "0.15"});
    ASSERT_EQ(gr.problem.groups.size(), 2u);
    const auto& mics = gr.problem.groups[0];
    const auto& iem = gr.problem.groups[1];
    EXPECT_EQ(mics.want, 4);
    // An empty count is carried as -1, distinct from a number asked for.
    EXPECT_EQ(iem.want, -1);
    // In ticks of 0.001, from the step of 0.025: the command line's 0.4 is 400, and the group's
    // own 0.2 below is 200 in place of the command line's 150.
    EXPECT_EQ(mics.rules.tx_tx, 400);
    EXPECT_EQ(mics.rules.im3, 200);
    EXPECT_EQ(iem.rules.tx_tx, 600);
    EXPECT_EQ(iem.rules.im3, 150);
    // Each 6 MHz range at 0.025 has 240 steps and so 241 candidates, 482 for the two. For iem it
    // is 61 in 470-476 and 11 in 490-491 at 0.1, 72 together; its ranges are split by a semicolon,
    // those of mics by a blank.
    EXPECT_EQ(mics.candidates.size(), 482u);
    EXPECT_EQ(iem.candidates.size(), 72u);

    // Fixed stations: receivers take their windows out of the candidates.
    std::string site = write(dir, "site.csv", "name,freq,role,bandwidth\nTV,473,tx,6\nlink,471.5,rx,0.2\n");
    auto fx = build({"--range", "471-472", "--step", "0.05", "--fixed", site});
    EXPECT_EQ(fx.problem.fixed_tx.size(), 1u);
    ASSERT_EQ(fx.problem.fixed_rx.size(), 1u);
    // link listens at 471.5 with a bandwidth of 0.2, so its window is 471.4-471.6, both ends taken
    // out.
    for (Tick f : fx.problem.groups[0].candidates) EXPECT_TRUE(f < 47140 || f > 47160) << f;
    // 471-472 at 0.05 has 21 candidates, and the window removes five, from 471.40 to 471.60. The
    // transmitter's 6 MHz around 473 would cover them all, so this count also shows that a fixed
    // transmitter removes none.
    EXPECT_EQ(fx.problem.groups[0].candidates.size(), 21u - 5u);
}

// Writes a plan as a site file and parses it again, so the writer and the reader have to agree on
// roles, names, units and quoting.
TEST(PlanInputs, SiteFileReadsBackAsTheSetAndTheFixedStations) {
    auto dir = temp_dir();
    std::string site = write(dir, "site.csv", "name,freq,role,bandwidth\n\"TV, main\",473,tx,6\nlink,480.5,rx,0.2\n");
    auto s = build({"--range", "470-472", "--step", "0.5", "--im3", "0.1", "--fixed", site, "--bandwidth", "0.2"});
    // The result is filled in by hand and no search runs, so the names and numbers below are
    // fixed. The three lists go in parallel, one entry for each channel.
    plan::PlanResult r;
    r.freq = {4700, 4710};  // one decimal: ticks of 0.1
    r.group_of = {0, 0};
    // Places on the raster of 0.5: 0 is 470.0 and 2 is 471.0, in step with freq.
    r.chosen = {0, 2};
    std::vector<plan::Chosen> set = {{0, 4700}, {0, 4710}};
    auto check = plan::check_plan(s.problem, set);
    plan::Report rep{s.problem, r, check};
    rf::Site back = rf::read_site(plan::write_site(rep), "out");
    // A planned channel both sends and receives, so it is read back into both lists: two channels
    // and TV make 3 transmitters, two channels and link 3 receivers. The asserts stop the test
    // before the indexing below could run past the end.
    ASSERT_EQ(back.tx.size(), 3u);
    ASSERT_EQ(back.rx.size(), 3u);
    EXPECT_EQ(back.tx[0].name, "ch 1");
    // Back in MHz: 4710 ticks of 0.1 are 471.0.
    EXPECT_EQ(back.tx[1].freq, 471.0);
    // The planned channels carry the bandwidth from --bandwidth, while TV below keeps the 6 from
    // its own row.
    EXPECT_EQ(back.rx[1].bandwidth, 0.2);
    // The fixed stations follow the channels, and the comma in this name survives only if the
    // writer quotes it again.
    EXPECT_EQ(back.tx[2].name, "TV, main");
    EXPECT_EQ(back.tx[2].bandwidth, 6.0);
    EXPECT_EQ(back.rx[2].freq, 480.5);
    std::string csv = plan::write_csv(rep);
    // Only the header is fixed here, as the contract for whatever reads the CSV by column name.
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "group,name,freq,closest,product,spare");
}

}  // namespace

namespace {

// The columns the search serves the groups by: read, checked and carried
// into each group; empty fields take the defaults.
TEST(PlanInputs, GroupsCarryMinimumsPrioritiesWeightsAndSpares) {
    auto dir = temp_dir();
    // mics fills in every column and iem leaves all the optional ones empty, so one file shows
    // both the values read and the defaults.
    const std::string groups = write(dir, "g.csv",
                                     "name,count,ranges,min,priority,weight,spares\n"
                                     "mics,8,470-476,4,2,1.5,1\n"
                                     "iem,,480-486,,,,\n");
    const auto s = build({"--groups", groups});
    const auto& mics = s.problem.groups[0];
    const auto& iem = s.problem.groups[1];
    EXPECT_EQ(mics.min, 4);
    EXPECT_EQ(mics.priority, 2);
    EXPECT_EQ(mics.weight, 1.5);
    EXPECT_EQ(mics.spares, 1);
    // Empty fields become a minimum of 0, priority 0, weight 1 and no spares; a weight of 0 would
    // be refused if it were written out.
    EXPECT_EQ(iem.min, 0);
    EXPECT_EQ(iem.priority, 0);
    EXPECT_EQ(iem.weight, 1.0);
    EXPECT_EQ(iem.spares, 0);
    // header and row are spliced into the file after name and ranges, so a case can bring two
    // columns: "count,min" tests the rule between them, a minimum of 5 against a count of 4. "inf"
    // has to be refused although many number parsers accept it, and the 20-digit value is past 64
    // bits, so it must fail as a bad number and not wrap round to a small one.
    const struct {
        std::string header, row, message;
    } cases[] = {
        {"min", "x", ":2: min 'x' is not a whole number from 0 to 1000000"},
        {"min", "-1", ":2: min '-1' is not a whole number from 0 to 1000000"},
        {"count,min", "4,5", ":2: min 5 is more than the count 4"},
        {"priority", "1.5", ":2: priority '1.5' is not a whole number from -1000000 to 1000000"},
        {"weight", "0", ":2: weight '0' is not a number above 0 and at most 1000000"},
        {"weight", "inf", ":2: weight 'inf' is not a number above 0 and at most 1000000"},
        {"spares", "99999999999999999999", ":2: spares '99999999999999999999' is not a whole number from 0 to 1000000"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = write(dir, "c" + std::to_string(n++) + ".csv",
                                       "name,ranges," + c.header + "\nmics,470-476," + c.row + "\n");
        std::string got = "(no error)";
        try {
            build({"--groups", file});
        } catch (const rf::InputError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, file + c.message);
    }
}

}  // namespace

namespace {

// A column that the planner does not know would drop its rule without a
// word (470-476 planned with no spacing at all): each is an error of the
// header naming the column it resembles.
TEST(PlanInputs, EveryHeaderRefusesAColumnItDoesNotKnow) {
    auto dir = temp_dir();
    // An empty message means the file is accepted. "Tx-Tx" passes as tx_tx, since case and dash or
    // underscore make no difference, while "im_3" has an underscore too many and is refused. In a
    // site file a column that resembles no known one, such as owner, is let through, but a near
    // miss such as "bandwith" is still an error.
    const struct {
        const char* option;
        std::string text, message;
    } cases[] = {
        {"--groups", "name,count,ranges,txtx\nch,8,470-476,0.4\n", ":1: unknown column 'txtx' (tx_tx?)"},
        {"--groups", "name,ranges,im_3\nch,470-476,0.1\n", ":1: unknown column 'im_3' (im3?)"},
        {"--groups", "name,ranges,bandwith\nch,470-476,0.2\n", ":1: unknown column 'bandwith' (bandwidth?)"},
        {"--groups", "name,ranges,Tx-Tx,notes\nch,470-476,0.4,spare rack\n", ""},
        {"--existing", "name,freq,grop\nLead,471,ch\n", ":1: unknown column 'grop' (group?)"},
        {"--names", "group,nam\nch,Vocal\n", ":1: unknown column 'nam' (name?)"},
        {"--profiles", "model,ranges,edge_gaurd\nx,470-476,0.1\n", ":1: unknown column 'edge_gaurd' (edge_guard?)"},
        // A site file is the scan's too: its notes stay notes, its typos are errors.
        {"--fixed", "name,freq,role,bandwith\nTV,480,tx,6\n", ":1: unknown column 'bandwith' (bandwidth?)"},
        {"--fixed", "name,freq,role,owner\nTV,480,tx,the broadcaster\n", ""},
    };
    // A valid groups file for the cases that test another input, so that the header under test is
    // the only thing that can be refused.
    const std::string groups = write(dir, "groups.csv", "name,ranges\nch,470-476\n");
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = write(dir, "h" + std::to_string(n++) + ".csv", c.text);
        std::vector<std::string> args = {c.option, file};
        // --profiles needs --groups, and the others need ranges from somewhere; a --groups case
        // already brings its own file.
        if (std::string(c.option) != "--groups") args.insert(args.end(), {"--groups", groups});
        // Starts empty, so a build that goes through matches the empty message of an accepted
        // file.
        std::string got;
        try {
            build(args);
        } catch (const rf::InputError& e) {
            got = e.what();
        }
        // The file's path is put in front only when an error is expected; for an accepted file
        // nothing may be reported at all.
        EXPECT_EQ(got, c.message.empty() ? "" : file + c.message) << c.text;
    }
}

}  // namespace
