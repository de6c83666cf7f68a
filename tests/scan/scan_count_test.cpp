// straymix-scan's exact count: the summary's figures against the hits that
// the search lists, on many random sites and a few made to the edge (equal
// frequencies, the window's limit, repeated coefficients, mixed bandwidths,
// DC terms), and the fix list against a greedy removal done on the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/count.h"
#include "scan/findings.h"
#include "scan/mechanisms.h"
#include "scan/search.h"
#include "scan_reference.h"

namespace {

using scan::Hit;
using scan::Site;

using scan_ref::orders_of;

// The search's hits, DC terms left out.
std::vector<Hit> listed(const Site& site, scan::Orders orders, scan::Form form) {
    scan::Pool pool(2);
    std::vector<Hit> out;
    for (const Hit& h : scan::find_hits(site, orders, pool, 1u << 16, form)) {
        double bw = 0;
        for (int i = 0; i < h.terms; ++i) bw = std::max(bw, site.tx[h.tx[i]].bandwidth);
        const auto& r = site.rx[h.rx];
        if (!scan::is_dc(scan::product_of(site, h), r.freq, r.bandwidth, bw, h.order)) out.push_back(h);
    }
    return out;
}

scan::Summary counted(const Site& site, scan::Orders orders, unsigned threads = 3, std::size_t fix = 10,
                      scan::CountMethod method = scan::CountMethod::by_sums) {
    scan::Pool pool(threads);
    return scan::count_summary(site, orders, pool, fix, method);
}

// The figures of a summary, made from a list of hits one by one.
struct Figures {
    std::uint64_t hits = 0;
    std::array<std::uint64_t, 10> by_order{};
    std::vector<std::uint64_t> by_rx, by_tx;
    bool operator==(const Figures&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Figures& f) {
    o << f.hits << " hits; by order";
    for (int p = 2; p <= 9; ++p) o << ' ' << f.by_order[p];
    o << "; by rx";
    for (auto n : f.by_rx) o << ' ' << n;
    o << "; by tx";
    for (auto n : f.by_tx) o << ' ' << n;
    return o;
}

Figures figures_of(const Site& site, const std::vector<Hit>& hits) {
    Figures f;
    f.by_rx.assign(site.rx.size(), 0);
    f.by_tx.assign(site.tx.size(), 0);
    for (const Hit& h : hits) {
        ++f.hits;
        ++f.by_order[h.order];
        ++f.by_rx[h.rx];
        for (int i = 0; i < h.terms; ++i) ++f.by_tx[h.tx[i]];
    }
    return f;
}
Figures figures_of(const scan::Summary& s) { return {s.hits, s.by_order, s.by_rx, s.by_tx}; }

// Frequencies on a 0.0001 grid, some repeated, some at a multiple or a
// simple sum of others (so that products meet at frequency 0); bandwidths
// alike or mixed; receivers at random, at the edge of a product's window
// (just inside, at, or just past it), or low enough that their window
// takes in frequency 0.
Site random_site(std::mt19937& rng, int max_tx, int max_rx, scan::Orders orders) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Site s;
    const int n = pick(2, max_tx), nr = pick(1, max_rx);
    const bool mixed = pick(0, 2) != 0;
    std::vector<long> f, bw;  // in units of 0.0001
    for (int i = 0; i < n; ++i) {
        long v = std::uniform_int_distribution<long>(4000000, 4100000)(rng);
        if (i > 0 && pick(0, 4) == 0) v = f[pick(0, i - 1)];
        if (i > 1 && pick(0, 6) == 0) v = f[pick(0, i - 1)] + f[pick(0, i - 1)] - f[pick(0, i - 1)];
        if (i > 0 && pick(0, 8) == 0) v = 2 * f[pick(0, i - 1)];
        f.push_back(std::max(v, 1L));
        bw.push_back(mixed ? std::vector<long>{0, 50, 125, 125, 250, 2000}[pick(0, 5)] : 125);
        s.tx.push_back({"T" + std::to_string(i), f.back() / 1e4, bw.back() / 1e4, i + 2});
    }
    std::vector<int> wanted;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) wanted.push_back(p);
    for (int r = 0; r < nr; ++r) {
        long rbw = std::vector<long>{0, 100, 125, 250, 6000}[pick(0, 4)];
        long at = std::uniform_int_distribution<long>(0, 9000000)(rng);
        const int order = wanted[pick(0, static_cast<int>(wanted.size()) - 1)];
        const int how = pick(0, 5);
        if (how == 0) {
            at = pick(0, 300);  // near 0: the window may take in DC terms
            rbw = pick(0, 1) ? 600 : rbw;
        } else if (how >= 2) {
            at = scan_ref::on_a_product(rng, f, bw, order, rbw);
        }
        s.rx.push_back({"R" + std::to_string(r), at / 1e4, rbw / 1e4, n + r + 2});
    }
    return s;
}

using scan_ref::random_orders;

TEST(ScanCount, EqualsTheListedHitsOnRandomSites) {
    for (unsigned seed = 1; seed <= 250; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        const Site site = random_site(rng, seed % 10 == 0 ? 4 : 14, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, " << site.rx.size()
                                        << " rx, orders mask " << orders.mask);
        const scan::Form form = seed % 2 ? scan::Form::by_rank : scan::Form::by_coefficient;
        const Figures want = figures_of(site, listed(site, orders, form));
        // The fix list is tried below.
        ASSERT_EQ(figures_of(counted(site, orders, 1 + seed % 4, 0)), want);
        if (seed % 8 == 0) {
            ASSERT_EQ(figures_of(counted(site, orders, 2, 0, scan::CountMethod::best)), want);
        }
    }
}

// Orders apart for three-transmitter products: the count and its fix list
// as the listed hits', also with no three-tone order or no two-tone one.
TEST(ScanCount, ThreeToneOrdersApartFromTwoTone) {
    for (unsigned seed = 1; seed <= 80; ++seed) {
        std::mt19937 rng(seed);
        scan::Orders orders{0, 0};
        while (orders.mask == 0 && orders.mask3 == 0)
            for (int p = 2; p <= 9; ++p) {
                if (rng() % 3 == 0) orders.mask |= 1u << p;
                if (p >= 3 && rng() % 3 == 0) orders.mask3 |= 1u << p;
            }
        const Site site = random_site(rng, 14, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", orders mask " << orders.mask << ", three-tone mask "
                                        << orders.mask3);
        const auto hits = listed(site, orders, seed % 2 ? scan::Form::by_rank : scan::Form::by_coefficient);
        const scan::Summary by_sums = counted(site, orders, 1 + seed % 4, 3);
        ASSERT_EQ(figures_of(by_sums), figures_of(site, hits));
        const scan::Summary by_list = counted(site, orders, 2, 3, scan::CountMethod::by_list);
        ASSERT_EQ(figures_of(by_list), figures_of(site, hits));
        ASSERT_EQ(by_sums.fix.size(), by_list.fix.size());
        for (std::size_t k = 0; k < by_sums.fix.size(); ++k) EXPECT_EQ(by_sums.fix[k].remaining, by_list.fix[k].remaining);
    }
}

// Receivers whose windows take in frequency 0: F1 − F2 of two equal
// frequencies, and 2·F3 − F4 with F4 = 2·F3, are DC terms; F5 − F1 is a
// low product that hits, once, though both its signs lie in the window.
TEST(ScanCount, LeavesOutDcTerms) {
    Site site;
    site.tx = {{"F1", 100.0, 0, 2}, {"F2", 100.0, 0, 3}, {"F3", 50.0, 0, 4}, {"F4", 100.0, 0, 5}, {"F5", 100.004, 0, 6}};
    site.rx = {{"low", 0.002, 0.01, 7}};
    const auto s = counted(site, orders_of({2, 3}));
    const auto hits = listed(site, orders_of({2, 3}), scan::Form::best);
    EXPECT_EQ(figures_of(s), figures_of(site, hits));
    // F5 against each of F1, F2, F4 at order 2, and 2·F3 − F5 at order 3.
    EXPECT_EQ(s.hits, 4u);
    EXPECT_EQ(s.by_order[2], 3u);
    EXPECT_EQ(s.by_tx[4], 4u);
    EXPECT_EQ(s.by_tx[2], 1u);

    // F2 - F1 = 1e-10 is no DC term at a receiver at 0 whose allowance is
    // 5e-12, and it is one product, though its two signs lie a hair apart.
    Site hair;
    hair.tx = {{"F1", 100.0, 0, 2}, {"F2", 100.0000000001, 0, 3}};
    hair.rx = {{"zero", 0, 0.01, 4}};
    EXPECT_EQ(counted(hair, orders_of({2})).hits, 1u);
    EXPECT_EQ(figures_of(counted(hair, orders_of({2}))), figures_of(hair, listed(hair, orders_of({2}), scan::Form::best)));
}

}  // namespace

namespace scan {
void PrintTo(const FixLine& f, std::ostream* o) {
    *o << "{tx " << f.tx << ", removed " << f.removed << ", remaining " << f.remaining << (f.exact ? "" : ", estimate")
       << "}";
}
}  // namespace scan

namespace {

// The transmitters taking part in each hit.
using Takers = std::vector<std::vector<std::uint32_t>>;
Takers takers_of(const std::vector<Hit>& hits) {
    Takers out;
    for (const Hit& h : hits) out.emplace_back(h.tx, h.tx + h.terms);
    return out;
}

// The fix list as an engineer would make it from the listed hits: take away
// the transmitter in the most hits left (the first in input order of those
// tied), and again.
std::vector<scan::FixLine> greedy(const Site& site, Takers hits, std::size_t lines) {
    std::vector<scan::FixLine> out;
    std::uint64_t left = hits.size();
    while (out.size() < lines && !hits.empty()) {
        std::vector<std::uint64_t> in(site.tx.size(), 0);
        for (const auto& h : hits)
            for (auto t : h) ++in[t];
        const auto best = static_cast<std::uint32_t>(std::max_element(in.begin(), in.end()) - in.begin());
        left -= in[best];
        out.push_back({best, in[best], left, true});
        std::erase_if(hits, [&](const auto& h) { return std::find(h.begin(), h.end(), best) != h.end(); });
    }
    return out;
}
std::vector<scan::FixLine> greedy(const Site& site, const std::vector<Hit>& hits, std::size_t lines) {
    return greedy(site, takers_of(hits), lines);
}

// A receiver whose window takes in every product but DC sees each exactly
// once, at every order: 2(p - 1) products a pair and 4·C(p - 1, 2) a triple
// at order p, repeated coefficients (2A + 2B - C, 3A - 3B + 2C, ...) and
// all.  Frequencies 100·sqrt(prime): no product lands near 0.
TEST(ScanCount, EveryProductOnceAtEveryOrder) {
    Site site;
    const int primes[] = {2, 3, 5, 7, 11, 13};
    for (int k = 0; k < 6; ++k)
        site.tx.push_back({"T" + std::to_string(k), 100 * std::sqrt(double(primes[k])), 0.01 * k, k + 2});
    site.rx = {{"all", 0, 1e5, 9}};
    const scan::Orders all{0x3fc};
    const auto s = counted(site, all, 3, 3);
    const std::uint64_t pairs = 15, triples = 20;
    std::uint64_t total = 0, each = 0;  // each: the hits of one transmitter, in 5 pairs and 10 triples
    for (int p = 2; p <= 9; ++p) {
        const std::uint64_t two = 2 * (p - 1), three = 4 * ((p - 1) * (p - 2) / 2);
        EXPECT_EQ(s.by_order[p], pairs * two + triples * three) << "order " << p;
        total += pairs * two + triples * three;
        each += 5 * two + 10 * three;
    }
    EXPECT_EQ(s.hits, total);
    for (auto n : s.by_tx) EXPECT_EQ(n, each);
    EXPECT_EQ(figures_of(s), figures_of(site, listed(site, all, scan::Form::best)));
}

// Receivers put at the very end of a product's window, the 1e-9 allowance
// included, and a few steps of rounding either side: there the count must
// test each product as the search does, not trust the sorted sums' order.
TEST(ScanCount, EqualsTheListedHitsAtTheLastBitOfTheWindow) {
    Site site;
    site.tx = {{"F1", 98.9, 0.2, 2}, {"F2", 96.5, 0, 3}, {"F3", 97.7, 0.0125, 4}, {"F4", 99.1, 0.2, 5}};
    struct Product {
        double p, bw;
        int order;
    };
    const Product products[] = {{2 * 98.9 - 96.5, 0.2, 3}, {98.9 + 97.7 - 96.5, 0.2, 3}, {3 * 97.7 - 2 * 96.5, 0.0125, 5},
                                {99.1 + 98.9 - 97.7, 0.2, 3}, {98.9 - 96.5, 0.2, 2}};
    for (const Product& pr : products)
        for (double rx_bw : {0.0, 0.1})
            for (int side : {-1, 1}) {
                // R with |P - R| = limit + 1e-9·(R + limit), solved for R.
                const double limit = (rx_bw + pr.order * pr.bw) / 2;
                double r = side > 0 ? (pr.p + limit + 1e-9 * limit) / (1 - 1e-9) : (pr.p - limit - 1e-9 * limit) / (1 + 1e-9);
                for (int step = 0; step < 3; ++step) r = std::nextafter(r, -side * 1e300);
                for (int k = 0; k < 7; ++k, r = std::nextafter(r, side * 1e300))
                    site.rx.push_back({"R" + std::to_string(site.rx.size()), r, rx_bw, int(site.rx.size()) + 6});
            }
    const auto orders = orders_of({2, 3, 5});
    for (scan::Form form : {scan::Form::by_rank, scan::Form::by_coefficient}) {
        const auto hits = listed(site, orders, form);
        const Figures want = figures_of(site, hits);
        EXPECT_EQ(figures_of(counted(site, orders, 2, 0)), want) << "form " << int(form);
    }
    // Some of the receivers at the end see the product, some do not.
    const auto s = counted(site, orders);
    const auto in = std::count_if(s.by_rx.begin(), s.by_rx.end(), [](auto n) { return n > 0; });
    EXPECT_GT(in, 0);
    EXPECT_LT(std::size_t(in), site.rx.size());
    const auto want = greedy(site, listed(site, orders, scan::Form::by_rank), 10);
    ASSERT_EQ(s.fix.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(s.fix[k].remaining, want[k].remaining);
}

// A site too big to list by brute force in a test, but with thousands of
// pair sums and many threads: the count still equals the listed hits.
TEST(ScanCount, EqualsTheListedHitsOnADenseSite) {
    std::mt19937 rng(7);
    Site site;
    for (int i = 0; i < 270; ++i)
        site.tx.push_back({"T" + std::to_string(i), 400 + 0.0125 * std::uniform_int_distribution<int>(0, 8000)(rng),
                           0.0125, i + 2});
    for (int r = 0; r < 20; ++r)
        site.rx.push_back({"R" + std::to_string(r), 400 + 0.0125 * std::uniform_int_distribution<int>(0, 8000)(rng),
                           0.0125, r + 300});
    const scan::Orders orders;
    const Figures want = figures_of(site, listed(site, orders, scan::Form::best));
    EXPECT_GT(want.hits, 10000u);
    EXPECT_EQ(figures_of(counted(site, orders, 8, 0)), want);
}

TEST(ScanCount, FixListMatchesAGreedyRemovalOfTheListedHits) {
    for (unsigned seed = 500; seed < 580; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        const Site site = random_site(rng, 14, 8, orders);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, " << site.rx.size()
                                        << " rx, orders mask " << orders.mask);
        const std::size_t lines = seed % 3 == 0 ? 3 : 10;
        const auto want = greedy(site, listed(site, orders, scan::Form::by_rank), lines);
        for (auto method : {scan::CountMethod::by_sums, scan::CountMethod::by_list}) {
            SCOPED_TRACE(int(method));
            const auto got = counted(site, orders, 2, lines, method).fix;
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(got[k].tx, want[k].tx);
                EXPECT_EQ(got[k].removed, want[k].removed);
                EXPECT_EQ(got[k].remaining, want[k].remaining);
                EXPECT_TRUE(got[k].exact);
            }
        }
    }
}

// Products landing on a station they are made from (txrx stations, or every
// transmitter a victim) are left out of the fix list as of the other counts:
// its lines are the greedy removal of the reference's hits with those
// dropped, through either count, also for a station low enough that both
// signs of a product meet in its window.  With none of their takers kept, the first
// line is still exact and the lines below it say they are estimates.
TEST(ScanCount, FixListLeavesOutTheSelfHits) {
    std::size_t changed = 0;  // seeds whose fix list the self hits change
    for (unsigned seed = 700; seed < 760; ++seed) {
        std::mt19937 rng(seed);
        const scan::Orders orders = random_orders(rng);
        Site site = random_site(rng, 7, 3, orders);
        if (seed % 3 == 1) site.tx[0].freq = 0.015, site.tx[0].bandwidth = 0.05;  // its window takes in 0
        if (seed % 2) {
            site = scan::with_transmitters_as_receivers(site);
        } else {
            for (std::size_t t = 0; t < site.tx.size(); ++t)
                if (rng() % 2) site.rx.push_back(site.tx[t]);  // txrx
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, " << site.rx.size()
                                        << " rx, orders mask " << orders.mask);
        Takers all, others;
        Figures self_figures;
        self_figures.by_rx.assign(site.rx.size(), 0);
        self_figures.by_tx.assign(site.tx.size(), 0);
        for (const auto& key : scan_ref::brute_force(site, orders)) {
            std::vector<std::uint32_t> who;
            bool self = false;
            for (auto [t, k] : key.terms) {
                who.push_back(std::uint32_t(t));
                self = self || rf::same_station(site.tx[t], site.rx[key.rx]);
            }
            all.push_back(who);
            if (!self) {
                others.push_back(who);
                continue;
            }
            ++self_figures.hits;
            ++self_figures.by_order[key.order];
            ++self_figures.by_rx[key.rx];
            for (auto t : who) ++self_figures.by_tx[t];
        }
        const std::size_t lines = seed % 3 == 0 ? 3 : 10;
        const auto want = greedy(site, others, lines);
        changed += want != greedy(site, all, lines);
        scan::Pool pool(2);
        const scan::LeftOut own = scan::self_hits(site, orders, pool);
        ASSERT_EQ(figures_of(own.figures), self_figures);
        ASSERT_TRUE(own.all_kept);
        ASSERT_EQ(own.takers.size(), own.figures.hits);
        const scan::LeftOut uncut = scan::self_hits(site, orders, pool, 0);
        for (auto method : {scan::CountMethod::by_sums, scan::CountMethod::by_list}) {
            SCOPED_TRACE(int(method));
            const auto got = scan::count_summary(site, orders, pool, lines, method, &own).fix;
            EXPECT_EQ(got, want);
            const auto rough = scan::count_summary(site, orders, pool, lines, method, &uncut).fix;
            ASSERT_EQ(rough.empty(), want.empty());
            if (rough.empty()) continue;
            EXPECT_EQ(rough[0], want[0]);
            for (std::size_t k = 1; k < rough.size(); ++k) {
                EXPECT_EQ(rough[k].exact, own.figures.hits == 0) << "line " << k;
                EXPECT_EQ(rough[k].remaining, rough[k - 1].remaining - rough[k].removed) << "line " << k;
            }
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(changed, 5u);
}

// The calculator's FM case and the AM pair at one site, as the report
// writes the summary: text, the receivers cut to the first, and JSON.
TEST(ScanCount, SummaryAsTextAndJson) {
    Site site;
    site.tx = {{"F1", 98.9, 0, 2}, {"F2", 96.5, 0, 3}, {"AM1", 1340, 0, 5}, {"AM2", 1240, 0, 6}};
    site.rx = {{"studio link", 101.3, 0, 4}, {"am monitor", 1440, 0, 7}, {"quiet", 50, 0, 8}};
    const auto s = counted(site, {});
    EXPECT_EQ(scan::summary_text(site, s, {}, 1, 1),
              "hits by order: 2: 0, 3: 2, 5: 0 (2 in all)\n"
              "receivers by hits:\n"
              "  studio link  101.3  1\n"
              "  and 1 more receivers with hits\n"
              "fix list (each transmitter taken away with those above it):\n"
              "  F1     98.9  1 fewer  1 left\n"
              "  AM1  1340.0  1 fewer  0 left\n");
    EXPECT_EQ(scan::summary_json(site, s, orders_of({3}), 1),
              R"({"hits":2,"by_order":{"3":2},"receivers":[)"
              R"({"rx":"studio link","rx_freq":101.3,"hits":1,"by_order":{"3":1}},)"
              R"({"rx":"am monitor","rx_freq":1440.0,"hits":1,"by_order":{"3":1}}],)"
              R"("fix":[{"tx":"F1","tx_freq":98.9,"removed":1,"remaining":1,"exact":true},)"
              R"({"tx":"AM1","tx_freq":1340.0,"removed":1,"remaining":0,"exact":true}]})");
    Site quiet = site;
    quiet.rx = {site.rx[2]};
    EXPECT_EQ(scan::summary_text(quiet, counted(quiet, {}), {}, 1), "hits by order: 2: 0, 3: 0, 5: 0 (0 in all)\n");
}

}  // namespace
