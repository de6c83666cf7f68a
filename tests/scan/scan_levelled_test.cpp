// straymix-scan's levelled report: each receiver's rows by margin, --top and
// --min-margin against the whole list, the summary ranked by harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rf/big_alloc.h"
#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/pool.h"
#include "scan/hit_levels.h"
#include "scan/lines.h"
#include "scan/report.h"
#include "scan/search.h"

namespace {

using scan::Format;
using scan::Hit;
using scan::LevelCell;

// Transmitters on a mast and around it, some without a power (their
// products' levels unknown unless made elsewhere), receivers among them.
rf::Site levelled_site() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> spot(-300, 300), power(20, 50);
    std::ostringstream s;
    s << "name,freq,role,bandwidth,power,x,y,z,threshold\n";
    for (int i = 0; i < 14; ++i) {
        s << "T" << i << "," << 150 + 0.2125 * i + 0.0125 * (i * i % 7) << ",tx,0.0125,";
        if (i % 5 != 4) s << power(rng);
        s << "," << spot(rng) << "," << spot(rng) << "," << 10 + i << ",\n";
    }
    for (int i = 0; i < 6; ++i)
        s << "R" << i << "," << 149.5 + 0.55 * i << ",rx,0.0125,," << spot(rng) << "," << spot(rng) << ",20,"
          << (i % 2 ? "-110" : "") << "\n";
    return rf::read_site(s.str(), "site.csv");
}

// Transmitters of one power, each isolated from each receiver by the same
// figure: the products of one shape have one level, and their rows tie.
struct TiedSite {
    rf::Site site;
    rf::Isolations iso;
};
TiedSite tied_site() {
    std::ostringstream s, i;
    s << "name,freq,role,bandwidth,power\n";
    i << "a,b,isolation\n";
    for (int t = 0; t < 9; ++t) s << "T" << t << "," << 150 + 0.025 * t * t << ",tx,0.0125,40\n";
    for (int r = 0; r < 4; ++r) s << "R" << r << "," << 149.9 + 0.4 * r << ",rx,0.25,\n";
    TiedSite out{rf::read_site(s.str(), "tied.csv"), {}};
    for (int t = 0; t < 9; ++t)
        for (int r = 0; r < 4; ++r) i << "T" << t << ",R" << r << "," << 50 + 10 * (r % 2) << "\n";
    out.iso = rf::read_isolations(i.str(), "iso.csv", out.site);
    return out;
}

struct Row {
    std::string line;
    bool known;
    double margin;
};

// The whole list as the report should give it: every hit's CSV line with
// the level worked out here, by receiver in report order.
std::map<std::string, std::vector<Row>> expected(const rf::Site& site, const rf::Levels& levels, rf::Orders orders,
                                                 rf::Pool& pool) {
    const scan::LineWriter writer(site, Format::csv, std::nullopt, false);
    std::map<std::string, std::vector<Row>> out;
    rf::Levels::AtReceiver at;
    std::vector<char> buf(writer.line_max());
    for (const Hit& h : scan::find_hits(site, orders, pool)) {
        levels.fill(at, h.rx);
        const auto lv = scan::level_of(levels, at, h);
        LevelCell c;
        if (lv) {
            const double margin = lv->level - levels.threshold(h.rx);
            // No level holds in an overloaded receiver: ranked, never shown.
            c = {float(lv->level), float(margin), lv->origin == rf::Origin::rx ? LevelCell::rx : LevelCell::tx,
                 lv->partial, scan::path_of(levels, h, lv->origin), lv->valid && !levels.overloaded(h.rx)};
        }
        char* end = writer.write(buf.data(), h, true, c);
        out[site.rx[h.rx].name].push_back({std::string(buf.data(), end), bool(lv), double(c.margin)});
    }
    return out;
}

// A levelled report made in batches of at most `budget` hits; with
// `ahead`, each batch searched, levelled and put in margin order on threads
// of their own while the last is written.
std::string levelled_report(const rf::Site& site, const rf::Levels& levels, rf::Orders orders, rf::Pool& pool,
                            scan::Levelled how, Format format, std::size_t budget, bool ahead) {
    how.levels = &levels;
    std::string out;
    scan::Report report(site, format, std::nullopt, orders, pool, [&](std::string_view t) { out += t; }, {}, how);
    scan::Scope scope;
    scope.orders = orders;
    scope.budget = budget;
    if (ahead) {
        rf::Pool search_pool(3);
        scan::stream_hits_ahead(
            site, scope, pool, search_pool, [&](scan::Grouped& g) { report.add(g); }, {},
            [&](scan::Grouped& g, rf::Pool& threads) { report.prepare_levelled(g, threads); });
    } else {
        scan::stream_hits(site, scope, pool, [&](scan::Grouped& g) { report.add(g); });
    }
    report.finish(nullptr);
    return out;
}

// The CSV lines of a levelled report made in small batches, by receiver.
std::map<std::string, std::vector<std::string>> reported(const rf::Site& site, const rf::Levels& levels,
                                                         rf::Orders orders, rf::Pool& pool, scan::Levelled how,
                                                         std::size_t budget, bool ahead = false) {
    std::map<std::string, std::vector<std::string>> by_rx;
    std::istringstream in(levelled_report(site, levels, orders, pool, how, Format::csv, budget, ahead));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage,level,margin,origin,partial,valid,path");
    while (std::getline(in, line)) by_rx[line.substr(0, line.find(','))].push_back(line + "\n");
    return by_rx;
}

TEST(ScanLevelled, RowsByMarginAndFiltersAgainstTheWholeList) {
    const rf::Site spread = levelled_site();
    const TiedSite tied = tied_site();
    struct Of {
        const char* name;
        const rf::Site& site;
        rf::Isolations iso;
        bool some_unknown;
    };
    const Of sites[] = {{"spread", spread, rf::Isolations::none(spread), true}, {"tied", tied.site, tied.iso, false}};
    rf::Orders orders{1u << 3 | 1u << 5};
    rf::Pool pool(3);
    for (const Of& of : sites) {
    const rf::Site& site = of.site;
    const rf::Levels levels(site, of.iso, 1e6);
    auto whole = expected(site, levels, orders, pool);
    std::size_t all = 0, unknown = 0, ties = 0;
    for (auto& [rx, rows] : whole) {
        all += rows.size();
        for (const Row& r : rows) unknown += !r.known;
        // The report's order: margins down, unknown levels last, ties in report order.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.known != b.known) return a.known;
            return a.known && a.margin > b.margin;
        });
        for (std::size_t k = 1; k < rows.size(); ++k) ties += rows[k].known && rows[k].margin == rows[k - 1].margin;
    }
    ASSERT_GT(all, 150u) << of.name;
    if (of.some_unknown) {
        ASSERT_GT(unknown, 5u);
        ASSERT_LT(unknown, all);
    } else {
        ASSERT_GT(ties, 50u) << "the tied site's rows must tie";
    }
    std::vector<double> margins;
    for (const auto& [rx, rows] : whole)
        for (const Row& r : rows)
            if (r.known) margins.push_back(r.margin);
    std::sort(margins.begin(), margins.end());
    const double median = margins[margins.size() / 2] + 0.01;

    struct Case {
        const char* what;
        std::size_t top;
        double min_margin;
        std::size_t budget;  // hits held at once: small ones split receivers
        bool ahead = false;
    };
    const Case cases[] = {
        {"whole list", 0, -std::numeric_limits<double>::infinity(), 0},
        {"whole list in slices", 0, -std::numeric_limits<double>::infinity(), 40},
        {"whole list in slices, searched ahead", 0, -std::numeric_limits<double>::infinity(), 40, true},
        {"top 5", 5, -std::numeric_limits<double>::infinity(), 40},
        // A receiver's first rows chosen out of many, not sorted: ties at the edge in report order.
        {"top 1 of a whole receiver", 1, -std::numeric_limits<double>::infinity(), 0},
        {"top 2 of a whole receiver, min margin", 2, median, 0},
        {"min margin", 0, median, 0},
        {"min margin and top 3", 3, median, 40},
        {"min margin and top 3, searched ahead", 3, median, 40, true},
    };
    for (const Case& c : cases) {
        scan::Levelled how;
        how.top = c.top;
        how.min_margin = c.min_margin;
        const auto got = reported(site, levels, orders, pool, how, c.budget, c.ahead);
        for (const auto& [rx, rows] : whole) {
            std::vector<std::string> want;
            for (const Row& r : rows)
                if (!r.known || r.margin >= c.min_margin) want.push_back(r.line);
            if (c.top > 0 && want.size() > c.top) want.resize(c.top);
            const auto it = got.find(rx);
            const std::vector<std::string> have = it == got.end() ? std::vector<std::string>{} : it->second;
            ASSERT_EQ(have.size(), want.size()) << of.name << ", " << c.what << " at " << rx;
            for (std::size_t k = 0; k < want.size(); ++k)
                EXPECT_EQ(have[k], want[k]) << of.name << ", " << c.what << " at " << rx << " row " << k;
        }
    }
    }
}

// A search told which leads cannot reach the margin at each receiver finds
// exactly the hits of the whole list that pass the filter afterwards (a
// level at the margin or more, or unknown), in the same order: on seeded
// random sites of positions and powers, some powers missing, in both of
// the search's forms and in batches small enough to cut receivers.
TEST(ScanLevelled, LeadMaskKeepsEveryHitThatPasses) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> spot(-400, 400), power(0, 50), freq(150, 154), gain(0, 9);
    std::size_t dropped_leads = 0, passing = 0, filtered = 0, unknown = 0, fewer_found = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::ostringstream s;
        s << "name,freq,role,bandwidth,power,gain,x,y,z,threshold\n";
        const bool some_unknown = round % 3 == 2;
        for (int i = 0; i < 12; ++i) {
            s << "T" << i << "," << freq(rng) << ",tx," << (i % 4 ? "0.0125" : "0.2") << ",";
            if (!some_unknown || i % 5) s << power(rng);
            s << "," << gain(rng) << "," << spot(rng) << "," << spot(rng) << "," << 10 + i << ",\n";
        }
        for (int r = 0; r < 5; ++r)
            s << "R" << r << "," << freq(rng) << ",rx,0.1,," << gain(rng) << "," << spot(rng) << "," << spot(rng)
              << ",20," << (r % 2 ? "-100" : "") << "\n";
        const rf::Site site = rf::read_site(s.str(), "site.csv");
        rf::Levels levels(site, rf::Isolations::none(site), 1e6);
        // Third order alone: its 2A - B searched without y lists.
        const rf::Orders orders{round % 2 ? 1u << 3 : 1u << 2 | 1u << 3 | 1u << 5};
        rf::Pool pool(3);
        // The whole list, each hit's margin worked out here.
        const auto whole = scan::find_hits(site, orders, pool);
        std::vector<double> margins;
        rf::Levels::AtReceiver at;
        for (const Hit& h : whole) {
            levels.fill(at, h.rx);
            if (const auto lv = scan::level_of(levels, at, h)) margins.push_back(lv->level - levels.threshold(h.rx));
        }
        ASSERT_GT(margins.size(), 20u);
        std::sort(margins.begin(), margins.end());
        const double min_margin = margins[margins.size() * 2 / 3];
        std::vector<Hit> want;
        for (const Hit& h : whole) {
            levels.fill(at, h.rx);
            const auto lv = scan::level_of(levels, at, h);
            if (!lv || lv->level - levels.threshold(h.rx) >= min_margin) want.push_back(h);
            unknown += !lv;
        }
        filtered += whole.size() - want.size();
        passing += want.size();
        levels.prepare_bounds(pool);
        const scan::LeadMask mask = scan::lead_mask(levels, site, min_margin, orders, pool);
        for (std::uint8_t b : mask.bits) dropped_leads += (b & 0x3) != 0x3;  // the leads of 1 and 2
        for (scan::Form form : {scan::Form::by_rank, scan::Form::by_coefficient})
            for (std::size_t budget : {std::size_t{0}, std::size_t{16}}) {
                SCOPED_TRACE(budget);
                scan::Scope scope;
                scope.orders = orders;
                scope.form = form;
                scope.budget = budget;
                scope.leads = &mask;
                std::vector<Hit> found;
                scan::stream_hits(site, scope, pool, [&](scan::Grouped& g) {
                    for (std::size_t r = 0; r + 1 < g.rx_start.size(); ++r) {
                        std::vector<Hit> group;
                        for (std::size_t k = g.rx_start[r]; k < g.rx_start[r + 1]; ++k) group.push_back(g.hit(k));
                        scan::put_in_order(group);
                        found.insert(found.end(), group.begin(), group.end());
                    }
                });
                fewer_found += found.size() < whole.size();
                std::vector<Hit> got;
                for (const Hit& h : found) {
                    levels.fill(at, h.rx);
                    const auto lv = scan::level_of(levels, at, h);
                    if (!lv || lv->level - levels.threshold(h.rx) >= min_margin) got.push_back(h);
                }
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t k = 0; k < want.size(); ++k)
                    ASSERT_TRUE(got[k].rx == want[k].rx && !scan::report_before(got[k], want[k]) &&
                                !scan::report_before(want[k], got[k]))
                        << "hit " << k;
            }
    }
    // The mask left leads out and the search made fewer hits, while the
    // hits on either side of the margin and the unknown ones were many.
    EXPECT_GT(dropped_leads, 50u);
    EXPECT_GT(fewer_found, 10u);
    EXPECT_GT(passing, 100u);
    EXPECT_GT(filtered, 100u);
    EXPECT_GT(unknown, 10u);
}

// The summary of a levelled report: receivers by their worst margin, the
// fix list by the hits above threshold each retune removes, the warning.
TEST(ScanLevelled, SummaryRankedByHarm) {
    const rf::Site site = rf::read_site(
        "name,freq,role,power\nA,100,tx,40\nB,100.5,tx,40\nC,103,tx,\nquiet,99.5,rx,\nloud,101,rx,\nlost,97,rx,\n",
        "s.csv");
    const rf::Isolations iso = rf::read_isolations(
        "a,b,isolation\nA,quiet,90\nB,quiet,90\nA,loud,60\nB,loud,60\nA,lost,40\nC,lost,40\n", "iso.csv", site);
    const rf::Levels levels(site, iso, 1e6);
    rf::Pool pool(2);
    scan::Levelled how;
    how.levels = &levels;
    std::string out;
    scan::Report report(site, Format::text, std::nullopt, rf::Orders{1u << 3}, pool,
                        [&](std::string_view t) { out += t; }, {}, how);
    scan::Scope scope;
    scope.orders = rf::Orders{1u << 3};
    scan::stream_hits(site, scope, pool, [&](scan::Grouped& g) { report.add(g); });
    report.finish(nullptr);
    // loud: 2B - A at 101: 3*(40-60) - 2*(-2) = -56 dBm, 51 dB over -107.
    // quiet: 2A - B at 99.5: 3*(40-90) + 4 = -146 dBm, -39 dB.
    // lost: 2A - C at 97, C without a power: unknown.  No coupling between
    // the transmitters: the levels made in them unknown, the others partial.
    EXPECT_NE(out.find("loud   101.0   51.0 dB  1 of 1 above"), std::string::npos) << out;
    const auto loud = out.find("  loud "), quiet = out.find("  quiet "), lost = out.find("  lost ");
    ASSERT_NE(lost, std::string::npos) << out;
    EXPECT_LT(loud, quiet);
    EXPECT_LT(quiet, lost);
    EXPECT_NE(out.find("lost    97.0   unknown  0 of 1 above"), std::string::npos) << out;
    EXPECT_NE(out.find("levels: 1 above threshold, 2 worked out (2 in one place only), 1 unknown"), std::string::npos)
        << out;
    EXPECT_NE(out.find("fix list (hits above threshold"), std::string::npos) << out;
    EXPECT_NE(out.find("1 fewer  0 left"), std::string::npos) << out;
    EXPECT_NE(out.find("Levels are estimates"), std::string::npos) << out;
    EXPECT_NE(out.find("stations taking the defaults: threshold 3, IIP3 3"), std::string::npos) << out;
}

}  // namespace

// The fix list against a greedy worked out here from every hit above
// threshold: the transmitter in the most of those left goes, ties to the
// lowest index.  The report is made in small batches, levelled on threads
// of their own, so that the hits above threshold are spread over many
// threads' lists.
TEST(ScanLevelled, FixListIsTheGreedyOfTheHitsAboveThreshold) {
    const rf::Site site = levelled_site();
    const rf::Levels levels(site, rf::Isolations::none(site), 1e6);
    rf::Pool pool(4);
    const rf::Orders orders{(1u << 3) | (1u << 5)};
    std::vector<std::vector<std::uint32_t>> above;
    rf::Levels::AtReceiver at;
    for (const Hit& h : scan::find_hits(site, orders, pool)) {
        levels.fill(at, h.rx);
        const auto lv = scan::level_of(levels, at, h);
        if (lv && lv->level - levels.threshold(h.rx) > 0) above.emplace_back(h.tx, h.tx + h.terms);
    }
    ASSERT_GT(above.size(), 50u);
    std::string want;
    for (std::size_t line = 0; line < 10 && !above.empty(); ++line) {
        std::vector<std::size_t> in(site.tx.size(), 0);
        for (const auto& a : above)
            for (std::uint32_t t : a) ++in[t];
        const auto best = std::size_t(std::max_element(in.begin(), in.end()) - in.begin());
        std::erase_if(above, [&](const auto& a) { return std::find(a.begin(), a.end(), best) != a.end(); });
        want += site.tx[best].name + " " + std::to_string(in[best]) + " " + std::to_string(above.size()) + "\n";
    }

    const std::string out = levelled_report(site, levels, orders, pool, {}, Format::json, 64, true);
    std::string got;
    const std::regex entry("\\{\"tx\":\"([^\"]+)\",\"tx_freq\":[^,]+,\"removed\":([0-9]+),\"remaining\":([0-9]+)");
    const std::string fix = out.substr(out.find("\"fix\":["));
    for (std::sregex_iterator m(fix.begin(), fix.end(), entry), end; m != end; ++m)
        got += (*m)[1].str() + " " + (*m)[2].str() + " " + (*m)[3].str() + "\n";
    EXPECT_EQ(got, want);
}

// Rows made ahead of time for a batch go to that batch alone: the block
// cache hands a batch of the same size the very block that the one before
// held, so a batch prepared and then dropped unreported shares its address
// with the next, and must not lend that one its rows.
TEST(ScanLevelled, RowsMadeAheadGoToTheirOwnBatch) {
    const rf::Site site = levelled_site();
    const rf::Levels levels(site, rf::Isolations::none(site), 1e6);
    const rf::Orders orders{(1u << 3) | (1u << 5)};
    rf::Pool pool(2);
    const scan::HitList hits = scan::find_hits(site, orders, pool);
    ASSERT_GT(hits.size(), 150u);
    // The hits as one batch in a block of whole huge pages, each
    // receiver's backwards or as found.
    auto batch_of = [&](bool backwards) {
        scan::Grouped g;
        g.blocks.emplace_back();
        g.blocks[0].reserve(std::size_t{1} << 16);
        g.rx_start.push_back(0);
        for (std::size_t b = 0; b < hits.size();) {
            std::size_t e = b;
            while (e < hits.size() && hits[e].rx == hits[b].rx) ++e;
            for (std::size_t k = b; k < e; ++k) g.blocks[0].push_back(hits[backwards ? b + e - 1 - k : k]);
            g.rx_start.push_back(e);
            b = e;
        }
        for (std::uint32_t k = 0; k < hits.size(); ++k) g.index.push_back(k);
        return g;
    };
    scan::Levelled how;
    how.levels = &levels;
    auto report_of = [&](bool prepare_another) {
        const rf::BlockCache::Keeping keep_blocks;
        std::string out;
        scan::Report report(site, Format::csv, std::nullopt, orders, pool, [&](std::string_view t) { out += t; }, {}, how);
        const void* block = nullptr;
        if (prepare_another) {
            scan::Grouped dropped = batch_of(true);
            block = dropped.blocks[0].data();
            report.prepare_levelled(dropped, pool);
        }
        scan::Grouped batch = batch_of(false);
        if (prepare_another) {
            EXPECT_EQ(batch.blocks[0].data(), block) << "the block cache reuses the block";
        }
        report.add(batch);
        report.finish(nullptr);
        return out;
    };
    EXPECT_EQ(report_of(true), report_of(false));
}

namespace {

// A crowded mast: 28 transmitters of 45 dBm a few metres from six wide
// receivers, every product above threshold.
rf::Site crowded_site() {
    std::ostringstream s;
    s << "name,freq,role,bandwidth,power,x,y,z\n";
    for (int i = 0; i < 28; ++i)
        s << "T" << i << "," << 150 + 0.0125 * (i * 11 % 28) + 0.05 * (i % 3) << ",tx,0.0125,45," << i % 7 << ","
          << i % 5 << "," << 10 + i % 4 << "\n";
    for (int r = 0; r < 6; ++r) s << "R" << r << "," << 150.1 + 0.1 * r << ",rx,0.4,," << r << ",3,12\n";
    return rf::read_site(s.str(), "crowded.csv");
}

}  // namespace

// Past the bound of hits kept for the fix list, a sample of them, the
// least sparse that fits: the same summary on one thread or many, searched
// ahead in batches or whole, run after run (the threads count what they
// keep in steps, and meet on the count at any time); exact only while
// every hit above threshold fits.
TEST(ScanLevelled, FixListSampleIsTheSameOnAnyThreads) {
    const rf::Site site = crowded_site();
    const rf::Levels levels(site, rf::Isolations::none(site), 1e6);
    const rf::Orders orders{(1u << 3) | (1u << 5)};
    const struct {
        unsigned threads;
        std::size_t budget;
        bool ahead;
    } runs[] = {{1, 0, false}, {4, 0, false}, {8, 20000, true}, {3, 5000, true}, {8, 20000, true}};
    std::size_t above = 0;
    for (int bound : {0, 1, 2}) {
        std::string first;
        for (const auto& run : runs) {
            SCOPED_TRACE(testing::Message() << "bound " << bound << ", " << run.threads << " threads, budget " << run.budget);
            rf::Pool pool(run.threads);
            scan::Levelled how;
            how.summary_only = true;
            how.above_kept = bound == 0 ? std::size_t{1} << 24 : bound == 1 ? above - 1 : 5000;
            const std::string out = levelled_report(site, levels, orders, pool, how, Format::json, run.budget, run.ahead);
            if (above == 0) {
                std::smatch m;
                ASSERT_TRUE(std::regex_search(out, m, std::regex("\"above_threshold\":([0-9]+)")));
                above = std::stoul(m[1]);
                ASSERT_GT(above, 8 * 4096u) << "enough for every thread to count in steps";
            }
            EXPECT_NE(out.find(bound == 0 ? "\"exact\":true" : "\"exact\":false"), std::string::npos) << out;
            if (first.empty()) first = out;
            EXPECT_EQ(out, first);
        }
    }
}
