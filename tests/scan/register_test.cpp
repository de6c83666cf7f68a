// A register spread wider than its stations' reach: its places against the
// brute-force search restricted to the transmitters that reach each
// receiver, and through the real program, a site scanned within a register
// lists what it lists alone, in every format, levels pruned or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rf/reach.h"
#include "scan/locality.h"
#include "scan/search.h"
#include "scan_reference.h"
#include "search_sites.h"
#include "support/files.h"
#include "support/run.h"

namespace {

using scan::Site;

// Positions for a random site: masts in a few clusters tens of kilometres
// apart (so that some pairs are within their horizon and some not), each
// station within a few hundred metres of its mast, 0 to 60 m up.
void place_at_random(Site& site, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    const int masts = 1 + static_cast<int>(rng() % 5);
    std::vector<std::pair<double, double>> at;
    for (int m = 0; m < masts; ++m) at.emplace_back(45 + unit(rng) * 0.8, 7 + unit(rng) * 1.1);
    auto place = [&](scan::Station& s) {
        const auto& [lat, lon] = at[rng() % at.size()];
        s.position = rf::Position{rf::Position::Frame::geographic, 0, 0, 0, lat + (unit(rng) - 0.5) * 0.004,
                                  lon + (unit(rng) - 0.5) * 0.004, unit(rng) < 0.2 ? 0 : unit(rng) * 60};
    };
    for (auto& s : site.tx) place(s);
    for (auto& s : site.rx) place(s);
}

// The products whose every transmitter reaches the receiver.
std::set<scan_ref::Key> in_reach(const Site& site, const std::set<scan_ref::Key>& all) {
    std::set<scan_ref::Key> out;
    for (const auto& k : all)
        if (std::all_of(k.terms.begin(), k.terms.end(),
                        [&](const auto& t) { return rf::in_reach(site.tx[t.first], site.rx[k.rx], site.radius); }))
            out.insert(k);
    return out;
}

TEST(Register, PlacesMeetEveryProductInReach) {
    std::mt19937 rng(25);
    scan::Pool pool(3);
    int spread = 0, cut = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const scan::Orders orders = scan_ref::random_orders(rng);
        Site site = search_sites::random_site(rng, 9, 6, orders);
        place_at_random(site, rng);
        if (round % 3 == 0) site.radius = 15e3;
        const scan::Register reg(site);
        const auto all = scan_ref::brute_force(site, orders);
        const auto want = in_reach(site, all);
        if (!reg.spread()) {
            EXPECT_EQ(want, all);  // a site within reach loses nothing
            continue;
        }
        ++spread;
        cut += want.size() < all.size();
        std::set<scan_ref::Key> got;
        std::vector<int> placed(site.rx.size(), 0);
        for (const scan::Place& place : reg.places(pool)) {
            for (std::uint32_t r : place.rx) ++placed[r];
            scan::Grouped g = scan::find_grouped(scan::place_site(site, place), orders, pool);
            scan::to_register(g, reg, place, {}, {});
            for (std::size_t k = 0; k < g.size(); ++k) EXPECT_TRUE(got.insert(scan_ref::key_of(g.hit(k))).second);
        }
        EXPECT_EQ(got, want);
        EXPECT_TRUE(std::all_of(placed.begin(), placed.end(), [](int n) { return n == 1; }));
    }
    EXPECT_GT(spread, 50);
    EXPECT_GT(cut, 20);
}

#if defined(STRAYMIX_SCAN_BIN)

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string scan_output(const std::string& options, const fs::path& file, const fs::path& dir) {
    EXPECT_EQ(sx_test::run("LC_ALL=C " STRAYMIX_SCAN_BIN, dir, options + " '" + file.string() + "'"), 0)
        << sx_test::slurp(dir / "err.txt");
    return sx_test::slurp(dir / "out.txt");
}

// The lines of the rows of receivers named from `letter` on: those that
// start with the name (table, CSV) or with the object's "rx" (JSON, its
// separating comma left out); the products' first, then the harmonics',
// which the table writes in a section of their own.
std::vector<std::string> rows_of(const std::string& text, char letter) {
    std::vector<std::string> out, harmonics;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (line.rfind(std::string(1, letter), 0) == 0 || line.rfind(std::string("{\"rx\":\"") + letter, 0) == 0)
            (line.find("harmonic") != std::string::npos ? harmonics : out).push_back(line);
    }
    out.insert(out.end(), harmonics.begin(), harmonics.end());
    return out;
}

// A random levelled site within a few hundred metres (stations R*, T*,
// some too weak to reach a margin), and the same stations 300 km away
// (Q*, S*): within the register each lists what it lists alone.
TEST(Register, AFarSiteChangesNothingHere) {
    const fs::path dir = sx_test::temp_dir();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* options[] = {"", "--csv", "--jsonl", "--json", "--min-margin 0", "--csv --min-margin 20",
                             "--json --top 2", "--orders 3,5 --min-margin 5 --jsonl", "--min-margin 60"};
    int rows = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        scan::Site s;
        while (s.tx.size() < 3 || s.rx.empty()) s = search_sites::random_site(rng, 8, 5, scan::Orders{});
        std::string near = "name,freq,role,bandwidth,power,x,y,z\n", far = near, both = near;
        auto row = [&](const scan::Station& st, char letter, const char* role, double x0) {
            const double power = unit(rng) < 0.3 ? -100 : 20 + 30 * unit(rng);
            return std::string(1, letter) + st.name.substr(1) + "," + std::to_string(st.freq) + "," + role + "," +
                   std::to_string(st.bandwidth) + "," + (role[0] == 't' ? std::to_string(power) : "") + "," +
                   std::to_string(x0 + 300 * unit(rng)) + "," + std::to_string(300 * unit(rng)) + "," +
                   std::to_string(5 + 40 * unit(rng)) + "\n";
        };
        for (const auto& t : s.tx) near += row(t, 'T', "tx", 0), far += row(t, 'S', "tx", 300e3);
        for (const auto& r : s.rx) near += row(r, 'R', "rx", 0), far += row(r, 'Q', "rx", 300e3);
        both += near.substr(near.find('\n') + 1) + far.substr(far.find('\n') + 1);
        write_file(dir / "near.csv", near);
        write_file(dir / "far.csv", far);
        write_file(dir / "both.csv", both);
        for (const char* opt : options) {
            SCOPED_TRACE(opt);
            const std::string whole = scan_output(opt, dir / "both.csv", dir);
            const auto here = rows_of(scan_output(opt, dir / "near.csv", dir), 'R');
            EXPECT_EQ(rows_of(whole, 'R'), here);
            EXPECT_EQ(rows_of(whole, 'Q'), rows_of(scan_output(opt, dir / "far.csv", dir), 'Q'));
            rows += static_cast<int>(here.size());
        }
    }
    EXPECT_GT(rows, 100);
}

// More transmitters than one search holds: 6,724 masts of ten, each mast
// beyond the others' horizon, lists 27 products a mast, the last mast's
// under its own names.
TEST(Register, MoreTransmittersThanOneSearchHolds) {
    const fs::path dir = sx_test::temp_dir();
    std::string text = "name,freq,role,power,lat,lon,height\n";
    const int side = 82;
    for (int m = 0; m < side * side; ++m) {
        const std::string at =
            "," + std::to_string(-20 + 0.5 * (m / side)) + "," + std::to_string(0.5 * (m % side)) + ",10\n";
        for (int i = 0; i < 10; ++i)
            text += "M" + std::to_string(m) + "T" + std::to_string(i) + "," + std::to_string(150 + 0.0375 * i) +
                    ",tx,40" + at;
        text += "M" + std::to_string(m) + "R,150.075,rx," + at;
    }
    write_file(dir / "register.csv", text);
    ASSERT_GT(side * side * 10, 65535);
    const std::string summary = scan_output("--orders 3 --summary", dir / "register.csv", dir);
    EXPECT_EQ(summary.substr(0, summary.find('\n')), "hits by order: 3: 181548 (181548 in all)");  // 6,724 x 27
    const std::string rows = scan_output("--orders 3 --csv", dir / "register.csv", dir);
    EXPECT_NE(rows.find("\nM6723R,150.075,2*M6723T1 - M6723T0,3,"), std::string::npos);
}

#endif

}  // namespace
