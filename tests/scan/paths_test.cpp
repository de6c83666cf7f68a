// The antenna paths in the levels: filters and feeders on every coupling
// (a carrier, a signal into a transmitter's stage, the product out of it),
// an isolation file's row taken whole, the bounds that still hold with
// filters that pass signals away from their carriers, and --min-margin
// through the program in every format against the whole list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/noise_levels.h"
#include "rf/path.h"
#include "rf/pool.h"
#include "support/files.h"
#include "support/patterns.h"
#include "support/run.h"

namespace {

using rf::Levels;
using rf::Term;

constexpr double c = 299792458.0;
constexpr double pi = 3.14159265358979323846;
double hand_fspl(double metres, double hz) { return 20 * std::log10(4 * pi * metres * hz / c); }

// A noisy transmitter and a receiver of little selectivity, for rows of
// tx-noise and blocking.
const char* const random_masks = "mask,offset,dbc,bandwidth\nhot,0.05,-70,0.01\nhot,1,-110,0.01\n"
                                 "sel,0.05,-20,1\nsel,1,-50,1\n";

// A site with its isolations, filter file, masks and patterns (the panel of
// support/patterns.h as "panel"), kept together for a Levels.
struct Fixture {
    rf::Site site;
    rf::Isolations iso;
    Levels levels;
    Fixture(const std::string& site_text, const std::string& iso_text, const std::string& filters_text)
        : site(rf::read_site(site_text, "site.csv")),
          iso(iso_text.empty() ? rf::Isolations::none(site) : rf::read_isolations(iso_text, "iso.csv", site)),
          levels(site, iso, 1e6, {}, library(filters_text)) {}
    std::shared_ptr<const rf::PathLibrary> library(const std::string& filters_text) const {
        auto lib = std::make_shared<rf::PathLibrary>();
        if (!filters_text.empty()) lib->filters = rf::read_filters(filters_text, "filters.csv", 1e6);
        lib->masks = rf::read_masks(random_masks, "masks.csv", 1e6);
        lib->patterns.emplace("panel", std::make_shared<rf::AntennaPattern>(
                                           rf::read_pattern(sx_test::pattern_text(), "panel.msi")));
        rf::check_path_names(site, "site.csv", *lib, 1e6);
        return lib;
    }
};

// The reach holds on every path: with filters, feeders or a pattern on the
// ports as without them, nothing couples beyond the two antennas' horizon
// (4.12·(√10 + √10) km, 26 km here) nor beyond --radius, and the bounds
// say so too.
TEST(Levels, NothingCouplesBeyondReachWhateverThePorts) {
    for (const char* ports : {",", "cavity:500:0.5,1", "skirt,2"}) {
        SCOPED_TRACE(ports);
        const std::string p = ports;
        const std::string site = "name,freq,role,power,x,y,z,filter,feeder\n"
                                 "T1,100,tx,40,0,0,10," + p + "\n"
                                 "T2,101,tx,40,30000,0,10," + p + "\n"
                                 "R,99,rx,,20,0,10," + p + "\n"
                                 "F,99,rx,,27000,0,10," + p + "\n";
        Fixture s(site, "", "filter,offset,attenuation\nskirt,0,1\nskirt,2,30\n");
        const double inf = std::numeric_limits<double>::infinity();
        EXPECT_LT(s.levels.coupling_tx_rx(0, 0, 100e6), inf);
        EXPECT_EQ(s.levels.coupling_tx_rx(0, 1, 100e6), inf);   // 27 km apart
        EXPECT_LT(s.levels.coupling_tx_rx(1, 1, 101e6), inf);   // 3 km
        EXPECT_EQ(s.levels.coupling_tx_tx(0, 1, 100e6), inf);   // 30 km
        s.site.radius = 1000;
        const Levels within(s.site, s.iso, 1e6, {}, s.library("filter,offset,attenuation\nskirt,0,1\nskirt,2,30\n"));
        EXPECT_LT(within.coupling_tx_rx(0, 0, 100e6), inf);
        EXPECT_EQ(within.coupling_tx_rx(1, 1, 101e6), inf);
    }
}

// T1 through a cavity and a feeder, R through a bandpass and a feeder, T2
// bare: each port's loss at each signal's frequency.
TEST(Levels, FiltersAndFeedersOnEveryCoupling) {
    const std::string site =
        "name,freq,role,power,x,y,z,iip3,filter,feeder\n"
        "T1,100,tx,40,0,0,0,,cavity:500:0.5,1\n"
        "T2,101,tx,40,30,0,0,,,\n"
        "R,99,rx,,0,40,0,60,bandpass:98-100:1:30,2\n";
    const Fixture s(site, "", "");
    // 40 m at 100 MHz; the cavity's loss at its own frequency, both feeders, the band's loss.
    EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 100e6), hand_fspl(40, 100e6) + 0.5 + 1 + 1 + 2, 1e-9);
    EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 100e6), 48.98898304844263, 1e-9);
    // 101 MHz is outside the receiver's band: its rejection.
    EXPECT_NEAR(s.levels.coupling_tx_rx(1, 0, 101e6), hand_fspl(50, 101e6) + 30 + 2, 1e-9);
    // Into T1's stage at 101 MHz through its cavity, 1 MHz off: 0.5 + 10·log10(1 + 10²).
    const double cavity_1mhz = 0.5 + 10 * std::log10(101.0);
    EXPECT_NEAR(s.levels.coupling_tx_tx(1, 0, 101e6), hand_fspl(30, 101e6) + cavity_1mhz + 1, 1e-9);
    // 2·T1 - T2 = 99 MHz made in T1: 40 - L(T2, T1) - tal 10 - L(T1, R at 99 MHz), the
    // cavity 1 MHz off again and the receiver's band.
    const Term terms[] = {{0, 2}, {1, -1}};
    const auto level = s.levels.level_of(0, terms);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->origin, rf::Origin::tx);
    const double by_hand = 40 - (hand_fspl(30, 101e6) + cavity_1mhz + 1) - 10 -
                           (hand_fspl(40, 99e6) + cavity_1mhz + 1 + 1 + 2);
    EXPECT_NEAR(level->level, by_hand, 1e-9);
    EXPECT_NEAR(level->level, -102.56475020797595, 1e-9);
    // A whole row's couplings are the same.
    Levels::AtReceiver at;
    s.levels.fill(at, 0, Levels::Row::whole);
    EXPECT_NEAR(at.coupling[0], 48.98898304844263, 1e-9);
    EXPECT_NEAR(at.coupling[1], hand_fspl(50, 101e6) + 32, 1e-9);

    // An isolation file's row is the whole port-to-port loss for its pair.
    const Fixture given(site, "a,b,isolation\nT2,R,45\nT1,T2,50\n", "");
    EXPECT_DOUBLE_EQ(given.levels.coupling_tx_rx(1, 0, 101e6), 45);
    EXPECT_DOUBLE_EQ(given.levels.coupling_tx_tx(1, 0, 101e6), 50);
    EXPECT_NEAR(given.levels.coupling_tx_rx(0, 0, 100e6), 48.98898304844263, 1e-9);
}

// T1, a panel pointed east and 2° down, sees R1 40 m east, 30 m south
// and 10 m below at 6.601 dBi (support/patterns.h's worked case); T2
// stands 12 m above R2, and T1 40 m below it: the vertical law where it
// gives more than free space.
TEST(Levels, PatternsAndVerticalSeparation) {
    const Fixture s(
        "name,freq,role,power,x,y,z,antenna,azimuth,tilt\n"
        "T1,600,tx,40,0,0,0,panel,90,2\n"
        "T2,98,tx,50,0,0,52,,,\n"
        "R1,601,rx,,40,-30,-10,,,\n"
        "R2,600.5,rx,,0,0,40,,,\n",
        "", "");
    EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 600e6), hand_fspl(std::sqrt(2600.0), 600e6) - 6.601023740611556, 1e-9);
    EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 600e6), 55.55951796865287, 1e-9);
    // 12 m at 98 MHz: 28 + 40·log10(3.923) = 51.74, over free space's 33.86.
    EXPECT_NEAR(s.levels.coupling_tx_rx(1, 1, 98e6), 51.74346475248768, 1e-9);
    EXPECT_NEAR(s.levels.coupling_tx_rx(1, 0, 98e6), hand_fspl(std::sqrt(6344.0), 98e6), 1e-9);
    // Straight up from the panel: free space less -15.25 dBi (9 dB off the side,
    // 18.4 dB at 92° above the beam) is 75.30, the vertical law 104.14.
    EXPECT_NEAR(s.levels.coupling_tx_rx(0, 1, 600e6), 104.13562155134714, 1e-9);
    const double below_law = hand_fspl(40, 600e6) + 15.25;
    EXPECT_NEAR(below_law, 75.3020080561155, 1e-9);
    // Between the transmitters, T1 40 m below T2 at T2's frequency.
    EXPECT_NEAR(s.levels.coupling_tx_tx(1, 0, 98e6), 28 + 40 * std::log10(52 * 98e6 / c), 1e-9);
}

TEST(Levels, UnknownFilterNamesTheSiteLine) {
    const std::string site = "name,freq,role,power,x,y,z,filter\nA,100,tx,40,0,0,0,\nR,99,rx,,0,1,0,cav;pass\n"
                             "B,98,txrx,30,0,2,0,cavity:1\n";
    for (const auto& [filters, error] :
         {std::pair<std::string, std::string>{"", "site.csv:3: unknown filter 'cav' (no --filters file given)"},
          {"filter,offset,attenuation\ncav,0,1\n", "site.csv:3: unknown filter 'pass' (not in the --filters file)"},
          {"filter,offset,attenuation\ncav,0,1\npass,0,1\n", "site.csv:4: 'cavity:1' is not cavity:Q:LOSS"}}) {
        try {
            const Fixture s(site, "", filters);
            ADD_FAILURE() << "no error for " << error;
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
}

// Filters whose least loss lies away from the carrier: a comb of absolute
// points that passes between channels, and a skirt of signed offsets.
const char* const random_filters =
    "filter,freq,attenuation\n"
    "comb,149.5,30\ncomb,150.2,1\ncomb,150.6,45\ncomb,151.1,2\ncomb,151.8,40\n";

std::string random_site(std::mt19937& rng) {
    std::uniform_real_distribution<double> spot(-300, 300), freq(150, 152), power(20, 50), gain(0, 9), feeder(0, 3);
    const char* tx_filters[] = {"", "cavity:800:0.8", "comb", "comb;cavity:300:0.3", "bandpass:150-151:0.5:25"};
    const char* rx_filters[] = {"", "bandpass:150-151:1:35", "comb", "cavity:100:1"};
    std::ostringstream s;
    std::uniform_real_distribution<double> azimuth(0, 360), tilt(-10, 10);
    // Some on one mast, one above the other, for the vertical law; some
    // with the panel's pattern instead of a gain.
    auto place = [&](int i, int height) {
        std::ostringstream p;
        if (i % 4 == 1) p << "0.5,0," << height;
        else p << spot(rng) << "," << spot(rng) << "," << height;
        return p.str();
    };
    auto antenna = [&](int i) {
        std::ostringstream a;
        if (i % 3 == 2) a << ",panel," << azimuth(rng) << "," << tilt(rng);
        else a << gain(rng) << ",,,";
        return a.str();
    };
    s << "name,freq,role,bandwidth,power,x,y,z,threshold,filter,feeder,gain,antenna,azimuth,tilt,mask,selectivity\n";
    for (int t = 0; t < 10; ++t)
        s << "T" << t << "," << freq(rng) << ",tx,0.05," << power(rng) << "," << place(t, 10 + 5 * t) << ",,"
          << tx_filters[t % 5] << "," << (t % 3 ? feeder(rng) : 0) << "," << antenna(t) << "," << (t % 2 ? "hot" : "")
          << ",\n";
    for (int r = 0; r < 5; ++r)
        s << "R" << r << "," << freq(rng) << ",rx,0.1,," << place(r, 12 + 5 * r) << "," << (r % 2 ? "-130" : "")
          << "," << rx_filters[r % 4] << "," << (r % 2 ? feeder(rng) : 0) << "," << antenna(r + 1) << ",,"
          << (r % 2 ? "sel" : "") << "\n";
    return s.str();
}

TEST(Levels, BoundsHoldWithFiltersAndPatterns) {
    int checked = 0, reached = 0, tx_made = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::mt19937 rng(70 + round);
        Fixture s(random_site(rng), "a,b,isolation\nT0,R0,25\nT1,T2,15\n", random_filters);
        rf::Pool pool(2);
        const double min_margin = 20;
        const auto reach = s.levels.may_reach(min_margin, rf::Orders{0x3FCu}, pool);
        Levels::AtReceiver at;
        for (std::uint32_t r = 0; r < s.site.rx.size(); ++r) {
            s.levels.fill(at, r, Levels::Row::bounds);
            const double cut = s.levels.threshold(r) + min_margin;
            const auto& rx = s.site.rx[r];
            const double slack = rf::window_slack(rx.freq, rx.bandwidth, 0.05, 9);
            // Each transmitter's least coupling over the window, at every frequency in it.
            for (std::uint32_t t = 0; t < s.site.tx.size(); ++t)
                for (double f = rx.freq - slack; f <= rx.freq + slack; f += slack / 8)
                    EXPECT_LE(at.low_coupling[t], s.levels.coupling_tx_rx(t, r, f * 1e6) + 1e-9) << t << " " << f;
            auto check = [&](std::vector<Term> terms) {
                int p = 0;
                double f = 0;
                for (const Term& t : terms) p += std::abs(t.k), f += t.k * s.site.tx[t.tx].freq;
                if (!rf::in_window(f, rx.freq, slack)) return;
                const auto level = s.levels.level_of(at, terms);
                ASSERT_TRUE(level);
                EXPECT_NEAR(level->level, s.levels.level_of(r, terms)->level, 1e-9);
                EXPECT_LE(level->level, s.levels.bound(at, p));
                for (const Term& t : terms) {
                    EXPECT_LE(level->level, s.levels.bound_with(at, p, t.tx, std::abs(t.k)));
                    if (level->level >= cut) {
                        EXPECT_TRUE(reach[t.tx]) << t.tx;
                    }
                }
                reached += level->level >= cut;
                tx_made += level->origin == rf::Origin::tx;
                ++checked;
            };
            const std::uint32_t n = static_cast<std::uint32_t>(s.site.tx.size());
            for (std::uint32_t a = 0; a < n; ++a)
                for (std::uint32_t b = 0; b < n; ++b) {
                    if (a == b) continue;
                    for (int ka = 1; ka <= 6; ++ka)
                        for (int kb = -6; kb <= 6; ++kb)
                            if (kb != 0 && ka + std::abs(kb) <= 7) check({{a, ka}, {b, kb}});
                    for (std::uint32_t c3 = b + 1; c3 < n; ++c3)
                        if (c3 != a) check({{a, 1}, {b, 1}, {c3, -1}});
                }
        }
    }
    // Both sides of the cut and both places were met.
    EXPECT_GT(checked, 1000);
    EXPECT_GT(reached, 20);
    EXPECT_GT(tx_made, 20);
}

// The hit lines of one output: CSV rows, JSON hit objects, JSONL lines, or
// table rows with their blanks closed up.
std::vector<std::string> hit_lines(const std::string& out, const std::string& format) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (format == "--csv") {
            if (!first && !line.empty()) lines.push_back(line);
        } else if (format == "--json" || format == "--jsonl") {
            if (line.rfind("{\"rx\"", 0) == 0) lines.push_back(line.substr(0, line.find_last_not_of(',') + 1));
        } else if (line.empty()) {
            break;  // the summary follows the table
        } else if (!first) {
            lines.push_back(std::regex_replace(line, std::regex(" +"), " "));
        }
        first = false;
    }
    return lines;
}

// A hit line's margin: the CSV's 17th field, JSON's "margin", the table's
// last but one.
double margin_of(const std::string& line, const std::string& format) {
    std::smatch m;
    if (format == "--json" || format == "--jsonl") {
        EXPECT_TRUE(std::regex_search(line, m, std::regex("\"margin\":(-?[0-9.]+)"))) << line;
        return std::stod(m[1]);
    }
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, format == "--csv" ? ',' : ' ');) parts.push_back(part);
    return std::stod(parts[format == "--csv" ? 16 : parts.size() - 2]);
}

// Whether a row is of an overloaded receiver: ranked by a margin it does
// not show (CSV's valid field, JSON's "valid", the table's mark).
bool not_valid(const std::string& line, const std::string& format) {
    if (format == "--json" || format == "--jsonl") return line.find("\"valid\":false") != std::string::npos;
    if (format != "--csv") return line.size() >= 8 && line.compare(line.size() - 8, 8, " invalid") == 0;
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts.size() > 19 && parts[19] == "false";
}

// Through the program: a site of filters, feeders, patterns, masts and
// masks, each format listed whole and with --min-margin; the margin's list is the
// whole list's rows that reach it, none lost, in the same order.
TEST(ScanPrune, PathsWithMinMarginLoseNoRowInAnyFormat) {
    const std::filesystem::path dir = sx_test::temp_dir();
    std::ofstream(dir / "filters.csv") << random_filters;
    std::ofstream(dir / "masks.csv") << random_masks;
    std::filesystem::create_directories(dir / "antennas");
    std::ofstream(dir / "antennas" / "panel.msi") << sx_test::pattern_text();
    int compared = 0, noise = 0, blocking = 0;
    for (int round = 0; round < 4; ++round) {
        std::mt19937 rng(90 + round);
        std::ofstream(dir / "site.csv") << random_site(rng);
        for (const std::string format : {"--csv", "--json", "--jsonl", ""}) {
            const std::string args = format + " --filters '" + (dir / "filters.csv").string() + "' --masks '" +
                                     (dir / "masks.csv").string() + "' --antennas '" +
                                     (dir / "antennas").string() + "' '" + (dir / "site.csv").string() + "'";
            ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, args), 0) << sx_test::slurp(dir / "err.txt");
            const auto whole = hit_lines(sx_test::slurp(dir / "out.txt"), format);
            ASSERT_GT(whole.size(), 10u);
            for (const double min_margin : {0.05, 10.05, 30.05}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " " << format << " " << min_margin);
                // The rows of an overloaded receiver may be listed or not, but
                // only as the whole list has them; the others exactly.
                std::vector<std::string> want;
                std::set<std::string> either;
                for (const auto& line : whole)
                    if (not_valid(line, format))
                        either.insert(line);
                    else if (margin_of(line, format) >= min_margin)
                        want.push_back(line);
                ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, args + " --min-margin " + std::to_string(min_margin)), 0);
                std::vector<std::string> shown;
                for (const auto& line : hit_lines(sx_test::slurp(dir / "out.txt"), format))
                    if (!not_valid(line, format))
                        shown.push_back(line);
                    else
                        EXPECT_TRUE(either.count(line)) << line;
                EXPECT_EQ(shown, want);
                compared += !want.empty();
                for (const auto& line : want)
                    noise += line.find("tx-noise") != std::string::npos, blocking += line.find("blocking") != std::string::npos;
            }
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(noise, 5);
    EXPECT_GT(blocking, 5);
}

// The manual's two-antenna mast (LEVELS, "A two-antenna mast, by hand"):
// the blocking row and the overload the program lists, the blocking level
// with a compression point above the carrier, and the noise it leaves out.
TEST(ScanPrune, TheManualsMastByHand) {
    const std::filesystem::path dir = sx_test::temp_dir();
    const std::string site =
        "name,freq,role,bandwidth,power,x,y,z,filter,feeder,selectivity\n"
        "FM,98.1,tx,0.2,60,0,0,52,cavity:500:0.5,1,\n"
        "MIC,602,rx,0.2,,0,0,40,,2,uhf\n";
    const std::string masks = "mask,offset,dbc,bandwidth\nuhf,10,-60,0.2\nuhf,100,-90,0.2\n";
    std::ofstream(dir / "site.csv") << site;
    std::ofstream(dir / "masks.csv") << masks;
    ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir,
                           "--csv --masks '" + (dir / "masks.csv").string() + "' '" + (dir / "site.csv").string() + "'"),
              0)
        << sx_test::slurp(dir / "err.txt");
    // The carrier, +4.74 dBm at the input, is over the default compression
    // point (-12 dBm): the receiver is overloaded, a row of its own ranked
    // after the blocking row, which is ranked by its 21.7 dB but not valid.
    const std::string head =
        "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage,level,margin,origin,"
        "partial,valid,path\n";
    EXPECT_EQ(sx_test::slurp(dir / "out.txt"),
              head + "MIC,602.0,FM,,98.1,-503.9,FM,1,,,,,blocking,false,,,,rx,false,false,vertical+filter+feeder"
                     "(cavity:500:0.5)\n"
                     "MIC,602.0,input,,602.0,0.0,,,,,,,overload,false,,4.7,16.7,rx,false,true,\n");
    // With a compression point above that carrier the blocking level holds.
    std::ofstream(dir / "strong.csv") << "name,freq,role,bandwidth,power,x,y,z,filter,feeder,selectivity,p1db\n"
                                         "FM,98.1,tx,0.2,60,0,0,52,cavity:500:0.5,1,,\n"
                                         "MIC,602,rx,0.2,,0,0,40,,2,uhf,10\n";
    ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir,
                           "--csv --masks '" + (dir / "masks.csv").string() + "' '" + (dir / "strong.csv").string() + "'"),
              0)
        << sx_test::slurp(dir / "err.txt");
    EXPECT_EQ(sx_test::slurp(dir / "out.txt"),
              head + "MIC,602.0,FM,,98.1,-503.9,FM,1,,,,,blocking,false,,-85.3,21.7,rx,false,true,vertical+filter+feeder"
                     "(cavity:500:0.5)\n");
    const rf::Site s = rf::read_site(site, "site.csv");
    const rf::Levels levels(s, rf::Isolations::none(s), 1e6, {}, std::make_shared<rf::PathLibrary>());
    // 60 dBm + 4.74 - 55.26 at 98.1 MHz, less 90 dB of selectivity.
    EXPECT_NEAR(60 - levels.coupling_tx_rx(0, 0, 98.1e6), 4.7388179800141685, 1e-9);
    EXPECT_NEAR(rf::tx_noise_level(levels, s, rf::default_mask(), 0, 0, 1e6), -187.9814886025789, 1e-9);
}

// A filter whose name holds a comma and a quote: the path column quoted
// in CSV and escaped in JSON, the same text in both.
TEST(ScanPrune, PathColumnQuotedAndEscaped) {
    const std::filesystem::path dir = sx_test::temp_dir();
    std::ofstream(dir / "site.csv") << "name,freq,role,power,x,y,z,filter,feeder\n"
                                       "A,100,tx,50,0,0,0,\"lp,\"\"x\"\"\",\nB,101,tx,50,30,0,0,,\nR,99,rx,,0,40,0,,1\n";
    std::ofstream(dir / "filters.csv") << "filter,offset,attenuation\n\"lp,\"\"x\"\"\",0,1\n";
    const std::string inputs = " --orders 3 --filters '" + (dir / "filters.csv").string() + "' '" + (dir / "site.csv").string() + "'";
    ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, "--csv" + inputs), 0) << sx_test::slurp(dir / "err.txt");
    EXPECT_NE(sx_test::slurp(dir / "out.txt").find(",false,\"free-space+filter+feeder(lp,\"\"x\"\")\"\n"), std::string::npos)
        << sx_test::slurp(dir / "out.txt");
    ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, "--jsonl" + inputs), 0);
    EXPECT_NE(sx_test::slurp(dir / "out.txt").find("\"path\":\"free-space+filter+feeder(lp,\\\"x\\\")\"}\n"),
              std::string::npos)
        << sx_test::slurp(dir / "out.txt");
}

}  // namespace
