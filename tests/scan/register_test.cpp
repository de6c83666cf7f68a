// A register spread wider than its stations' reach: its places against the
// brute-force search restricted to the transmitters that reach each
// receiver, and through the real program, a site scanned within a register
// lists what it lists alone, in every format, levels pruned or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rf/reach.h"
#include "scan/locality.h"
#include "scan/search.h"
#include "scan/sites.h"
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
            scan::to_register(g, reg, place, {}, {}, pool);
            for (std::size_t k = 0; k < g.size(); ++k) EXPECT_TRUE(got.insert(scan_ref::key_of(g.hit(k))).second);
        }
        EXPECT_EQ(got, want);
        EXPECT_TRUE(std::all_of(placed.begin(), placed.end(), [](int n) { return n == 1; }));
    }
    EXPECT_GT(spread, 50);
    EXPECT_GT(cut, 20);
}

// Stations within a kilometre of each other, directly or through others,
// make one site, named by its centre and its most powerful transmitter;
// the ids follow the grid of the reach, then the file.
TEST(Register, SitesByLocation) {
    const Site site = scan::read_site(
        "name,freq,role,power,x,y,z\n"
        "A,150,tx,30,0,0,30\n"
        "B,151,tx,40,900,0,30\n"     // 900 m from A: one site
        "C,152,tx,50,1800,0,30\n"    // 900 m from B: the same, through B
        "D,153,tx,60,2900,0,30\n"    // 1,100 m from C: a site of its own
        "RD,154,rx,,2900,500,30\n"  // with D
        "RA,155,rx,,0,-999,30\n",   // with A
        "register.csv");
    const scan::Register reg(site);
    const scan::Sites sites = scan::find_sites(site, reg);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites.of_tx, (std::vector<std::uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(sites.of_rx, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(sites.about[0].largest, "C");
    EXPECT_EQ(sites.about[0].stations, 4u);
    EXPECT_NEAR(sites.about[0].lat, 900 * 3 / 4.0, 1e-9);  // x of the centre
    EXPECT_NEAR(sites.about[0].lon, -999 / 4.0, 1e-9);
    EXPECT_EQ(sites.about[1].largest, "D");
}

#if defined(STRAYMIX_SCAN_BIN)

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string scan_output(const std::string& options, const fs::path& file, const fs::path& dir) {
    EXPECT_EQ(sx_test::run("LC_ALL=C " STRAYMIX_SCAN_BIN, dir, options + " '" + file.string() + "'"), 0)
        << sx_test::slurp(dir / "err.txt");
    return sx_test::slurp(dir / "out.txt");
}

// The filters of with_filters: a skirt about each port's own frequency.
const char* const skirt_filters = "filter,offset,attenuation\nskirt,0,1\nskirt,0.3,18\nskirt,3,40\n";

// A site's CSV with filter and feeder columns: by the last character of
// each station's name a cavity, the skirt of skirt_filters or none, and a
// feeder, so that a station has the same ports in every file it is in.
std::string with_filters(const std::string& csv) {
    std::istringstream in(csv);
    std::string out, line;
    std::getline(in, line);
    out = line + ",filter,feeder\n";
    const char* const ports[] = {"cavity:400:0.8,1.5", "skirt,0", ",2", "skirt,0.5"};
    while (std::getline(in, line)) out += line + "," + ports[line[line.find(',') - 1] % 4] + "\n";
    return out;
}

// The lines of the rows of receivers named from `letter` on: those that
// start with the name (table, CSV) or with the object's "rx" (JSON, its
// separating comma left out); the products' first, then the harmonics',
// which the table writes in a section of their own.
std::vector<std::string> rows_of(const std::string& text, char letter) {
    std::vector<std::string> out, harmonics;
    std::istringstream in(text);
    bool findings_table = false;  // the table's columns fit all its rows: a register's are wider
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("receiver  kind", 0) == 0) findings_table = true;
        if (findings_table)
            line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                       line.end());
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (line.rfind(std::string(1, letter), 0) == 0 || line.rfind(std::string("{\"rx\":\"") + letter, 0) == 0)
            (line.find("harmonic") != std::string::npos ? harmonics : out).push_back(line);
    }
    out.insert(out.end(), harmonics.begin(), harmonics.end());
    return out;
}

// A register's row without its site, the last field of CSV and JSON, and
// the site: what a site scanned alone (not as a register) writes, and -1.
std::pair<std::string, long> without_site(const std::string& row) {
    const std::size_t key = row.rfind(",\"site\":");
    if (key != std::string::npos && row.back() == '}')
        return {row.substr(0, key) + "}", std::stol(row.substr(key + 8))};
    const std::size_t comma = row.rfind(',');
    // A CSV row of any kind: each ends with its site.
    const bool csv_row = std::count(row.begin(), row.end(), ',') >= 12;
    if (csv_row && row.find(' ', comma) == std::string::npos) {
        // An empty last field before the site goes as rows_of takes it off a site's own row.
        std::string rest = row.substr(0, comma);
        if (!rest.empty() && rest.back() == ',') rest.pop_back();
        return {rest, std::stol(row.substr(comma + 1))};
    }
    return {row, -1};
}

// The rows without their sites, and the sites met.
std::pair<std::vector<std::string>, std::set<long>> rows_and_sites(const std::vector<std::string>& rows) {
    std::pair<std::vector<std::string>, std::set<long>> out;
    for (const std::string& row : rows) {
        auto [line, site] = without_site(row);
        out.first.push_back(line);
        if (site >= 0) out.second.insert(site);
    }
    return out;
}

// A random levelled site within a few hundred metres (stations R*, T*,
// some too weak to reach a margin), and the same stations 300 km away
// (Q*, S*): within the register each lists what it lists alone, CSV and
// JSON ending each product's row with its site, one for each of the two.
void a_far_site_changes_nothing_here(const fs::path& dir, bool filtered) {
    std::string with = "";
    if (filtered) {
        write_file(dir / "filters.csv", skirt_filters);
        with = " --filters '" + (dir / "filters.csv").string() + "'";
    }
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
        write_file(dir / "near.csv", filtered ? with_filters(near) : near);
        write_file(dir / "far.csv", filtered ? with_filters(far) : far);
        write_file(dir / "both.csv", filtered ? with_filters(both) : both);
        for (const char* given : options) {
            const std::string opt = given + with;
            SCOPED_TRACE(opt);
            const std::string whole = scan_output(opt, dir / "both.csv", dir);
            const auto here = rows_of(scan_output(opt, dir / "near.csv", dir), 'R');
            const auto [r_rows, r_sites] = rows_and_sites(rows_of(whole, 'R'));
            const auto [q_rows, q_sites] = rows_and_sites(rows_of(whole, 'Q'));
            EXPECT_EQ(r_rows, here);
            EXPECT_EQ(q_rows, rows_of(scan_output(opt, dir / "far.csv", dir), 'Q'));
            const bool machine = opt.find("--csv") != std::string::npos || opt.find("--json") != std::string::npos;
            if (machine && !r_rows.empty() && !q_rows.empty()) {
                EXPECT_EQ(r_sites.size(), 1u);
                EXPECT_EQ(q_sites.size(), 1u);
                EXPECT_NE(r_sites, q_sites);
            }
            rows += static_cast<int>(here.size());
        }
    }
    EXPECT_GT(rows, 100);
}

TEST(Register, AFarSiteChangesNothingHere) { a_far_site_changes_nothing_here(sx_test::temp_dir(), false); }

// The same with filters and feeders on the ports: each place's levels and
// pruning take the whole site's filters.
TEST(Register, AFarSiteWithFiltersChangesNothingHere) { a_far_site_changes_nothing_here(sx_test::temp_dir(), true); }

// A register of 30 masts over 150 km, six stations a mast, as
// bench/register_gen makes them.
std::string small_register(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::string text = "name,freq,role,bandwidth,power,gain,lat,lon,height\n";
    char line[160];
    for (int m = 0; m < 30; ++m) {
        const double lat = 47 + unit(rng) * 1.35, lon = 10 + unit(rng) * 2, top = 15 + 45 * unit(rng);
        for (int i = 0; i < 3; ++i) {
            const double f = 150 + 0.0125 * std::uniform_int_distribution<int>(0, 400)(rng);
            std::snprintf(line, sizeof line,
                          "M%dT%d,%.4f,tx,0.011,%.1f,2,%.6f,%.6f,%.1f\nM%dR%d,%.4f,rx,0.0125,,2,%.6f,%.6f,%.1f\n", m, i, f, 30 + 17 * unit(rng), lat, lon, top - 3 * i, m, i, f - 0.0125 * (1 + i), lat, lon,
                          top - 3 * i - 1.5);
            text += line;
        }
    }
    return text;
}

// The rows of the register's stations (named M...) in their order, every
// kind in its receiver's list, and the other findings' (harmonics,
// tx-noise, blocking) apart, sorted: each part ranks its findings in its
// own receivers' lists.
std::pair<std::vector<std::string>, std::vector<std::string>> register_rows(const std::string& text) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (const std::string& line : rows_of(text, 'M')) {
        const bool finding = line.find("harmonic") != std::string::npos || line.find("tx-noise") != std::string::npos ||
                             line.find("blocking") != std::string::npos;
        out.first.push_back(line);
        if (finding) out.second.push_back(line);
    }
    std::sort(out.second.begin(), out.second.end());
    return out;
}

// --shard K/N: the parts' rows, one after the other, are the whole scan's,
// in every format, with and without a margin and filters; and their hits
// add up.
TEST(Register, ShardsMakeTheWhole) {
    const fs::path dir = sx_test::temp_dir();
    std::mt19937 rng(3);
    const std::string plain = small_register(rng);
    write_file(dir / "register.csv", plain);
    write_file(dir / "filtered.csv", with_filters(plain));
    write_file(dir / "filters.csv", skirt_filters);
    const std::string filters = " --filters '" + (dir / "filters.csv").string() + "'";
    // With filters and without: one register, each with its own rows.
    EXPECT_NE(register_rows(scan_output("--csv" + filters, dir / "filtered.csv", dir)),
              register_rows(scan_output("--csv", dir / "register.csv", dir)));
    const char* options[] = {"--csv", "--jsonl", "--json", "", "--csv --min-margin 0",
                             "--jsonl --top 3 --min-margin 10"};
    for (const bool filtered : {false, true})
        for (const char* given : options) {
            const std::string opt = given + (filtered ? filters : "");
            const fs::path file = dir / (filtered ? "filtered.csv" : "register.csv");
            SCOPED_TRACE(opt);
            const auto whole = register_rows(scan_output(opt, file, dir));
            EXPECT_GT(whole.first.size(), 100u);
            EXPECT_FALSE(whole.second.empty()) << "no finding to rank among the products";
            for (const unsigned n : {1u, 3u, 8u}) {
                SCOPED_TRACE(n);
                decltype(register_rows("")) parts;
                for (unsigned k = 1; k <= n; ++k) {
                    const auto part = register_rows(
                        scan_output(opt + " --shard " + std::to_string(k) + "/" + std::to_string(n), file, dir));
                    parts.first.insert(parts.first.end(), part.first.begin(), part.first.end());
                    parts.second.insert(parts.second.end(), part.second.begin(), part.second.end());
                }
                std::sort(parts.second.begin(), parts.second.end());
                EXPECT_EQ(parts, whole);
            }
        }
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
