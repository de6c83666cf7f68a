// straymix-plan --check and --why through the program: a set judged by the
// rules it was planned under, read back from the planner's own site file and
// CSV (with existing channels, fixed stations and zones), each conflict with
// its product and formula and status 1; why a frequency is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/files.h"

#ifdef STRAYMIX_PLAN_BIN

namespace {

namespace fs = std::filesystem;
using sx_test::slurp;
using sx_test::temp_dir;

// status is the program's exit status, or -1 when it did not exit by itself, such as when a signal
// ended it.
struct Outcome {
    int status;
    std::string out, err;
};

// The program runs through the shell, which splits args at blanks, so args must already be in the
// form the shell should see. The captured streams go to the files out and err in dir, and the next
// run in the same dir overwrites them. Both are read into the Outcome before run returns, so
// earlier results stay valid.
Outcome run(const fs::path& dir, const std::string& args) {
    const std::string cmd = std::string(STRAYMIX_PLAN_BIN) + " " + args + " >'" + (dir / "out").string() + "' 2>'" +
                            (dir / "err").string() + "'";
    // std::system gives a wait status, not the exit code, so it has to be unpacked before a
    // comparison with 0, 1 or 2.
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the program under test opens it.
std::string write(const fs::path& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
}

// The planner's own outputs, read back: its site file (channels as txrx
// rows, the existing channel among them, the fixed stations after) and its
// CSV, each judged by the same rules.
TEST(PlanCheck, ThePlannersOwnOutputsPassItsCheck) {
    const auto dir = temp_dir();
    const std::string groups = write(dir, "g.csv",
                                     "name,count,ranges,tx_tx,im3,im3x3,bandwidth,zone\n"
                                     "mics,5,470-476,0.4,0.2,0.15,0.2,main\n"
                                     "iem,3,476.5-482,0.6,0.3,0.2,0.2,far\n");
    const std::string on_air = write(dir, "e.csv", "name,freq,group\nLead,471.5,mics\n");
    const std::string site = write(dir, "s.csv", "name,freq,role,bandwidth\nTV,530,tx,6\nlink,484.2,rx,0.2\n");
    // Planning and both checks share this one string: a set is only sure to pass when it is judged
    // by the rules it was planned under.
    const std::string rules = "--groups " + groups + " --existing " + on_air + " --zone-isolation 12 ";
    // One run gives both outputs: --site writes plan.csv, and --csv prints the channel table that
    // is saved below as planned.csv.
    Outcome planned = run(dir, rules + "--fixed " + site + " --iterations 20 --threads 2 --site " + (dir / "plan.csv").string() + " --csv");
    ASSERT_EQ(planned.status, 0) << planned.err;
    write(dir, "planned.csv", planned.out);
    const std::string back = slurp(dir / "plan.csv");
    // Lead was read from the existing file without a bandwidth, so the 0.2 in its row is that of
    // its group, mics.
    EXPECT_NE(back.find("\nLead,471.500,txrx,0.2,mics\n"), std::string::npos) << back;
    // No --fixed here: plan.csv already holds TV and link as rows of its own.
    Outcome from_site = run(dir, rules + "--check " + (dir / "plan.csv").string());
    EXPECT_EQ(from_site.status, 0) << from_site.out << from_site.err;
    // One line for each channel after the header line, hence the 1 taken off.
    const long channels = std::count(planned.out.begin(), planned.out.end(), '\n') - 1;
    // The groups ask for 5 + 3 = 8 channels; a floor of 6 allows for a short search of 20
    // iterations that places fewer.
    EXPECT_GE(channels, 6);
    EXPECT_NE(from_site.out.find("no conflict: the " + std::to_string(channels) + " channels of "), std::string::npos)
        << from_site.out;
    // Lead is a txrx row like the planned channels, yet it has to be counted as existing and not
    // as part of the plan.
    EXPECT_NE(from_site.out.find("checked with 1 fixed transmitter, 1 fixed receiver and 1 existing channel"), std::string::npos);
    // The CSV lists channels only, so the fixed stations have to be given again.
    Outcome from_csv = run(dir, rules + "--fixed " + site + " --check " + (dir / "planned.csv").string());
    EXPECT_EQ(from_csv.status, 0) << from_csv.out << from_csv.err;
    // The site file brings its own fixed stations.
    EXPECT_EQ(run(dir, rules + "--fixed " + site + " --check " + (dir / "plan.csv").string()).err,
              "straymix-plan: --fixed: not with --check of a site file (its tx and rx rows are the fixed stations)\n"
              "usage: straymix-plan (--range LO-HI... [--count N] | --groups FILE) [rules] [exclusions] [--fixed SITE] "
              "[--time S | --prove] [--csv | --json] [--site FILE] [--svg FILE] [--check FILE] (see --help)\n");
}

// A set that breaks the rules: every conflict on its line, with the product
// and its formula, and status 1.
TEST(PlanCheck, EachConflictWithItsProductAndStatusOne) {
    const auto dir = temp_dir();
    // A, B and C are evenly spaced, so 2·B − C = 470.0 is A and 2·B − A = 470.4 is C. D is there
    // for the receiver: 470.0 + 472.0 − 470.4 = 471.6, just where link listens.
    const std::string set = write(dir, "set.csv",
                                  "group,name,freq\n"
                                  "ch,A,470.000\nch,B,470.200\nch,C,470.400\nch,D,472.000\n");
    const std::string site = write(dir, "s.csv", "name,freq,role\nlink,471.6,rx\n");
    Outcome r = run(dir, "--tx-tx 0.3 --im3 0.1 --tv us:14 --fixed " + site + " --check " + set);
    EXPECT_EQ(r.status, 1) << r.err;
    // Two spacings, four channels inside the TV channel, two third-order hits and one receiver hit
    // make 9. A and C are 0.4 apart, above the 0.3 asked for, so that pair is not listed.
    EXPECT_EQ(r.out, "9 conflicts among the 4 channels of " + set + ":\n"
                     "  A and B are 0.200 apart\n"
                     "  B and C are 0.200 apart\n"
                     "  A at 470.000 reaches into TV us:14 470.000-476.000\n"
                     "  B at 470.200 reaches into TV us:14 470.000-476.000\n"
                     "  C at 470.400 reaches into TV us:14 470.000-476.000\n"
                     "  D at 472.000 reaches into TV us:14 470.000-476.000\n"
                     "  2·B − C at 470.000 is 0.000 from A, guard 0.100\n"
                     "  2·B − A at 470.400 is 0.000 from C, guard 0.100\n"
                     "  A + D − C falls into the window of receiver link\n"
                     "checked with 0 fixed transmitters, 1 fixed receiver and 0 existing channels\n");
    // Option errors: --check writes no plan and its report is text.
    for (const char* more : {"--site x.csv", "--svg x.svg", "--csv", "--json"}) {
        Outcome e = run(dir, "--tx-tx 0.3 --check " + set + " " + more);
        // Status 2 is for a run that could not be done, apart from 1 for a set with conflicts, so
        // a script can tell them apart.
        EXPECT_EQ(e.status, 2) << more;
        EXPECT_NE(e.err.find("not with --check"), std::string::npos) << e.err;
    }
    Outcome missing = run(dir, "--tx-tx 0.3 --check " + (dir / "none.csv").string());
    EXPECT_EQ(missing.status, 2);
    // The whole error text is compared: a file that cannot be opened gives its path and the
    // system's reason, without the usage lines that follow an option error.
    EXPECT_EQ(missing.err, "straymix-plan: " + (dir / "none.csv").string() + ": No such file or directory\n");
}

// --why: the rule and the channels that keep a frequency out, for each
// group; or that nothing does.
TEST(PlanCheck, WhyAFrequencyIsLeftOut) {
    const auto dir = temp_dir();
    const std::string set = write(dir, "set.csv", "group,name,freq\nch,A,470.000\nch,B,470.500\n");
    // Status 0 belongs to the check of A and B, which keep the rules between them; a frequency
    // that is kept out does not change it. Only the text from "why not" on is returned, as the
    // check's report comes first.
    auto why = [&](const std::string& freq) {
        Outcome r = run(dir, "--range 469-472 --tx-tx 0.3 --im3 0.1 --exclude 471.5-472 --check " + set + " --why " + freq);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(r.out.find("why not"));
    };
    // Only A is too near. B is exactly 0.3 away and 2·470.2 − A = 470.4 is exactly 0.1 from B, and
    // a distance equal to its guard is allowed. A single reason stands on the group's own line.
    EXPECT_EQ(why("470.2"), "why not 470.2:\n  group ch: A and 470.2 are 0.200 apart\n");
    // The asked frequency is tried as a maker (2·470.5 − 471.0 = 470.0, on A) and as a victim
    // (2·470.5 − 470.0 = 471.0).
    EXPECT_EQ(why("471.0"), "why not 471.0:\n  group ch: kept out by\n"
                            "    2·B − 471.0 at 470.000 is 0.000 from A, guard 0.100\n"
                            "    2·B − A at 471.000 is 0.000 from 471.0, guard 0.100\n");
    // Midway between A and B, it breaks the spacing to both, and each of its two products lands on
    // the other channel.
    EXPECT_EQ(why("470.25"), "why not 470.25:\n  group ch: kept out by\n"
                             "    A and 470.25 are 0.250 apart\n"
                             "    470.25 and B are 0.250 apart\n"
                             "    2·470.25 − B at 470.000 is 0.000 from A, guard 0.100\n"
                             "    2·470.25 − A at 470.500 is 0.000 from B, guard 0.100\n");
    EXPECT_EQ(why("471.7"), "why not 471.7:\n  group ch: inside --exclude 471.5-472 471.500-472.000\n");
    EXPECT_EQ(why("473"), "why not 473:\n  group ch: outside the group's ranges\n");
    EXPECT_EQ(why("470.5"), "why not 470.5:\n  it is in the plan: B\n");
    // 2·A − 469.4 = 470.6 is 0.1 from B, equal to the guard, so no rule is broken and the answer
    // says so.
    EXPECT_EQ(why("469.4"), "why not 469.4:\n  group ch: nothing keeps it out (the search did not take it)\n");
    Outcome bad = run(dir, "--range 469-472 --why x");
    EXPECT_EQ(bad.status, 2);
    // The usage text follows the message, so only the first line is compared.
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "straymix-plan: --why: x is not a number");
    Outcome planned = run(dir, "--range 470-476 --tx-tx 0.4 --im3 0.2 --iterations 5 --why 470.1");
    EXPECT_EQ(planned.status, 0);
    // Without --check the reason refers to the plan just searched. Which channels that holds is
    // not fixed here, so the test looks for the heading and the group and leaves the reason open.
    EXPECT_NE(planned.out.find("\nwhy not 470.1:\n  group ch: "), std::string::npos) << planned.out;
    EXPECT_EQ(run(dir, "--range 470-476 --why 470.1 --json").status, 2);
}

}  // namespace

#endif
