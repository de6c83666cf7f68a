// straymix-scan's search streamed in batches within a budget of hits: the
// batches together the whole list in report order, a search running ahead
// ending with either side's failure, and --top and --max-offset as cuts of
// the whole list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "scan/search.h"
#include "search_sites.h"

namespace {

using scan::Hit;
using scan::Site;
using search_sites::random_orders;
using search_sites::random_site;
using search_sites::same_hits;
using search_sites::search;
using search_sites::streamed;

// Whatever the budget, the batches together are the whole list in report
// order, to the bit: a budget of one hit cuts every receiver by order and
// in rings of |offset|, down to rings of one offset; a few hits more and
// the receivers come in batches of several.  No batch holds much more than
// the budget unless all its hits are at one offset.
TEST(ScanStream, StreamedBatchesAreTheWholeListInOrder) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        const Site site = random_site(rng, seed % 10 == 0 ? 3 : 10, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, " << site.rx.size()
                                        << " rx, orders mask " << orders.mask);
        const auto want = search(site, orders);
        for (std::size_t budget : {std::size_t{1}, std::size_t{7}, std::size_t{60}, std::size_t{1} << 20})
            for (unsigned threads : {1u, 4u}) {
                if (budget == 1 && (threads > 1 || seed > 20)) continue;  // a search for each offset: slow
                scan::Scope scope;
                scope.orders = orders;
                scope.budget = budget;
                scope.split_from = threads == 1 ? 1u << 16 : 8;
                for (bool ahead : {false, true}) {
                    if (ahead && budget == 1) continue;
                    std::size_t most = 0;
                    const auto got = streamed(site, scope, threads, &most, ahead);
                    ASSERT_TRUE(same_hits(got, want)) << "budget " << budget << ", " << threads << " threads"
                                                      << (ahead ? ", ahead: " : ": ") << got.size() << " hits, want "
                                                      << want.size();
                    EXPECT_LE(most, budget + budget / 4 + 8 * threads) << "budget " << budget;
                }
            }
    }
}

// A search running ahead ends with the side that fails: a taker's
// exception comes out once the searching thread has stopped, and so does
// the search's own; neither leaves a thread waiting.
TEST(ScanStream, SearchAheadEndsWithEitherSidesFailure) {
    std::mt19937 rng(3);
    Site site = random_site(rng, 10, 8, scan::Orders{});
    while (search(site, scan::Orders{}).size() < 20) site = random_site(rng, 10, 8, scan::Orders{});
    scan::Scope scope;
    scope.budget = 4;  // many batches
    scan::Pool pool(4), search_pool(4);
    int batches = 0;
    EXPECT_THROW(scan::stream_hits_ahead(site, scope, pool, search_pool,
                                         [&](scan::Grouped&) {
                                             if (++batches == 2) throw std::runtime_error("cannot write");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(batches, 2);
    Site crowded = site;
    crowded.rx.assign(scan::max_stations + 1, site.rx.front());
    EXPECT_THROW(scan::stream_hits_ahead(crowded, scope, pool, search_pool, [](scan::Grouped&) {}),
                 std::length_error);
}

// --top N: each receiver's first N hits of the whole list, searched
// outward from each receiver (a large budget) or cut from the whole list
// (a budget too small to keep N hits of a receiver on each thread);
// --max-offset X: the hits of the whole list with |offset| <= X; both
// together.
TEST(ScanStream, TopAndMaxOffsetAreCutsOfTheWholeList) {
    struct Case {
        std::size_t top;
        double max_offset;
    };
    const double all = std::numeric_limits<double>::infinity();
    const Case cases[] = {{1, all}, {3, all}, {1000, all}, {0, 0}, {0, 0.0125}, {0, 0.3}, {2, 0.0125}};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        const Site site = random_site(rng, 10, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", orders mask " << orders.mask);
        const auto whole = search(site, orders);
        for (const Case& c : cases) {
            scan::HitList want;
            std::vector<std::size_t> taken(site.rx.size());
            for (const Hit& h : whole)
                if (std::abs(h.offset) <= c.max_offset && (c.top == 0 || taken[h.rx]++ < c.top)) want.push_back(h);
            // 40 hits: one thread keeps 20 of a receiver, three keep 6.
            for (std::size_t budget : {std::size_t{40}, std::size_t{1} << 20}) {
                scan::Scope scope;
                scope.orders = orders;
                scope.top = c.top;
                scope.max_offset = c.max_offset;
                scope.budget = budget;
                const auto got = streamed(site, scope, seed % 2 ? 1 : 3);
                ASSERT_TRUE(same_hits(got, want)) << "top " << c.top << ", max offset " << c.max_offset << ", budget "
                                                  << budget << ": " << got.size() << " hits, want " << want.size();
            }
        }
    }
}

}  // namespace
