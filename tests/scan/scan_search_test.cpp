// straymix-scan's search: the calculator's demonstrations as sites, the
// window rule at its limit, each product once, the report order, and the
// fast search against the brute-force reference on many random sites (its
// streamed batches: scan_stream_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scan/search.h"
#include "scan_reference.h"
#include "search_sites.h"

namespace {

using scan::Hit;
using scan::Site;
using scan::Station;

using scan_ref::orders_of;
using search_sites::forms;
using search_sites::keys;
using search_sites::random_orders;
using search_sites::random_site;
using search_sites::same_hits;
using search_sites::search;
using search_sites::streamed;

Site two_tone_site(double f1, double f2, const std::vector<double>& receivers) {
    Site s;
    s.tx = {{"F1", f1, 0, 2}, {"F2", f2, 0, 3}};
    for (double r : receivers) s.rx.push_back({"R", r, 0, 0});
    return s;
}

// One receiver at each product of the pair: each must see that product
// (coefficients of F1 and F2, as |m·F1 + n·F2|) and nothing else.
struct Demo {
    const char* name;
    double f1, f2;
    std::vector<std::pair<double, std::pair<int, int>>> products;
};

const Demo demos[] = {
    {"AM pair",
     1340,
     1240,
     {{100, {1, -1}},  {2580, {1, 1}},  {1140, {1, -2}}, {3820, {1, 2}},  {1440, {2, -1}},
      {3920, {2, 1}},  {3620, {1, -4}}, {6300, {1, 4}},  {1040, {2, -3}}, {6400, {2, 3}},
      {1540, {3, -2}}, {6500, {3, 2}},  {4120, {4, -1}}, {6600, {4, 1}}}},
    {"link pair",
     946.625,
     946.375,
     {{0.250, {1, -1}},    {1893.000, {1, 1}},  {946.125, {1, -2}},  {2839.375, {1, 2}},
      {946.875, {2, -1}},  {2839.625, {2, 1}},  {2838.875, {1, -4}}, {4732.125, {1, 4}},
      {945.875, {2, -3}},  {4732.375, {2, 3}},  {947.125, {3, -2}},  {4732.625, {3, 2}},
      {2840.125, {4, -1}}, {4732.875, {4, 1}}}},
    {"FM victim", 98.9, 96.5, {{101.3, {2, -1}}}},
};

TEST(ScanSearch, DemonstrationPairsHitTheirOwnProducts) {
    for (const Demo& d : demos) {
        SCOPED_TRACE(d.name);
        std::vector<double> rx;
        for (const auto& p : d.products) rx.push_back(p.first);
        const Site site = two_tone_site(d.f1, d.f2, rx);
        const auto hits = search(site);
        ASSERT_EQ(hits.size(), d.products.size());
        for (const Hit& h : hits) {
            const auto& [freq, mn] = d.products[h.rx];
            const auto want = scan_ref::canonical(h.rx, std::abs(mn.first) + std::abs(mn.second),
                                                  {{0, mn.first}, {1, mn.second}});
            EXPECT_EQ(scan_ref::key_of(h), want) << "receiver at " << freq;
            EXPECT_NEAR(std::abs(scan::product_of(site, h)), freq, 1e-9);
            EXPECT_NEAR(h.offset, 0, 1e-9);
        }
    }
}

// 2·F1 − F2 = 101.3 with F1 98.9, F2 96.5: where its window ends.
TEST(ScanSearch, WindowRuleAtAndPastItsLimit) {
    struct Case {
        double rx, rx_bw, f1_bw, f2_bw;
        bool hit;
    };
    const Case cases[] = {
        {101.3, 0, 0, 0, true},            // rounding of decimal input forgiven
        {101.3000001, 0, 0, 0, true},      // within 1e-9 of the receiver
        {101.3000002, 0, 0, 0, false},
        {101.7, 0.2, 0.2, 0, true},        // (0.2 + 3 × 0.2) / 2 = 0.4 exactly
        {100.9, 0.2, 0, 0.2, true},        // the widest transmitter counts, whichever it is
        {101.7001, 0.2, 0.2, 0, false},
        {100.8999, 0.2, 0.2, 0.1, false},
        {101.4, 0.2, 0, 0, true},          // the receiver's half bandwidth alone
        {101.4001, 0.2, 0, 0, false},
        {101.6, 0, 0.1, 0.2, true},        // 3 × 0.2 / 2
        {101.6001, 0, 0.2, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rx);
        Site site;
        site.tx = {{"F1", 98.9, c.f1_bw, 2}, {"F2", 96.5, c.f2_bw, 3}};
        site.rx = {{"R", c.rx, c.rx_bw, 4}};
        const auto hits = search(site, orders_of({3}));
        const bool hit = std::any_of(hits.begin(), hits.end(), [](const Hit& h) { return h.k[0] * h.k[1] == -2; });
        EXPECT_EQ(hit, c.hit);
    }
}

// A product at 0 is a DC term, never a hit, also within the 1e-9 slack
// of the receiver's window (a half window of 0.5 here: 5e-10) of 0; one
// just past that is.
TEST(ScanSearch, ProductsAtZeroAreNeverHits) {
    struct Case {
        double f2;
        bool hit;
    };
    const Case cases[] = {{98.9, false}, {98.9000000004, false}, {98.9000000006, true}, {98.90000005, true}};
    for (const Case& c : cases)
        for (scan::Form form : forms) {
            SCOPED_TRACE(testing::Message() << "F2 " << c.f2 << ", form " << int(form));
            Site site = two_tone_site(98.9, c.f2, {0});
            site.rx[0].bandwidth = 1;
            const auto hits = search(site, orders_of({2}), 1, 1u << 16, form);
            EXPECT_EQ(hits.size(), c.hit ? 1u : 0u);
        }
}

// A receiver wide enough to take every product sees each exactly once:
// 2(p - 1) per pair and 4·C(p - 1, 2) per triple at order p, whatever the
// frequencies and the order of the rows, less the products at 0 (DC, as
// A - B of equal frequencies, or 50 + 100 - 150), which are never hits.
TEST(ScanSearch, EveryProductOnce) {
    struct Case {
        int order, per_pair, per_triple;
    };
    const Case cases[] = {{2, 2, 0}, {3, 4, 4}, {4, 6, 12}, {5, 8, 24}, {7, 12, 60}, {9, 16, 112}};
    const std::vector<std::vector<double>> freqs = {{100.1, 130.7, 171.3}, {100, 100, 100}, {50, 100, 150, 155.5}};
    for (const auto& f : freqs) {
        Site site;
        for (std::size_t i = 0; i < f.size(); ++i) site.tx.push_back({"T" + std::to_string(i), f[i], 0, 0});
        site.rx = {{"wide", 1000, 1e6, 0}};
        const std::size_t n = f.size(), pairs = n * (n - 1) / 2, triples = n * (n - 1) * (n - 2) / 6;
        for (const Case& c : cases)
            for (scan::Form form : forms) {
                SCOPED_TRACE(testing::Message() << n << " transmitters, order " << c.order << ", form "
                                                << int(form));
                const auto hits = search(site, orders_of({c.order}), 1, 1u << 16, form);
                // The DC products, counted by the every-triple reference.
                const std::size_t at_zero =
                    pairs * c.per_pair + triples * c.per_triple - scan_ref::every_triple(site, orders_of({c.order})).size();
                if (f.front() == 100.1) {
                    EXPECT_EQ(at_zero, 0u);
                } else if (f.front() == 100 && c.order == 2) {
                    EXPECT_EQ(at_zero, pairs);  // A - B, for each pair
                } else if (f.front() == 50 && c.order == 3) {
                    EXPECT_GE(at_zero, 1u);  // 50 + 100 - 150
                }
                EXPECT_EQ(hits.size(), pairs * c.per_pair + triples * c.per_triple - at_zero);
                for (const Hit& h : hits) EXPECT_GT(std::abs(scan::product_of(site, h)), 1e-6);
                std::set<scan_ref::Key> distinct;
                for (const Hit& h : hits) distinct.insert(scan_ref::key_of(h));
                EXPECT_EQ(distinct.size(), hits.size());
            }
    }
}

// The same three tones listed in each of their six orders give the same
// products, by name and coefficient.
TEST(ScanSearch, ThreeToneProductsDoNotDependOnListingOrder) {
    const std::vector<Station> tones = {{"A", 100.1, 0.01, 0}, {"B", 130.7, 0, 0}, {"C", 171.3, 0.02, 0}};
    std::vector<int> order = {0, 1, 2};
    std::set<std::vector<std::pair<std::string, int>>> first;
    bool have_first = false;
    do {
        Site site;
        for (int i : order) site.tx.push_back(tones[i]);
        site.rx = {{"wide", 1000, 1e6, 0}};
        std::set<std::vector<std::pair<std::string, int>>> named;
        for (const Hit& h : search(site, orders_of({3, 5}))) {
            if (h.terms != 3) continue;
            std::vector<std::pair<std::string, int>> terms;
            for (int t = 0; t < 3; ++t) terms.emplace_back(site.tx[h.tx[t]].name, h.k[t]);
            std::sort(terms.begin(), terms.end());
            if (terms[0].second < 0)
                for (auto& t : terms) t.second = -t.second;
            named.insert(terms);
        }
        EXPECT_EQ(named.size(), 4u + 24u);
        if (!have_first) first = named, have_first = true;
        EXPECT_EQ(named, first);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Hits come grouped by receiver (frequency, then name, then place in the
// input), then by order and |offset|.
TEST(ScanSearch, HitsInReportOrder) {
    Site site;
    site.tx = {{"A", 100, 0, 0}, {"B", 110, 0, 0}, {"C", 125, 0, 0}};
    site.rx = {{"zulu", 95, 30, 0}, {"alpha", 120, 40, 0}, {"alpha", 95, 40, 0}, {"mike", 90, 30, 0},
               {"alpha", 95, 20, 0}};
    const auto hits = search(site);
    ASSERT_GT(hits.size(), 10u);
    const auto rank = scan::receiver_ranks(site);
    EXPECT_EQ(rank, (std::vector<std::uint32_t>{3, 4, 1, 0, 2}));
    for (std::size_t i = 1; i < hits.size(); ++i) {
        const Hit &a = hits[i - 1], &b = hits[i];
        ASSERT_LE(rank[a.rx], rank[b.rx]);
        if (a.rx != b.rx) continue;
        ASSERT_LE(a.order, b.order);
        if (a.order == b.order) {
            ASSERT_LE(std::abs(a.offset), std::abs(b.offset));
        }
    }
}

// report_order against a plain sort by report_before: hits on a raster
// (few offsets, so that the quick path by buckets and digits is taken,
// with hits alike but for their coefficients, and transmitter indices of
// every width up to 16 bits), offsets all different,
// and more distinct offsets than the quick path takes.
TEST(ScanSearch, ReportOrderIsTheSortByReportBefore) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Case {
        std::size_t hits;
        int offsets;  // distinct |offset| values; 0 for all different
        int transmitters;
    };
    for (const Case c : {Case{6000, 3, 12}, Case{20000, 40, 300}, Case{5000, 0, 50}, Case{9000, 400, 20},
                         Case{100, 2, 5}, Case{8000, 2, 65535}}) {
        std::vector<Hit> hits;
        for (std::size_t i = 0; i < c.hits; ++i) {
            Hit h{};
            h.rx = 0;
            h.order = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 5 : 3);
            h.terms = static_cast<std::uint8_t>(pick(2, 3));
            for (int t = 0; t < 3; ++t) {
                h.tx[t] = t < h.terms ? static_cast<std::uint16_t>(pick(0, c.transmitters - 1)) : 0;
                h.k[t] = t < h.terms ? static_cast<std::int8_t>(pick(0, 1) ? pick(1, 3) : -pick(1, 3)) : 0;
            }
            const double size = c.offsets > 0 ? 0.0125 * pick(0, c.offsets - 1) : pick(0, 1 << 30) * 1e-9;
            h.offset = pick(0, 1) ? size : -size;
            hits.push_back(h);
        }
        std::vector<std::uint32_t> order;
        scan::report_order(hits, order);
        ASSERT_EQ(order.size(), hits.size());
        std::vector<Hit> got, want = hits;
        for (auto k : order) got.push_back(hits[k]);
        std::stable_sort(want.begin(), want.end(), scan::report_before);
        for (std::size_t i = 0; i < hits.size(); ++i) {
            SCOPED_TRACE("hits " + std::to_string(c.hits) + ", offsets " + std::to_string(c.offsets) + ", at " +
                         std::to_string(i));
            ASSERT_FALSE(scan::report_before(got[i], want[i]) || scan::report_before(want[i], got[i]));
        }
        std::set<std::uint32_t> each(order.begin(), order.end());
        EXPECT_EQ(each.size(), hits.size());
    }
}

// --- the fast search against the references on random sites ---------------

TEST(ScanSearch, MatchesBruteForceOnRandomSites) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        const Site site = random_site(rng, seed % 10 == 0 ? 3 : 10, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, " << site.rx.size()
                                        << " rx, orders mask " << orders.mask);
        const auto want = scan_ref::brute_force(site, orders);
        // Once in one piece, once cut small and spread over threads; in
        // each form, each giving the very same list, offsets to the bit.
        std::vector<scan::HitList> lists;
        for (scan::Form form : forms)
            for (auto [threads, split] : {std::pair{1u, std::size_t{1} << 16}, std::pair{4u, std::size_t{8}}}) {
                lists.push_back(search(site, orders, threads, split, form));
                const auto got = keys(lists.back());
                EXPECT_EQ(got.size(), lists.back().size()) << "a product reported twice";
                ASSERT_EQ(got, want) << threads << " threads, form " << int(form);
            }
        for (const auto& list : lists) ASSERT_TRUE(same_hits(list, lists.front()));
    }
}

// Denormal frequencies, whose differences are too fine for the scale of
// the sort's buckets (it overflows).  Their products cannot all be found
// exactly, but the search must end without a fault, and what it lists is
// each a hit of the rule, once.
TEST(ScanSearch, DenormalFrequenciesSearchedWithoutFault) {
    std::string csv = "name,freq,role\n";
    for (int i = 0; i < 30; ++i) csv += "T" + std::to_string(i) + "," + std::to_string(1 + 0.01 * i) + "e-310,tx\n";
    for (int i = 0; i < 5; ++i) csv += "R" + std::to_string(i) + "," + std::to_string(1 + 0.013 * i) + "e-310,rx\n";
    const Site site = scan::read_site(csv, "site.csv");
    const scan::Orders orders{1u << 3 | 1u << 5 | 1u << 7 | 1u << 9};
    const auto rule = scan_ref::brute_force(site, orders);
    for (scan::Form form : forms) {
        const auto hits = search(site, orders, 4, 16, form);
        const auto found = keys(hits);
        EXPECT_EQ(found.size(), hits.size()) << "a product reported twice";
        for (const auto& k : found) EXPECT_TRUE(rule.count(k)) << "a hit that the rule does not allow";
    }
}

// Searches run as tasks of a larger pool, each on a smaller pool of its
// own (one thread, or three), as a caller with a pool of its threads may
// start them: each finds the very list of the search alone, its workers
// numbered by its own pool, not by the one whose task runs it.
TEST(ScanSearch, SearchesInTasksOfALargerPoolFindTheWholeList) {
    const scan::Orders orders{1u << 3 | 1u << 5};
    Site site;
    for (int i = 0; i < 24; ++i) site.tx.push_back({"T" + std::to_string(i), 150 + 0.0375 * (i * 7 % 24), 0.0125, 0});
    for (int r = 0; r < 8; ++r) site.rx.push_back({"R" + std::to_string(r), 150.0125 + 0.1125 * r, 0.025, 0});
    const scan::HitList alone = search(site, orders, 1);
    ASSERT_GT(alone.size(), 100u);
    scan::Pool outer(8);
    std::vector<scan::HitList> lists(16);
    outer.run(lists.size(), [&](std::size_t k) { lists[k] = search(site, orders, k % 2 ? 3 : 1, 8, forms[k / 2 % 2]); });
    for (const auto& list : lists) EXPECT_TRUE(same_hits(list, alone));
}

// Separate orders for the three-transmitter products (--orders3): two-tone
// products at the first list's orders only, three-tone at the second's,
// also where the lists do not meet; through the whole search in both
// forms and threads, and streamed in rings of one order at a time.
TEST(ScanSearch, ThreeToneOrdersApartFromTwoTone) {
    for (unsigned seed = 1; seed <= 120; ++seed) {
        std::mt19937 rng(seed);
        scan::Orders orders{0, 0};
        while (orders.mask == 0 || orders.mask3 == 0) {
            orders.mask = 0, orders.mask3 = 0;
            for (int p = 2; p <= 9; ++p) {
                if (rng() % 3 == 0) orders.mask |= 1u << p;
                if (p >= 3 && rng() % 3 == 0) orders.mask3 |= 1u << p;
            }
        }
        const Site site = random_site(rng, 10, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, orders mask "
                                        << orders.mask << ", three-tone mask " << orders.mask3);
        const auto want = scan_ref::brute_force(site, scan::Orders{orders.mask}, scan::Orders{orders.mask3});
        for (scan::Form form : forms) {
            const auto hits = search(site, orders, seed % 2 ? 1 : 4, seed % 2 ? 1u << 16 : 8, form);
            ASSERT_EQ(keys(hits), want) << "form " << int(form);
            for (const Hit& h : hits) ASSERT_TRUE(h.terms == 2 ? orders.has2(h.order) : orders.has3(h.order));
        }
        scan::Scope scope;
        scope.orders = orders;
        scope.budget = seed <= 20 ? 3 : 1u << 20;
        ASSERT_EQ(keys(streamed(site, scope, 2)), want) << "streamed";
        scope.top = 2;
        const auto top = streamed(site, scope, 2);
        for (const Hit& h : top) ASSERT_EQ(want.count(scan_ref::key_of(h)), 1u);
    }
}

TEST(ScanSearch, MatchesEveryTripleOnMediumSites) {
    for (unsigned seed = 1000; seed < 1012; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        const Site site = random_site(rng, 40, 30, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx");
        const auto every = scan_ref::every_triple(site, orders);
        const std::set<scan_ref::Key> want(every.begin(), every.end());
        EXPECT_EQ(want.size(), every.size());
        for (scan::Form form : forms) {
            const auto hits = search(site, orders, 3, 64, form);
            EXPECT_EQ(hits.size(), want.size());
            ASSERT_EQ(keys(hits), want) << "form " << int(form);
        }
    }
}

}  // namespace
