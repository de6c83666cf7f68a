// The pruning by --min-margin (scan/prune.h): what it leaves of a site,
// searched with its orders and its mask of leads and levelled with its
// renumbered isolations, lists exactly the hits of the whole site that
// pass the margin, at the very same levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/pool.h"
#include "scan/hit_levels.h"
#include "scan/prune.h"
#include "scan/search.h"

namespace {

using scan::Hit;

// A hit by the names of its stations, with its offset and level to the bit.
using Named = std::tuple<std::string, std::vector<std::pair<std::string, int>>, int, std::uint64_t, std::uint64_t>;

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The hits of `site` that pass `min_margin` by `levels` (or whose level is
// unknown), by name.
std::set<Named> passing(const scan::Site& site, const std::vector<Hit>& hits, const rf::Levels& levels,
                        double min_margin) {
    std::set<Named> out;
    rf::Levels::AtReceiver at;
    for (const Hit& h : hits) {
        levels.fill(at, h.rx);
        const auto lv = scan::level_of(levels, at, h);
        if (lv && lv->level - levels.threshold(h.rx) < min_margin) continue;
        std::vector<std::pair<std::string, int>> terms;
        for (int t = 0; t < h.terms; ++t) terms.emplace_back(site.tx[h.tx[t]].name, h.k[t]);
        out.emplace(site.rx[h.rx].name, terms, h.order, bits(h.offset), lv ? bits(lv->level) : 0);
    }
    return out;
}

std::vector<Hit> streamed(const scan::Site& site, const scan::Scope& scope, rf::Pool& pool) {
    std::vector<Hit> out;
    scan::stream_hits(site, scope, pool, [&](scan::Grouped& g) {
        for (std::size_t k = 0; k < g.size(); ++k) out.push_back(g.hit(k));
    });
    return out;
}

// Transmitters and receivers on a few masts, some far off and weak (so
// that they cannot reach a margin), some powers missing (their products'
// levels unknown unless made elsewhere), and isolations between some
// pairs, each given by name.
struct Levelled {
    scan::Site site;
    rf::Isolations iso;
};
Levelled random_site(std::mt19937& rng, bool some_unknown) {
    std::uniform_real_distribution<double> spot(-300, 300), freq(150, 152), power(0, 50), gain(0, 9);
    std::ostringstream s, i;
    s << "name,freq,role,bandwidth,power,gain,x,y,z,threshold\n";
    for (int t = 0; t < 14; ++t) {
        const bool far = t % 6 == 5;
        s << "T" << t << "," << freq(rng) << ",tx," << (t % 4 ? "0.0125" : "0.05") << ",";
        if (!some_unknown || t % 5) s << (far ? 0 : power(rng));
        s << "," << gain(rng) << "," << spot(rng) + (far ? 40000 : 0) << "," << spot(rng) << "," << 10 + t << ",\n";
    }
    for (int r = 0; r < 6; ++r)
        s << "R" << r << "," << freq(rng) << ",rx,0.1,," << gain(rng) << "," << spot(rng) + (r == 5 ? 60000 : 0)
          << "," << spot(rng) << ",20," << (r % 2 ? "-100" : "") << "\n";
    Levelled out{rf::read_site(s.str(), "site.csv"), {}};
    i << "a,b,isolation\n";
    for (int t = 0; t < 14; t += 3) i << "T" << t << ",R" << t % 6 << "," << 20 + 5 * t << "\n";
    for (int t = 1; t < 14; t += 4) i << "T" << t << ",T" << (t + 5) % 14 << "," << 30 + t << "\n";
    out.iso = rf::read_isolations(i.str(), "iso.csv", out.site);
    return out;
}

// On seeded random sites, at margins from none pruned to all, at the third
// and fifth orders, and with the three-tone products at orders of their
// own (--orders3): the third alone, or the third where the two-tone ones
// are at the second alone, which cannot reach a receiver of the band.
// The pruned search against the whole list filtered.
TEST(ScanPrune, PrunedSearchListsTheWholeListsHitsThatPass) {
    const rf::Orders orders_of[] = {rf::Orders{1u << 3 | 1u << 5}, rf::Orders{1u << 2 | 1u << 3 | 1u << 5, 1u << 3},
                                    rf::Orders{1u << 2, 1u << 3}};
    rf::Pool pool(3);
    std::size_t changed = 0, with_mask = 0, dropped_tx = 0, dropped_rx = 0, rounds_passing = 0;
    for (int round = 0; round < 18; ++round) {
        std::mt19937 rng(40 + round);
        const Levelled l = random_site(rng, round % 4 == 3);
        const scan::Site& site = l.site;
        const rf::Orders orders = orders_of[round % 3];
        const std::vector<Hit> whole = streamed(site, scan::Scope{orders}, pool);
        // Margins at the quantiles of the known ones, and past them all.
        rf::Levels levels(site, l.iso, 1e6);
        std::vector<double> margins;
        rf::Levels::AtReceiver at;
        for (const Hit& h : whole) {
            levels.fill(at, h.rx);
            if (const auto lv = scan::level_of(levels, at, h)) margins.push_back(lv->level - levels.threshold(h.rx));
        }
        ASSERT_GT(margins.size(), 20u) << "round " << round;
        std::sort(margins.begin(), margins.end());
        for (const double min_margin : {0.0, std::max(0.0, margins[margins.size() / 2]),
                                        std::max(0.0, margins[margins.size() * 9 / 10]), margins.back() + 1}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", margin " << min_margin);
            const std::set<Named> want = passing(site, whole, levels, min_margin);
            rf::Levels fresh(site, l.iso, 1e6);  // as the command gives prune its levels
            scan::Pruned pruned = scan::prune(site, l.iso, fresh, min_margin, orders, pool);
            const scan::Site& searched = pruned.changed ? pruned.site : site;
            scan::Scope scope{pruned.changed ? pruned.orders : orders};
            if (!pruned.leads.bits.empty()) scope.leads = &pruned.leads;
            const rf::Levels pruned_levels(searched, pruned.changed ? pruned.isolations : l.iso, 1e6);
            const std::vector<Hit> found = streamed(searched, scope, pool);
            EXPECT_EQ(passing(searched, found, pruned_levels, min_margin), want);
            changed += pruned.changed;
            with_mask += !pruned.leads.bits.empty();
            dropped_tx += pruned.site.tx.size() < site.tx.size();
            dropped_rx += pruned.site.rx.size() < site.rx.size();
            rounds_passing += !want.empty();
        }
    }
    // Every path was taken: sites cut by their transmitters and by their
    // receivers, masks of leads, and margins that many hits pass.
    EXPECT_GT(changed, 10u);
    EXPECT_GT(with_mask, 10u);
    EXPECT_GT(dropped_tx, 5u);
    EXPECT_GT(dropped_rx, 5u);
    EXPECT_GT(rounds_passing, 20u);
}

}  // namespace
