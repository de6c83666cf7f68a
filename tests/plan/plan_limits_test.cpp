// straymix-plan within the machine's limits, through the real binary: a run
// in rounds writes the same plan on one thread as on several, threads that
// cannot be had (the address space too small for their stacks) are done
// without, and a few candidates far apart take little memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/run.h"

#ifdef STRAYMIX_PLAN_BIN

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
const char* const no_limits = "the sanitizers' shadow memory needs more address space than the limit leaves";

// The plan's status, its standard output and error in out.txt and err.txt.
int plan(const fs::path& dir, const std::string& args, const std::string& limit = "") {
    return sx_test::run(STRAYMIX_PLAN_BIN, dir, args, limit);
}

// The report without its first line, which gives the time taken.
std::string without_time(const std::string& text) { return text.substr(text.find('\n') + 1); }

// Two groups in 12 MHz, where a few rounds leave the streams with sets of
// different sizes: the one chosen may not depend on which thread ran what.
std::string groups_file(const fs::path& dir) {
    std::ofstream(dir / "groups.csv") << "name,count,ranges,step,tx_tx,im3,im3x3\n"
                                         "mics,12,470-482,0.025,0.4,0.2,0.15\n"
                                         "iem,8,470-482,0.025,0.6,0.3,0.2\n";
    return (dir / "groups.csv").string();
}

TEST(PlanLimits, RoundsGiveTheSamePlanOnAnyThreads) {
    const auto dir = sx_test::temp_dir();
    const std::string groups = "--groups " + groups_file(dir) + " --iterations 5 --seed 4";
    const std::string fixed_site = (dir / "fixed.csv").string();
    std::ofstream(fixed_site) << "name,freq,role,bandwidth\nTV,515,tx,0\nlink,478.5,rx,0\n";
    const std::string fixed = "--range 476-482 --tx-tx 0.4 --im3 0.01 --im3x3 0.01 --fixed " + fixed_site +
                              " --iterations 30 --seed 3";
    const std::string proved = "--range 470-473 --tx-tx 0.3 --im3 0.2 --im5 0.05 --im3x3 0.15 --iterations 3 --prove";
    for (const std::string& run : {groups, groups + " --csv", fixed, fixed + " --csv", proved}) {
        ASSERT_EQ(plan(dir, run + " --threads 1"), 0) << run;
        const std::string first = without_time(sx_test::slurp(dir / "out.txt"));
        ASSERT_GT(first.size(), 100u) << run;
        for (const char* threads : {"2", "7"}) {
            ASSERT_EQ(plan(dir, run + " --threads " + threads), 0) << run;
            EXPECT_EQ(without_time(sx_test::slurp(dir / "out.txt")), first) << run << " --threads " << threads;
        }
    }
}

TEST(PlanLimits, ThreadsThatCannotStartAreDoneWithout) {
    if (sanitized) GTEST_SKIP() << no_limits;
    // 256 MiB of address space holds the plan but not 64 stacks of 8 MiB.
    // The C library's malloc reserves 64 MiB of it for each arena it gives
    // a thread, as many as threads happen to allocate at once: a loaded
    // machine would then run the plan itself out of memory.  One arena
    // leaves the stacks as the only limit.
    const std::string limit = "-v 262144 && export MALLOC_ARENA_MAX=1";
    const auto dir = sx_test::temp_dir();
    const std::string groups = "--groups " + groups_file(dir) + " --csv --iterations 5 --seed 4";
    ASSERT_EQ(plan(dir, groups + " --threads 1"), 0);
    const std::string alone = sx_test::slurp(dir / "out.txt"), said = sx_test::slurp(dir / "err.txt");
    EXPECT_EQ(plan(dir, groups + " --threads 64", limit), 0) << sx_test::slurp(dir / "err.txt");
    // The counts not met, and nothing of the threads'.
    EXPECT_EQ(sx_test::without_progress(sx_test::slurp(dir / "err.txt")), sx_test::without_progress(said));
    EXPECT_NE(said.find("group iem: "), std::string::npos) << said;
    EXPECT_EQ(sx_test::slurp(dir / "out.txt"), alone);
    // By time, with the branch and bound and the span bounds on the pool.
    const std::string mics = "--range 470-476 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --prove --threads 64";
    EXPECT_EQ(plan(dir, mics, limit), 0) << sx_test::slurp(dir / "err.txt");
    EXPECT_EQ(sx_test::slurp(dir / "out.txt").rfind("7 channels: the most there are (proved", 0), 0u)
        << sx_test::slurp(dir / "out.txt");
}

// Two clusters of candidates on one raster two billion steps apart: the
// proof's bounds on a raster of the whole span would take gigabytes.
TEST(PlanLimits, CandidatesFarApartOnOneRasterTakeLittleMemory) {
    if (sanitized) GTEST_SKIP() << no_limits;
    const auto dir = sx_test::temp_dir();
    const std::string run = "--range 0-10 --range 2147483000-2147483010 --step 1 --im3 2 --prove --threads 2";
    ASSERT_EQ(plan(dir, run, "-v 1048576"), 0) << sx_test::slurp(dir / "err.txt");
    EXPECT_EQ(sx_test::slurp(dir / "out.txt").rfind("8 channels: the most there are (proved", 0), 0u)
        << sx_test::slurp(dir / "out.txt");
}

}  // namespace

#endif
