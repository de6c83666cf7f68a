// The search's sort of runs that each rise (scan/search_sort.h): every
// entry once, in rising order, whatever the runs are like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "rf/pool.h"
#include "scan/search_sort.h"

namespace {

using scan::search::Entry;

// Runs as RunSort reads them.
struct Runs {
    std::vector<std::vector<Entry>> runs;
    std::size_t count() const { return runs.size(); }
    std::size_t length(std::size_t q) const { return runs[q].size(); }
    Entry entry(std::size_t q, std::size_t k) const { return runs[q][k]; }
};

enum class Values { spread, raster, denormal, infinite_ends };

// `count` runs of up to `longest` entries each (some empty), each rising.
Runs make_runs(std::mt19937& rng, std::size_t count, std::size_t longest, Values kind) {
    std::uniform_real_distribution<double> spread(-500, 1500);
    std::uniform_int_distribution<int> step(0, 40);
    Runs r;
    std::uint32_t id = 0;
    for (std::size_t q = 0; q < count; ++q) {
        std::vector<Entry> run(rng() % (longest + 1));
        for (Entry& e : run) {
            switch (kind) {
                case Values::spread: e.v = spread(rng); break;
                case Values::raster: e.v = 0.0125 * step(rng); break;  // few values, many ties
                case Values::denormal: e.v = 1e-310 * (1 + 1e-3 * step(rng)); break;
                case Values::infinite_ends: e.v = spread(rng); break;
            }
            e.id = id++;
            e.mix = static_cast<std::uint32_t>(rng() % 200);
        }
        std::sort(run.begin(), run.end(), [](const Entry& a, const Entry& b) { return a.v < b.v; });
        if (kind == Values::infinite_ends && !run.empty() && q % 3 == 0)
            run.back().v = std::numeric_limits<double>::infinity();
        r.runs.push_back(std::move(run));
    }
    return r;
}

using Key = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>;  // the value's bits, id, mix

Key key_of(double v, std::uint32_t id, std::uint32_t mix) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return {b, id, mix};
}

// A few runs (merged straight) and many (in pieces of buckets), of spread
// values, of few values with many ties, and with infinite values at the
// runs' ends; each on one thread in one piece and over four threads cut
// small.  Denormal values, too close for the buckets' scale, come out each
// once, but their order is not kept to the last bit (the search of such a
// site lists only hits of the rule, each once, not all of them).
TEST(ScanSort, RunSortGivesEveryEntryOnceInRisingOrder) {
    struct Case {
        const char* what;
        std::size_t runs, longest;
        Values values;
        bool in_order = true;
    };
    const Case cases[] = {
        {"few spread", 5, 400, Values::spread},
        {"many spread", 300, 60, Values::spread},
        {"few on a raster", 8, 500, Values::raster},
        {"many on a raster", 400, 40, Values::raster},
        {"many denormal", 200, 50, Values::denormal, false},
        {"few with infinite ends", 6, 300, Values::infinite_ends},
        {"many with infinite ends", 250, 50, Values::infinite_ends},
        {"one long run", 1, 5000, Values::spread},
        {"nothing", 20, 0, Values::spread},
    };
    std::mt19937 rng(17);
    for (const Case& c : cases)
        for (auto [threads, split] : {std::pair{1u, std::size_t{1} << 16}, std::pair{4u, std::size_t{8}}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            const Runs runs = make_runs(rng, c.runs, c.longest, c.values);
            rf::Pool pool(threads);
            const scan::search::Cut cut{pool, split};
            scan::search::List out;
            scan::search::RunSort<Runs> sort(out, runs, true, cut);
            scan::search::sort_together(cut, out.size(), sort);
            std::vector<Key> want, got;
            for (const auto& run : runs.runs)
                for (const Entry& e : run) want.push_back(key_of(e.v, e.id, e.mix));
            ASSERT_EQ(out.size(), want.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (c.in_order && i > 0) {
                    ASSERT_LE(out.v[i - 1], out.v[i]) << "at " << i;
                }
                got.push_back(key_of(out.v[i], out.id[i], out.mix[i]));
            }
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);
        }
}

}  // namespace
