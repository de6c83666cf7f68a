// The mechanisms besides intermodulation: the cases engineers know by
// heart, each rule at its limit, every carrier as a victim, and each sweep
// against its brute-force reference on seeded random sites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mechanisms_reference.h"
#include "rf/site.h"
#include "scan/findings.h"
#include "scan/mechanisms.h"
#include "scan_reference.h"

namespace {

using scan::Finding;
using scan::Kind;
using scan::Site;
using scan::Station;

using scan_ref::orders_of;

template <class F>
std::vector<Finding> collect(const F& find) {
    std::vector<Finding> out;
    find([&](const Finding& f) { out.push_back(f); });
    return out;
}

Station receiver(const std::string& name, double freq, double bw, std::vector<rf::Conversion> stages = {}) {
    Station s{name, freq, bw, 0};
    s.conversions = std::move(stages);
    return s;
}

// --- receiver responses -----------------------------------------------------

// A receiver on 200.7 and its conversions: where its oscillators stand and
// where its image and half-IF responses fall, single and double conversion,
// on either side.
TEST(Mechanisms, ResponsesOfKnownReceivers) {
    struct Case {
        const char* what;
        std::vector<rf::Conversion> stages;
        std::vector<double> los;                        // by stage
        std::vector<std::pair<double, double>> images;  // (image, half-IF) by stage
    };
    const Case cases[] = {
        {"10.7 low side", {{10.7, false}}, {190.0}, {{179.3, 195.35}}},
        {"10.7 high side", {{10.7, true}}, {211.4}, {{222.1, 206.05}}},
        // The second IF's image, 2 x 0.455 below the first IF, is 0.91 below
        // the wanted frequency when the first oscillator is below it...
        {"10.7 then 0.455, both low", {{10.7, false}, {0.455, false}}, {190.0, 10.245},
         {{179.3, 195.35}, {199.79, 200.4725}}},
        // ...and 0.91 above it when a high-side first oscillator turns the
        // spectrum over: 201.61 - 211.4 gives 9.79, 10.245 - 0.455.
        {"10.7 high then 0.455 low", {{10.7, true}, {0.455, false}}, {211.4, 10.245},
         {{222.1, 206.05}, {201.61, 200.9275}}},
        {"45 high then 10.7 high then 0.455 low", {{45, true}, {10.7, true}, {0.455, false}}, {245.7, 55.7, 10.245},
         {{290.7, 223.2}, {179.3, 195.35}, {199.79, 200.4725}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.rx = {receiver("R", 200.7, 0.2, c.stages)};
        const auto los = scan::oscillators(site);
        ASSERT_EQ(los.size(), c.los.size());
        for (std::size_t k = 0; k < los.size(); ++k) {
            EXPECT_NEAR(los[k].freq, c.los[k], 1e-9);
            EXPECT_EQ(los[k].stage, k + 1);
        }
        const auto windows = scan::response_windows(site);
        ASSERT_EQ(windows.size(), 2 * c.images.size());
        for (std::size_t k = 0; k < c.images.size(); ++k) {
            const auto &image = windows[2 * k], &half = windows[2 * k + 1];
            EXPECT_EQ(image.kind, Kind::image);
            EXPECT_EQ(half.kind, Kind::half_if);
            EXPECT_EQ(image.stage, k + 1);
            EXPECT_NEAR(image.freq, c.images[k].first, 1e-9);
            EXPECT_NEAR(half.freq, c.images[k].second, 1e-9);
            EXPECT_EQ(image.bandwidth, 0.2);
            EXPECT_EQ(half.bandwidth, 0.1);  // the doubled signal sweeps twice as fast
        }
    }
}

// The 200.7 receiver with a 10.7 low-side IF, 0.2 wide: transmitters at its
// image and half-IF response, each at and past the window's edge, and the
// oscillator at 190.0 in another receiver's window.
TEST(Mechanisms, ImageHalfIfAndOscillatorHits) {
    struct Case {
        double tx, tx_bw;
        Kind kind;  // harmonic: none
    };
    const Case cases[] = {
        {179.3, 0, Kind::image},
        {179.4, 0, Kind::image},      // (0.2 + 0) / 2
        {179.4001, 0, Kind::harmonic},
        {179.45, 0.1, Kind::image},   // (0.2 + 0.1) / 2
        {195.35, 0, Kind::half_if},
        {195.4, 0, Kind::half_if},    // half of 0.1
        {195.4001, 0, Kind::harmonic},
        {195.45, 0.1, Kind::half_if},
        {190.0, 0, Kind::harmonic},   // the oscillator itself is no response
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tx);
        Site site;
        site.tx = {{"T", c.tx, c.tx_bw, 0}};
        site.rx = {receiver("R", 200.7, 0.2, {{10.7, false}})};
        const auto found = collect([&](auto sink) { scan::find_responses(site, sink); });
        if (c.kind == Kind::harmonic) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, c.kind);
        EXPECT_EQ(found[0].rx, 0u);
        EXPECT_EQ(found[0].tx[0], 0u);
        EXPECT_EQ(found[0].stage, 1);
        EXPECT_EQ(found[0].freq, c.tx);
    }
    // The oscillator at 190.0 into receivers of bandwidth 0.025 around it.
    for (auto [at, hit] : {std::pair{190.0, true}, {190.0125, true}, {189.9875, true}, {190.0126, false}}) {
        SCOPED_TRACE(at);
        Site site;
        site.rx = {receiver("R", 200.7, 0.2, {{10.7, false}}), receiver("link", at, 0.025)};
        const auto found = collect([&](auto sink) { scan::find_oscillators(site, sink); });
        ASSERT_EQ(found.size(), hit ? 1u : 0u);
        if (!hit) continue;
        EXPECT_EQ(found[0].kind, Kind::lo);
        EXPECT_EQ(found[0].source, 0u);
        EXPECT_EQ(found[0].rx, 1u);
        EXPECT_NEAR(found[0].offset, 190.0 - at, 1e-9);
        EXPECT_EQ(scan::finding_source(site, found[0]), "LO1 R");
    }
}

// The products of the transmitters searched in the response windows, with
// the search itself: 2 x 184.3 - 189.3 = 179.3 is the 200.7 receiver's image.
TEST(Mechanisms, ProductsInResponseWindows) {
    Site site;
    site.tx = {{"A", 184.3, 0, 0}, {"B", 189.3, 0, 0}};
    site.rx = {receiver("R", 200.7, 0.2, {{10.7, false}}), receiver("plain", 150, 0.2)};
    const auto windows = scan::response_windows(site);
    const Site responses = scan::response_site(site, windows);
    ASSERT_EQ(responses.rx.size(), windows.size());
    EXPECT_EQ(responses.rx[0].name, "R");
    scan::Pool pool(1);
    const auto hits = scan::find_hits(responses, orders_of({3}), pool);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(windows[hits[0].rx].kind, Kind::image);
    EXPECT_EQ(windows[hits[0].rx].rx, 0u);
    EXPECT_NEAR(std::abs(scan::product_of(responses, hits[0])), 179.3, 1e-9);
    EXPECT_EQ(scan_ref::brute_force(responses, orders_of({3})).size(), 1u);
}

// --- transmitter pairs -------------------------------------------------------

// FM stations 10.6 and 10.8 MHz apart fall in a 10.7 MHz IF; the pairs
// 0.2 and 10.0 apart do not.
TEST(Mechanisms, FmPairsAnIfApart) {
    Site site;
    site.tx = {{"88.1", 88.1, 0.2, 0}, {"98.7", 98.7, 0.2, 0}, {"98.9", 98.9, 0.2, 0}, {"92.5", 92.5, 0.2, 0},
               {"102.5", 102.5, 0.2, 0}};
    site.rx = {receiver("tuner", 94.3, 0.2, {{10.7, false}}), receiver("no IF", 94.3, 0.2)};
    const auto found = collect([&](auto sink) { scan::find_if_spacing(site, sink); });
    ASSERT_EQ(found.size(), 2u);
    std::map<std::uint32_t, double> offsets;
    for (const Finding& f : found) {
        EXPECT_EQ(f.kind, Kind::if_spacing);
        EXPECT_EQ(f.rx, 0u);
        EXPECT_EQ(f.tx[1], 0u);  // 88.1, the lower
        EXPECT_EQ(f.stage, 1);
        EXPECT_NEAR(f.freq, 10.7 + f.offset, 1e-9);
        offsets[f.tx[0]] = f.offset;
        if (f.tx[0] == 1) {
            EXPECT_EQ(scan::finding_source(site, f, true), "98.7 - 88.1");
        }
    }
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_NEAR(offsets[1], -0.1, 1e-9);  // 98.7 - 88.1 = 10.6
    EXPECT_NEAR(offsets[2], 0.1, 1e-9);   // 98.9 - 88.1 = 10.8
}

// Spacing: pairs closer than S, each pair of stations once; exactly S apart
// is not closer, however the decimals round.
TEST(Mechanisms, MinimumSpacing) {
    struct Case {
        double a, b, s;
        bool close;
    };
    const Case cases[] = {{470.0, 470.3, 0.3, false},     {470.0, 470.2999, 0.3, true}, {100.1, 100.2, 0.1, false},
                          {100.1, 100.2, 0.10001, true}, {88.1, 88.1, 0.2, true},      {146.94, 146.34, 0.6, false},
                          {146.94, 146.34, 0.61, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.s);
        Site site;
        site.tx = {{"A", c.a, 0, 0}};
        site.rx = {{"B", c.b, 0, 0}};
        EXPECT_EQ(collect([&](auto sink) { scan::find_spacing(site, c.s, sink); }).size(), c.close ? 1u : 0u);
        // B transmits too: the pair is met once, as two transmitters.
        site.tx.push_back({"B", c.b, 0, 0, 1});
        site.tx[0].id = 0;
        site.rx[0].id = 1;
        const auto both = collect([&](auto sink) { scan::find_spacing(site, c.s, sink); });
        ASSERT_EQ(both.size(), c.close ? 1u : 0u);
        if (c.close) {
            EXPECT_EQ(both[0].rx, scan::no_station);
        }
    }
    // A txrx station is met once, as a transmitter.
    const Site mics = rf::read_site("name,freq,role\nM1,470.1,txrx\nM2,470.2,txrx\nIEM,470.25,rx\n", "mics.csv");
    auto found = collect([&](auto sink) { scan::find_spacing(mics, 0.3, sink); });
    scan::sort_findings(mics, found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(mics.rx[found[0].rx].name, "IEM");
    EXPECT_EQ(found[0].tx[0], 1u);  // M2, 0.05 away, before M1
    EXPECT_EQ(found[1].tx[0], 0u);
    EXPECT_EQ(found[2].rx, scan::no_station);
    EXPECT_EQ(found[2].tx[0], 1u);
    EXPECT_EQ(found[2].tx[1], 0u);
}

// --- harmonics ----------------------------------------------------------------

// The third harmonic of a VHF transmitter on 154.3 in a UHF receiver on
// 462.9: found up to the highest order searched, within (0.0125 + 3 x
// 0.0125) / 2.
TEST(Mechanisms, HarmonicOfVhfIntoUhf) {
    struct Case {
        double rx;
        int highest;
        bool hit;
    };
    const Case cases[] = {{462.9, 5, true},    {462.925, 3, true},  {462.875, 9, true}, {462.9251, 5, false},
                          {462.8749, 5, false}, {462.9, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rx << " up to " << c.highest);
        Site site;
        site.tx = {{"VHF", 154.3, 0.0125, 0}};
        site.rx = {{"UHF", c.rx, 0.0125, 0}, {"VHF rx", 154.3, 0.0125, 0}};
        const auto found = collect([&](auto sink) { scan::find_harmonics(site, c.highest, sink); });
        ASSERT_EQ(found.size(), c.hit ? 1u : 0u);
        if (!c.hit) continue;
        EXPECT_EQ(found[0].order, 3);
        EXPECT_EQ(found[0].rx, 0u);
        EXPECT_NEAR(found[0].freq, 462.9, 1e-9);
        EXPECT_EQ(scan::finding_source(site, found[0]), "3\u00b7VHF");
    }
    EXPECT_EQ(scan::highest_order({}), 5);
    EXPECT_EQ(scan::highest_order(orders_of({3, 7})), 7);
}

// --- every carrier as a victim --------------------------------------------------

// Mic channels on 470.0, 470.5, 471.0, 471.3 and 471.8: the last one takes
// 470.5 + 471.3 - 470.0 from three others, and 470.5 takes 470.0 + 471.0 -
// 470.5, a product that it is itself part of.  As txrx rows or as
// transmitters with every one a victim, the hits are the same.
TEST(Mechanisms, MicChannelHitByThreeOthers) {
    const std::string rows = "M1,470.0,%\nM2,470.5,%\nM3,471.0,%\nM4,471.3,%\nM5,471.8,%\n";
    auto with_role = [&](const std::string& role) {
        std::string text = "name,freq,role,bandwidth\n";
        for (char ch : rows) text += ch == '%' ? role + ",0.2" : std::string(1, ch);
        return rf::read_site(text, "mics.csv");
    };
    const Site as_txrx = with_role("txrx");
    const Site as_victims = scan::with_transmitters_as_receivers(with_role("tx"));
    using Named = std::tuple<std::string, std::vector<std::pair<std::string, int>>, bool>;
    auto named_hits = [](const Site& site) {
        scan::Pool pool(2);
        std::set<Named> out;
        for (const auto& h : scan::find_hits(site, orders_of({3}), pool)) {
            std::vector<std::pair<std::string, int>> terms;
            for (int t = 0; t < h.terms; ++t) terms.emplace_back(site.tx[h.tx[t]].name, h.k[t]);
            std::sort(terms.begin(), terms.end());
            if (terms[0].second < 0)
                for (auto& t : terms) t.second = -t.second;
            out.insert({site.rx[h.rx].name, terms, scan::is_self(site, h)});
        }
        return out;
    };
    const auto hits = named_hits(as_txrx);
    EXPECT_TRUE(hits.count({"M5", {{"M1", 1}, {"M2", -1}, {"M4", -1}}, false}));
    EXPECT_TRUE(hits.count({"M2", {{"M1", 1}, {"M2", -1}, {"M3", 1}}, true}));
    EXPECT_FALSE(hits.count({"M2", {{"M1", 1}, {"M2", -1}, {"M3", 1}}, false}));
    EXPECT_EQ(hits, named_hits(as_victims));
    ASSERT_EQ(as_victims.rx.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(rf::same_station(as_victims.tx[i], as_victims.rx[i]));
    // Plain transmitters, no victims: nothing.
    EXPECT_TRUE(named_hits(with_role("tx")).empty());
}

// Every transmitter a victim: a txrx station is not listed twice, stations
// made by a program get ids, and a receiver keeps its own.
TEST(Mechanisms, TransmittersAsReceivers) {
    Site site = rf::read_site("name,freq,role,bandwidth\nA,100,tx,0.2\nB,101,txrx,0.1\nC,102,rx,0.3\n", "s.csv");
    site.tx.push_back({"made", 103, 0.05, 0});
    const Site all = scan::with_transmitters_as_receivers(site);
    ASSERT_EQ(all.rx.size(), 4u);
    std::vector<std::string> names;
    for (const auto& r : all.rx) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "A", "made"}));
    EXPECT_EQ(all.rx[2].bandwidth, 0.2);
    EXPECT_EQ(all.rx[3].bandwidth, 0.05);
    EXPECT_TRUE(rf::same_station(all.tx[2], all.rx[3]));
    EXPECT_FALSE(rf::same_station(all.tx[2], all.rx[1]));
    Site big;
    for (std::size_t i = 0; i < scan::max_stations; ++i) big.tx.push_back({"T", 100, 0, 0});
    big.rx.push_back({"R", 100, 0, 0});
    EXPECT_THROW(scan::with_transmitters_as_receivers(big), std::length_error);
}

// --- against the references -------------------------------------------------------

// Frequencies on a 0.0001 grid over a few bands, some stations txrx,
// receivers with up to three conversions; some receivers put at the very
// edge of a harmonic's window, an oscillator, an image or an IF pair,
// just inside it or just past it.
Site random_site(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto grid = [](long v) { return double(v) / 1e4; };
    const long bands[][2] = {{880000, 1080000}, {1500000, 1740000}, {4500000, 4700000}, {100000, 300000}};
    const long bandwidths[] = {0, 0, 50, 125, 250, 2000};
    const long ifs[] = {107000, 214000, 450000, 4550, 100000, 4500, 14000, 107010, 106990};
    Site s;
    const int n = pick(0, 12), nr = pick(0, 10);
    int id = 0;
    auto station = [&](long f, long bw) {
        Station st{"S" + std::to_string(id), grid(f), grid(bw), 0};
        st.id = id++;
        return st;
    };
    for (int i = 0; i < n; ++i) {
        const auto& band = bands[pick(0, 3)];
        long f = i > 0 && pick(0, 5) == 0 ? std::lround(s.tx[pick(0, i - 1)].freq * 1e4)
                                          : std::uniform_int_distribution<long>(band[0], band[1])(rng);
        s.tx.push_back(station(f, bandwidths[pick(0, 5)]));
        if (pick(0, 3) == 0) s.rx.push_back(s.tx.back());  // txrx
    }
    for (int r = 0; r < nr; ++r) {
        const long bw = std::vector<long>{0, 100, 250, 2000}[pick(0, 3)];
        long at = std::uniform_int_distribution<long>(100000, 5000000)(rng);
        std::vector<rf::Conversion> stages;
        for (int k = pick(0, 3); k > 0; --k) {
            const double f = stages.empty() ? grid(at) : stages.back().if_freq;
            const double i = grid(ifs[pick(0, 8)]);
            stages.push_back({i, pick(0, 1) == 1 || !(i < f)});
        }
        Station st = station(at, bw);
        st.conversions = stages;
        s.rx.push_back(st);
    }
    // Edges: move some receivers so that something lands at the limit of
    // their window, or one grid step inside or outside it.
    for (auto& r : s.rx) {
        if (s.tx.empty() || pick(0, 2) == 0) continue;
        const Station& t = s.tx[pick(0, int(s.tx.size()) - 1)];
        const long f = std::lround(t.freq * 1e4), tbw = std::lround(t.bandwidth * 1e4);
        long rbw = std::lround(r.bandwidth * 1e4);
        const int k = pick(2, 7), step = pick(-1, 1) * (pick(0, 1) ? 1 : -1);
        long centre = 0, limit = 0;
        switch (pick(0, 2)) {
            case 0:  // a harmonic
                rbw += (rbw + k * tbw) % 2;
                centre = k * f, limit = (rbw + k * tbw) / 2;
                break;
            case 1:  // the transmitter at the image of a 10.7 low-side stage
                rbw += (rbw + tbw) % 2;
                centre = f + 2 * 107000, limit = (rbw + tbw) / 2;
                r.conversions = {{10.7, false}};
                break;
            default:  // the difference of this transmitter and the first as the IF
                r.conversions = {{grid(std::max(1L, std::labs(f - std::lround(s.tx[0].freq * 1e4)) + step)), true}};
                continue;
        }
        r.bandwidth = grid(rbw);
        r.freq = grid(std::max(0L, centre + (pick(0, 1) ? 1 : -1) * limit + step));
    }
    // Low-side stages only where their IF is below what they convert.
    for (auto& r : s.rx) {
        double input = r.freq;
        for (auto& c : r.conversions) {
            if (!(c.if_freq < input)) c.high_side = true;
            input = c.if_freq;
        }
    }
    // Now and then a receiver on another's oscillator.
    for (std::size_t a = 0; a + 1 < s.rx.size(); ++a)
        if (!s.rx[a].conversions.empty() && pick(0, 2) == 0) {
            const auto& c = s.rx[a].conversions[0];
            const long lo = std::lround((s.rx[a].freq + (c.high_side ? c.if_freq : -c.if_freq)) * 1e4);
            const long rbw = 2 * pick(0, 100);
            Station& b = s.rx[a + 1];
            if (!b.conversions.empty()) continue;
            b.bandwidth = grid(rbw);
            b.freq = grid(std::max(0L, lo + (pick(0, 1) ? 1 : -1) * (rbw / 2) + pick(-1, 1)));
        }
    return s;
}

void expect_same(std::vector<Finding> got, const std::vector<mech_ref::Found>& want, const char* what) {
    SCOPED_TRACE(what);
    std::map<mech_ref::Key, const mech_ref::Found*> wanted;
    for (const auto& w : want) EXPECT_TRUE(wanted.emplace(w.key, &w).second) << "the reference twice";
    std::set<mech_ref::Key> seen;
    for (const Finding& f : got) {
        const auto key = mech_ref::key_of(f);
        EXPECT_TRUE(seen.insert(key).second) << "found twice";
        const auto it = wanted.find(key);
        if (it == wanted.end()) {
            ADD_FAILURE() << "not in the reference: kind " << scan::kind_name(f.kind) << " rx " << f.rx << " tx "
                          << f.tx[0] << "," << f.tx[1] << " at " << f.freq << " offset " << f.offset;
            continue;
        }
        EXPECT_NEAR(f.freq, it->second->freq, 1e-9 * (1 + std::abs(f.freq)));
        EXPECT_NEAR(f.offset, it->second->offset, 1e-9 * (1 + std::abs(f.freq)));
    }
    for (const auto& w : want)
        if (!seen.count(w.key)) ADD_FAILURE() << "missed: kind " << std::get<0>(w.key) << " at " << w.freq;
}

TEST(Mechanisms, MatchReferencesOnRandomSites) {
    std::map<Kind, std::size_t> total;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const Site site = random_site(rng);
        const int highest = int(rng() % 8) + 2;
        const double spacing = double(rng() % 3000) / 1e4;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << site.tx.size() << " tx, " << site.rx.size()
                                        << " rx");
        auto run = [&](auto find) { return collect(find); };
        const auto harmonics = run([&](auto sink) { scan::find_harmonics(site, highest, sink); });
        const auto responses = run([&](auto sink) { scan::find_responses(site, sink); });
        const auto los = run([&](auto sink) { scan::find_oscillators(site, sink); });
        const auto pairs = run([&](auto sink) { scan::find_if_spacing(site, sink); });
        const auto spaced = run([&](auto sink) { scan::find_spacing(site, spacing, sink); });
        expect_same(harmonics, mech_ref::harmonics(site, highest), "harmonics");
        expect_same(responses, mech_ref::direct_responses(site), "responses");
        expect_same(los, mech_ref::oscillators(site), "oscillators");
        expect_same(pairs, mech_ref::if_spacing(site), "if spacing");
        expect_same(spaced, mech_ref::spacing(site, spacing), "spacing");
        const auto all = scan::find_mechanisms(site, {highest, spacing});
        EXPECT_EQ(all.size(), harmonics.size() + responses.size() + los.size() + pairs.size() + spaced.size());
        for (const auto& f : all) ++total[f.kind];
        if (::testing::Test::HasFailure()) return;
    }
    // The sites reach every kind, edges included.
    for (Kind k : {Kind::harmonic, Kind::image, Kind::half_if, Kind::lo, Kind::if_spacing, Kind::spacing})
        EXPECT_GT(total[k], 20u) << scan::kind_name(k);
}

// Intermodulation with every transmitter a victim and the self flag, and
// the products in the response windows, against the brute force.
TEST(Mechanisms, VictimsAndResponseWindowsMatchBruteForce) {
    for (unsigned seed = 500; seed < 600; ++seed) {
        std::mt19937 rng(seed);
        Site site = random_site(rng);
        if (site.tx.size() > 7) site.tx.resize(7);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const scan::Orders orders = seed % 2 ? scan::Orders{} : orders_of({3, 4});
        const Site all = scan::with_transmitters_as_receivers(site);
        scan::Pool pool(2);
        std::set<mech_ref::VictimKey> got;
        for (const auto& h : scan::find_hits(all, orders, pool, 8)) {
            std::vector<std::pair<int, int>> terms;
            for (int t = 0; t < h.terms; ++t) terms.emplace_back(all.tx[h.tx[t]].id, h.k[t]);
            std::sort(terms.begin(), terms.end());
            if (terms.front().second < 0)
                for (auto& t : terms) t.second = -t.second;
            EXPECT_TRUE(got.insert({all.rx[h.rx].id, h.order, terms, scan::is_self(all, h)}).second);
        }
        ASSERT_EQ(got, mech_ref::every_victim(site, orders));
        const auto windows = scan::response_windows(site);
        const Site responses = scan::response_site(site, windows);
        std::set<scan_ref::Key> in_windows;
        for (const auto& h : scan::find_hits(responses, orders, pool, 8)) in_windows.insert(scan_ref::key_of(h));
        // The reference's own windows, as receivers.
        Site ref = site;
        ref.rx.clear();
        for (const auto& r : site.rx)
            for (const auto& w : mech_ref::responses(r)) ref.rx.push_back({r.name, w.freq, w.bandwidth, 0});
        ASSERT_EQ(in_windows, scan_ref::brute_force(ref, orders));
    }
}

// Three-tone products at orders of their own: the reference splits the
// products by their number of transmitters.
TEST(Mechanisms, ReferenceTakesThreeToneOrdersApart) {
    std::mt19937 rng(7);
    Site site;
    for (int i = 0; i < 6; ++i) site.tx.push_back({"T", 100 + double(rng() % 2000) / 100, 0.1, 0});
    site.rx = {{"wide", 300, 600, 0}};
    const auto two = orders_of({3, 5, 7}), three = orders_of({3});
    const auto split = scan_ref::brute_force(site, two, three);
    std::size_t twos = 0, threes = 0;
    for (const auto& k : split) {
        (k.terms.size() == 2 ? twos : threes) += 1;
        EXPECT_TRUE(k.terms.size() == 2 || k.order == 3);
    }
    std::size_t want_twos = 0, want_threes = 0;
    for (const auto& k : scan_ref::brute_force(site, two)) want_twos += k.terms.size() == 2;
    for (const auto& k : scan_ref::brute_force(site, three)) want_threes += k.terms.size() == 3;
    EXPECT_EQ(twos, want_twos);
    EXPECT_EQ(threes, want_threes);
    EXPECT_EQ(scan_ref::brute_force(site, two, two), scan_ref::brute_force(site, two));
}

// The report's wiring of the products in the response windows: streamed in
// small batches and written as CSV lines of their kind, and counted apart,
// each as the brute force in the same windows, also with the three-tone
// orders apart; and the self hits that the counts leave out.
TEST(Mechanisms, ReportedResponseProductsAndSelfHitsMatchBruteForce) {
    std::size_t products = 0, self_seen = 0;  // that the seeds meet both
    for (unsigned seed = 600; seed < 660; ++seed) {
        std::mt19937 rng(seed);
        Site site = random_site(rng);
        if (site.tx.size() > 7) site.tx.resize(7);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        scan::Orders orders = seed % 2 ? scan::Orders{} : orders_of({3, 4, 5});
        if (seed % 3 == 0) orders.mask3 = 1u << 3;
        const auto windows = scan::response_windows(site);
        Site ref = site;
        ref.rx.clear();
        for (const auto& r : site.rx)
            for (const auto& w : mech_ref::responses(r)) ref.rx.push_back({r.name, w.freq, w.bandwidth, 0});
        ASSERT_EQ(ref.rx.size(), windows.size());
        std::map<std::string, std::size_t> want;
        for (const auto& k : scan_ref::brute_force(ref, scan::Orders{orders.mask}, scan::Orders{orders.three_mask()}))
            ++want[scan::kind_name(windows[k.rx].kind)];

        scan::Pool pool(2);
        scan::Scope scope;
        scope.orders = orders;
        scope.budget = 5;
        std::map<std::string, std::size_t> written;
        std::size_t said = 0;
        scan::FindingCounts listed;
        scan::stream_response_products(
            site, scope, pool, {scan::Format::csv, 4, false, true}, true,
            [&](std::string_view text, std::size_t lines) {
                said += lines;
                for (std::size_t at = 0; at < text.size();) {
                    const std::size_t end = text.find('\n', at);
                    const auto fields = rf::split_csv_line(std::string(text.substr(at, end - at)));
                    EXPECT_EQ(fields.size(), 15u);
                    ++written[fields.at(12)];
                    at = end + 1;
                }
            },
            listed);
        ASSERT_EQ(written, want);
        std::size_t total = 0;
        for (const auto& [kind, n] : want) total += n;
        EXPECT_EQ(said, total);
        products += total;
        scan::FindingCounts counted;
        scan::count_response_products(site, orders, pool, counted);
        for (Kind k : {Kind::image, Kind::half_if}) {
            EXPECT_EQ(listed.by_kind[int(k)], want[scan::kind_name(k)]);
            EXPECT_EQ(counted.by_kind[int(k)], want[scan::kind_name(k)]);
        }

        const Site all = scan::with_transmitters_as_receivers(site);
        const scan::Orders plain = seed % 2 ? scan::Orders{} : orders_of({3, 4});
        std::size_t self = 0;
        for (const auto& key : mech_ref::every_victim(site, plain)) self += std::get<3>(key);
        const scan::Summary own = scan::self_hits(all, plain, pool).figures;
        ASSERT_EQ(own.hits, self);
        self_seen += self;
        scan::Summary exact = scan::count_summary(all, plain, pool, 0);
        const std::uint64_t before = exact.hits;
        scan::leave_out(exact, own);
        EXPECT_EQ(exact.hits, before - self);
        std::uint64_t by_rx = 0;
        for (auto n : exact.by_rx) by_rx += n;
        EXPECT_EQ(by_rx, exact.hits);
    }
    EXPECT_GT(products, 20u);
    EXPECT_GT(self_seen, 5u);
}

}  // namespace
