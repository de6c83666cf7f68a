// The level model worked by hand: couplings from positions and from given
// isolations, the products made in a receiver and in a transmitter, the
// isolation file, and the bounds that a search may prune with.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/reach.h"
#include "rf/site.h"
#include "scan/hit_levels.h"
#include "scan/search.h"

namespace {

using rf::Levels;
using rf::Origin;
using rf::Term;

constexpr double c = 299792458.0;
constexpr double pi = 3.14159265358979323846;
constexpr double wgs84_a = 6378137.0;
const double wgs84_e2 = (1 / 298.257223563) * (2 - 1 / 298.257223563);

double hand_fspl(double metres, double hz) { return 20 * std::log10(4 * pi * metres * hz / c); }

// A site and its isolations, kept together for a Levels.
struct Fixture {
    rf::Site site;
    rf::Isolations iso;
    Levels levels;
    Fixture(const std::string& site_text, const std::string& iso_text, double unit = 1e6, rf::Figures f = {})
        : site(rf::read_site(site_text, "site.csv")),
          iso(iso_text.empty() ? rf::Isolations::none(site) : rf::read_isolations(iso_text, "iso.csv", site)),
          levels(site, iso, unit, f) {}
};

TEST(Levels, MixingTermOfEachCoefficientPattern) {
    struct Case {
        std::vector<int> k;
        double db;
    };
    const Case cases[] = {
        {{2, -1}, 0},                        // the two-tone third order, where IIP3 is defined
        {{1, 1, -1}, 20 * std::log10(2.0)},  // three tones: 6.02 dB more
        {{1, 1}, 0},        {{1, -1}, 0},    // second order
        {{3, -2}, 0},                        // balanced fifth order
        {{4, -1}, 20 * std::log10(0.5)},     // 5!/4! = 5 against 10
        {{3, -1, -1}, 20 * std::log10(2.0)}, {{2, 2, -1}, 20 * std::log10(3.0)},
        {{3, 1}, 20 * std::log10(4.0 / 6)},  {{5, -2}, 20 * std::log10(21.0 / 35)},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(::testing::PrintToString(t.k));
        EXPECT_NEAR(rf::mixing_db(t.k), t.db, 1e-12);
    }
}

TEST(Levels, FreeSpaceCouplingAndItsOneWavelengthFloor) {
    // 50 m at 100 MHz, gains 2.15 and 3 dBi.
    EXPECT_NEAR(rf::free_space_coupling(50, 100e6, 2.15, 3), 46.42718330860375 - 5.15, 1e-9);
    // Closer than a wavelength (3 m at 100 MHz) counts as one: 20·log10(4π).
    for (double d : {0.0, 1.0, c / 100e6})
        EXPECT_NEAR(rf::free_space_coupling(d, 100e6, 0, 0), 21.984197280441926, 1e-9) << d;
    EXPECT_GT(rf::free_space_coupling(3.1, 100e6, 0, 0), 21.99);
}

// Geographic positions are points on the WGS84 ellipsoid: along the
// equator and along a meridian short lines equal the geodesic arcs a·Δλ
// and a(1-e²)·Δφ, which a sphere would miss by metres.
TEST(Levels, DistancesOnTheEllipsoid) {
    using F = rf::Position::Frame;
    auto geo = [](double lat, double lon, double h) { return rf::Position{F::geographic, 0, 0, 0, lat, lon, h}; };
    const double along_equator = wgs84_a * 0.01 * pi / 180;                 // 1113.1949 m
    const double along_meridian = wgs84_a * (1 - wgs84_e2) * 0.01 * pi / 180;  // 1105.7428 m
    EXPECT_NEAR(rf::distance(geo(0, 0, 0), geo(0, 0.01, 0)), along_equator, 1e-3);
    EXPECT_NEAR(rf::distance(geo(0, 0, 0), geo(0.01, 0, 0)), along_meridian, 1e-3);
    EXPECT_NEAR(rf::distance(geo(51.5, -0.12, 10), geo(51.5, -0.12, 40)), 30, 1e-6);  // one mast
    // Across a site at ground level the line of sight is the geodesic to a
    // fraction of a millimetre (5.6 km here).
    double s12 = 0;
    GeographicLib::Geodesic::WGS84().Inverse(48.10, 11.50, 48.13, 11.56, s12);
    EXPECT_NEAR(rf::distance(geo(48.10, 11.50, 0), geo(48.13, 11.56, 0)), s12, 1e-3);
    const rf::Position local{F::local, 30, 40, 0, 0, 0, 0}, origin{};
    EXPECT_DOUBLE_EQ(rf::distance(local, origin), 50);
    EXPECT_TRUE(std::isnan(rf::distance(local, geo(0, 0, 0))));
}

TEST(Levels, CouplingFromPositions) {
    {
        Fixture s("name,freq,role,gain,x,y,z\nA,100,tx,2.15,0,0,10\nR,150,rx,3,30,40,10\n", "");
        EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 100e6), hand_fspl(50, 100e6) - 5.15, 1e-9);
        // The carried signal's own frequency: 150 MHz is 20·log10(1.5) more.
        EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 150e6), hand_fspl(50, 150e6) - 5.15, 1e-9);
    }
    {
        // kHz: the same 100 MHz.
        Fixture s("name,freq,role,x,y,z\nA,100000,tx,0,0,0\nR,100000,rx,0,50,0\n", "", 1e3);
        Levels::AtReceiver at;
        s.levels.fill(at, 0, Levels::Row::whole);
        EXPECT_NEAR(at.coupling[0], hand_fspl(50, 100e6), 1e-9);
    }
    {
        // Two antennas 0.01° apart on the equator, 10 m up (well within
        // their horizon), at 100 MHz.
        Fixture s("name,freq,role,lat,lon,height\nA,100,tx,0,0,10\nR,100,rx,0,0.01,10\n", "");
        EXPECT_NEAR(s.levels.coupling_tx_rx(0, 0, 100e6), hand_fspl((wgs84_a + 10) * 0.01 * pi / 180, 100e6), 1e-6);
    }
    {
        // A repeater's two rows on one antenna: one wavelength's loss,
        // unless the duplexer's isolation is given.
        const std::string site = "name,freq,role,x,y,z\nRep,146.94,tx,5,5,30\nRep,146.34,rx,5,5,30\n";
        EXPECT_NEAR(Fixture(site, "").levels.coupling_tx_rx(0, 0, 146.94e6), 21.984197280441926, 1e-9);
        EXPECT_EQ(Fixture(site, "a,b,isolation\nRep,Rep,75\n").levels.coupling_tx_rx(0, 0, 146.94e6), 75);
    }
}

// The reach: free space within the horizon of the two antennas, nothing
// beyond it or beyond the radius, and one location always coupled.
TEST(Levels, CouplingWithinReachOnly) {
    struct Case {
        const char* what;
        double metres, h_tx, h_rx;  // the receiver due east of the transmitter
        double radius_km;           // < 0: none
        bool couples;
    };
    // The horizon of 25 m and 16 m masts: 4.12·(5 + 4) km = 37.08 km.
    const Case cases[] = {
        {"within the horizon", 37000, 25, 16, -1, true},
        {"beyond the horizon", 37200, 25, 16, -1, false},
        {"within the radius", 9000, 25, 16, 10, true},
        {"beyond the radius", 11000, 25, 16, 10, false},
        {"antennas on the ground, one location", 900, 0, 0, -1, true},
        {"antennas on the ground, two locations", 1100, 0, 0, -1, false},
        {"a radius below one location", 600, 25, 16, 0.5, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        for (const bool geographic : {false, true}) {
            // A degree of longitude on the equator is 111,319.49 m.
            const std::string rows =
                geographic ? "name,freq,role,lat,lon,height\nA,150,tx,0,0," + std::to_string(t.h_tx) +
                                 "\nR,151,rx,0," + std::to_string(t.metres / 111319.49079327357) + "," +
                                 std::to_string(t.h_rx) + "\n"
                           : "name,freq,role,x,y,z\nA,150,tx,0,0," + std::to_string(t.h_tx) + "\nR,151,rx," +
                                 std::to_string(t.metres) + ",0," + std::to_string(t.h_rx) + "\n";
            Fixture s(rows, "");
            if (t.radius_km >= 0) s.site.radius = t.radius_km * 1000;
            const double loss = s.levels.coupling_tx_rx(0, 0, 150e6);
            const double d = rf::distance(*s.site.tx[0].position, *s.site.rx[0].position);
            if (t.couples) EXPECT_NEAR(loss, hand_fspl(d, 150e6), 1e-9);
            else EXPECT_EQ(loss, std::numeric_limits<double>::infinity());
            EXPECT_EQ(rf::in_reach(s.site.tx[0], s.site.rx[0], s.site.radius), t.couples);
            // A given isolation is a measured figure: it holds at any distance.
            Fixture given(rows, "a,b,isolation\nA,R,80\n");
            if (t.radius_km >= 0) given.site.radius = t.radius_km * 1000;
            EXPECT_EQ(given.levels.coupling_tx_rx(0, 0, 150e6), 80);
        }
    }
}

// 2A - B at a receiver 99 MHz, with given isolations: A 50 dBm through
// 60 dB, B 47 dBm through 55 dB, IIP3 0 dBm.
const std::string two_tone_site =
    "name,freq,role,power,iip3,threshold,tal,isolator\n"
    "A,100,tx,50,,,,\n"
    "B,101,tx,47,,,,\n"
    "R,99,rx,,0,-110,,\n";
const std::string two_tone_iso = "a,b,isolation\nA,R,60\nB,R,55\nA,B,30\n";

TEST(Levels, ReceiverThirdOrderTwoTone) {
    Fixture s(two_tone_site, two_tone_iso);
    const Term terms[] = {{0, 2}, {1, -1}};
    const auto level = s.levels.level_of(0, terms);
    ASSERT_TRUE(level);
    // 2·(50 - 60) + (47 - 55) - 2·0 = -28 dBm.  In A's stage the product is
    // 47 - 30 - 0 - 10 (default turn-around loss) - 60 = -53 dBm: weaker.
    EXPECT_NEAR(level->level, -28, 1e-9);
    EXPECT_EQ(level->origin, Origin::rx);
    EXPECT_FALSE(level->partial);
    EXPECT_NEAR(level->level - s.levels.threshold(0), 82, 1e-9);  // the margin
}

// The scan's own hit, with its coefficients and transmitters as the search
// keeps them: the calculator's FM case at 101.3.
TEST(Levels, OfAScanHit) {
    Fixture s("name,freq,role,power,iip3\nF1,98.9,tx,50,\nF2,96.5,tx,47,\nlink,101.3,rx,,0\n",
              "a,b,isolation\nF1,link,60\nF2,link,55\nF1,F2,30\n");
    rf::Pool pool(1);
    const auto hits = scan::find_hits(s.site, rf::Orders{}, pool);
    ASSERT_EQ(hits.size(), 1u);
    Levels::AtReceiver at;
    s.levels.fill(at, hits[0].rx);
    const auto level = scan::level_of(s.levels, at, hits[0]);
    ASSERT_TRUE(level);
    EXPECT_NEAR(level->level, 2 * (50 - 60) + (47 - 55) - 2 * 0, 1e-9);
    EXPECT_EQ(level->origin, Origin::rx);
}

TEST(Levels, TransmitterProductThroughIsolatorAndTurnAroundLoss) {
    // B leaks into A through 10 dB of coupling and A's 20 dB isolator, the
    // product leaves A 13 dB lower and reaches R through 30 dB:
    // 47 - 10 - 20 - 13 - 30 = -26 dBm.  In R: 2·20 + (47 - 80) - 2·20 = -33.
    Fixture s("name,freq,role,power,iip3,tal,isolator\nA,100,tx,50,,13,20\nB,101,tx,47,,,\nR,99,rx,,20,,\n",
              "a,b,isolation\nA,R,30\nB,R,80\nA,B,10\n");
    const Term terms[] = {{1, -1}, {0, 2}};  // either order of the terms
    const auto level = s.levels.level_of(0, terms);
    ASSERT_TRUE(level);
    EXPECT_NEAR(level->level, -26, 1e-9);
    EXPECT_EQ(level->origin, Origin::tx);
    // The fifth order 4A - B: a step of 10 dB more loss in A.
    const Term fifth[] = {{0, 4}, {1, -1}};
    EXPECT_NEAR(s.levels.level_of(0, fifth)->level, -36, 1e-9);
    EXPECT_EQ(s.levels.turn_around(0, 7), 33);
    EXPECT_EQ(s.levels.turn_around(1, 3), 10);  // the default
}

// n terms of coefficient ±k, of the transmitters 0, 1 and 2 in turn.
std::vector<Term> many_terms(int n, int k) {
    std::vector<Term> terms;
    for (int j = 0; j < n; ++j) terms.push_back({static_cast<std::uint32_t>(j % 3), j % 2 ? -k : k});
    return terms;
}

// The three transmitters' levels at R: -20, -25, -30 dBm; IIP3 5 dBm,
// IIP2 30 dBm.
TEST(Levels, ReceiverProductsOfEachShape) {
    Fixture s("name,freq,role,power,iip2,iip3\nA,100,tx,30,,\nB,101,tx,25,,\nC,103,tx,20,,\nR,98,rx,,30,5\n",
              "a,b,isolation\nA,R,50\nB,R,50\nC,R,50\n");
    // Every product of up to three terms a transmitter could make too, by
    // the rules of its stage, and there the couplings between transmitters
    // are missing: each level is partial.  Past three terms no rule makes
    // one in a transmitter at all: partial too.
    struct Case {
        std::vector<Term> terms;
        double level;
        bool partial;
    };
    const Case cases[] = {
        {{{0, 1}, {1, 1}, {2, -1}}, -20 - 25 - 30 - 2 * 5 + 20 * std::log10(2.0), true},  // 6.02 dB above
        {{{0, 3}, {1, -2}}, 3 * -20 + 2 * -25 - 4 * 5, true},                             // fifth order
        {{{0, 3}, {1, -1}, {2, -1}}, 3 * -20 - 25 - 30 - 4 * 5 + 20 * std::log10(2.0), true},
        {{{0, 4}, {1, -1}}, 4 * -20 - 25 - 4 * 5 + 20 * std::log10(0.5), true},
        {{{0, 1}, {1, -1}}, -20 - 25 - 30, true},                                           // even: IIP2
        // Products of many terms, the three taken in turn (A four times):
        // ten of ±2, the mixing term 10!·10!/(2!)^10; sixteen of ±1, 8!·8!.
        {many_terms(10, 2), 2 * (4 * -20 + 3 * -25 + 3 * -30) - 19 * 30 + 20 * std::log10(std::pow(3628800.0, 2) / 1024),
         true},
        {many_terms(16, 1), (6 * -20 + 5 * -25 + 5 * -30) - 15 * 30 + 20 * std::log10(std::pow(40320.0, 2)), true},
    };
    Levels::AtReceiver at;
    s.levels.fill(at, 0);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.level);
        const auto level = s.levels.level_of(at, t.terms);
        ASSERT_TRUE(level);
        EXPECT_NEAR(level->level, t.level, 1e-9);
        EXPECT_EQ(level->origin, Origin::rx);  // no transmitter couplings given
        EXPECT_EQ(level->partial, t.partial);
    }
}

TEST(Levels, UnknownWhereAPowerOrACouplingIsMissing) {
    // C has no power, D no coupling to R; A and B are known, but not to
    // each other.
    Fixture s("name,freq,role,power\nA,100,tx,30\nB,101,tx,25\nC,103,tx,\nD,104,tx,40\nR,98,rx,\n",
              "a,b,isolation\nA,R,50\nB,R,50\nC,R,50\nC,A,20\n");
    auto level = [&](std::vector<Term> terms) { return s.levels.level_of(0, terms); };
    EXPECT_FALSE(level({{0, 1}, {1, 1}, {3, -1}}));    // D's coupling
    EXPECT_FALSE(level({{0, 1}, {1, 1}, {2, -1}}));    // C's power, and three tones have no transmitter product
    // 2A - C: C's power is missing in both places.  2C - A: A's signal
    // reaches C, so the product made in C counts alone, as partial.
    EXPECT_FALSE(level({{0, 2}, {2, -1}}));
    const auto in_c = level({{2, 2}, {0, -1}});
    ASSERT_TRUE(in_c);
    EXPECT_EQ(in_c->origin, Origin::tx);
    EXPECT_TRUE(in_c->partial);
    EXPECT_NEAR(in_c->level, 30 - 20 - 10 - 50, 1e-9);
}

TEST(Levels, DefaultsAndWhoTakesThem) {
    Fixture s("name,freq,role,threshold,iip2,tal\nA,100,tx,,,6\nB,101,tx,,,\nR,99,rx,-120,,\nS,98,rx,,40,\n", "");
    const rf::Figures f;
    EXPECT_EQ(s.levels.threshold(0), -120);
    EXPECT_EQ(s.levels.threshold(1), f.threshold);
    EXPECT_EQ(s.levels.intercept(1, 2), 40);
    EXPECT_EQ(s.levels.intercept(1, 4), 40);
    EXPECT_EQ(s.levels.intercept(1, 5), f.iip3);
    EXPECT_EQ(s.levels.intercept(0, 2), f.iip2);
    const auto d = s.levels.defaulted();
    EXPECT_EQ(d.threshold, 1u);
    EXPECT_EQ(d.iip2, 1u);
    EXPECT_EQ(d.iip3, 2u);
    EXPECT_EQ(d.tal, 1u);
    EXPECT_EQ(rf::unit_factor("MHz"), 1e6);
    EXPECT_EQ(rf::unit_factor("khz"), 1e3);
    EXPECT_EQ(rf::unit_factor("GHz"), 1e9);
    EXPECT_EQ(rf::unit_factor("Hz"), 1.0);
    EXPECT_FALSE(rf::unit_factor("MHZz"));
    EXPECT_FALSE(rf::unit_factor(""));
    // The summary's warning names the figures in use.
    const std::string warning = rf::levels_warning(f);
    EXPECT_NE(warning.find("only as good as"), std::string::npos);
    EXPECT_NE(warning.find("threshold -107 dBm, IIP3 -2 dBm, IIP2 +33 dBm, turn-around loss 10 dB"), std::string::npos)
        << warning;
    rf::Figures other;
    other.threshold = -118.5;
    EXPECT_NE(rf::levels_warning(other).find("threshold -118.5 dBm"), std::string::npos);
}

TEST(Isolations, ReadBothWaysAndWinOverPositions) {
    const auto site = rf::read_site(
        "name,freq,role,x,y,z\nA,100,tx,0,0,0\nB,101,tx,0,10,0\nRep,146.9,tx,0,20,0\nRep,146.3,rx,0,20,0\nR,99,rx,0,30,0\n",
        "site.csv");
    const auto iso = rf::read_isolations("\xEF\xBB\xBF" "A,B,Isolation,notes\r\nB,A,45,measured\r\n\r\nR,A,61.5\nRep,A,40\nA,B,45\nR,Rep,50\n",
                                         "iso.csv", site);
    EXPECT_EQ(iso.tx_tx(0, 1), 45);
    EXPECT_EQ(iso.tx_tx(1, 0), 45);
    EXPECT_EQ(iso.tx_rx(0, 1), 61.5);
    EXPECT_FALSE(iso.tx_rx(1, 1));
    // The repeater's name stands for both of its rows.
    EXPECT_EQ(iso.tx_tx(2, 0), 40);
    EXPECT_EQ(iso.tx_rx(0, 0), 40);
    // Between two receivers it is the path of one's oscillator into the
    // other, both ways, and no transmitter's.
    EXPECT_EQ(iso.tx_rx(2, 1), 50);
    EXPECT_FALSE(iso.tx_rx(2, 0));
    EXPECT_EQ(iso.rx_rx(0, 1), 50);
    EXPECT_EQ(iso.rx_rx(1, 0), 50);
    EXPECT_FALSE(iso.rx_rx(0, 0));
    const Levels levels(site, iso, 1e6);
    EXPECT_EQ(levels.coupling_tx_rx(0, 1, 100e6), 61.5);
    EXPECT_NEAR(levels.coupling_tx_rx(1, 1, 101e6), hand_fspl(20, 101e6), 1e-9);
}

// The isolation file reads the same whatever the run looks at: with the
// receivers replaced by a --victim, or every transmitter a receiver too, its
// names are the site file's (a receiver the run leaves out among them) and
// its isolations go to the run's stations; separated by semicolons, it
// takes decimal commas as the site file does.
TEST(Isolations, ReadTheSameInEveryMode) {
    const auto file = rf::read_site("name;freq;role\nA;100;tx\nB;101;tx\nRep;146,9;txrx\nU;99;rx\n", "site.csv");
    const std::string text = "a;b;isolation\nRep;Rep;70,5\nA;U;61,5\nA;B;45\nA;Rep;40\n";
    // As the file is: Rep's duplexer, A to U and to Rep.
    const auto whole = rf::read_isolations(text, "iso.csv", file);
    EXPECT_EQ(whole.tx_rx(2, 0), 70.5);
    EXPECT_EQ(whole.tx_rx(0, 1), 61.5);
    EXPECT_EQ(whole.tx_tx(0, 1), 45);
    EXPECT_EQ(whole.tx_rx(0, 0), 40);

    // One victim in place of the file's receivers: nothing to file under it.
    rf::Site victim = file;
    victim.rx = {rf::Station{"victim", 150, 0, 0}};
    const auto one = rf::read_isolations(text, "iso.csv", victim, &file.rx);
    EXPECT_FALSE(one.tx_rx(0, 0));
    EXPECT_FALSE(one.tx_rx(2, 0));
    EXPECT_EQ(one.tx_tx(0, 1), 45);
    EXPECT_EQ(one.tx_tx(2, 0), 40);

    // Every transmitter a receiver too: the receiver B takes A's isolation.
    rf::Site all = file;
    rf::Station b_rx = file.tx[1];
    all.rx.push_back(b_rx);
    const auto every = rf::read_isolations(text, "iso.csv", all, &file.rx);
    EXPECT_EQ(every.tx_rx(0, 2), 45);
    EXPECT_EQ(every.tx_rx(0, 1), 61.5);
    EXPECT_EQ(every.tx_rx(2, 0), 70.5);

    // And what the file gets wrong is wrong in every mode.
    for (const rf::Site* run : {&file, static_cast<const rf::Site*>(&victim), static_cast<const rf::Site*>(&all)}) {
        const auto* rx = run == &file ? nullptr : &file.rx;
        EXPECT_THROW(rf::read_isolations("a,b,isolation\nA,X,40\n", "iso.csv", *run, rx), rf::InputError);
        EXPECT_THROW(rf::read_isolations("a,b,isolation\nB,B,40\n", "iso.csv", *run, rx), rf::InputError);
    }
}

TEST(Isolations, BadLines) {
    const auto site = rf::read_site("name,freq,role\nA,100,tx\nB,101,tx\nRep,146.9,tx\nRep,146.3,rx\nR,99,rx\n", "s.csv");
    struct Case {
        std::string text, message;
    };
    const Case cases[] = {
        {"", "iso.csv:1: no header line (a,b,isolation)"},
        {"a,b\nA,B\n", "iso.csv:1: the header has no column 'isolation'"},
        {"a,b,isolation\nA,X,40\n", "iso.csv:2: unknown station 'X'"},
        {"a,b,isolation\nA,B,40\n\nA,B,forty\n", "iso.csv:4: isolation 'forty' is not a number"},
        {"a,b,isolation\nA,B,-40\n", "iso.csv:2: negative isolation '-40' (the loss between the antennas, in dB)"},
        {"a,b,isolation\nA,B,1e999\n", "iso.csv:2: isolation '1e999' is out of range"},
        {"a,b,isolation\nA,B,\n", "iso.csv:2: no isolation"},
        {"a,b,isolation\n,B,40\n", "iso.csv:2: no station name"},
        {"a,b,isolation\nA,A,40\n", "iso.csv:2: an isolation of 'A' from itself"},
        {"a,b,isolation\nA,B,40\nB,A,41\n", "iso.csv:3: the isolation of 'B' and 'A' is given on line 2 as another value"},
        {"a,b,isolation\nA,B,40,x\n", "iso.csv:2: 4 fields where the header has 3"},
        {"a,b,isolation\n\"A,B,40\n", "iso.csv:2: unterminated quoted field"},
        {"a,b,isolation\nA," + std::string(70, 'Q') + ",3\n", "iso.csv:2: unknown station '" + std::string(59, 'Q') + "\xE2\x80\xA6'"},
        {"a,b,isolation\rA,B,40\rA,R,x\r", "iso.csv:3: isolation 'x' is not a number"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.text);
        try {
            rf::read_isolations(t.text, "iso.csv", site);
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), t.message);
        }
    }
}

// On random sites with positions, powers and a few given isolations, every
// product of orders 2 to 7 at every receiver stays within the bound of its
// order and the bound of each of its terms, and a transmitter that
// may_reach leaves out takes part in none that reaches the cut.
TEST(Levels, BoundsHoldForEveryProduct) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> place(-200, 200), power(-30, 60), freq(90, 110), gain(-3, 12);
    int checked = 0, reached = 0, tx_made = 0, left_out = 0, beyond_two_tone = 0;
    // One site of a few hundred metres, then stations spread over tens of
    // kilometres, many pairs beyond their horizon or the radius.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const bool spread = round >= 20;
        const double scale = spread ? 150 : 1;
        std::string text = "name,freq,role,bandwidth,power,gain,x,y,z,tal,isolator,iip3\n";
        // Wide transmitters, for wide windows that many products hit.
        const int n = 9, rxs = 3;
        for (int i = 0; i < n; ++i)
            text += "T" + std::to_string(i) + "," + std::to_string(freq(rng)) + ",tx,1.5," +
                    std::to_string(power(rng)) + "," + std::to_string(gain(rng)) + "," +
                    std::to_string(scale * place(rng)) + "," + std::to_string(scale * place(rng)) + "," +
                    std::to_string(place(rng) / 10 + 20) + "," + (i % 2 ? "8" : "") + "," + (i % 3 ? "" : "25") +
                    ",\n";
        for (int r = 0; r < rxs; ++r)
            text += "R" + std::to_string(r) + "," + std::to_string(freq(rng)) + ",rx,0.02,,5," +
                    std::to_string(scale * place(rng)) + "," + std::to_string(scale * place(rng)) + ",15,,," +
                    (r % 2 ? "-10" : "") + "\n";
        Fixture s(text, "a,b,isolation\nT0,R0,20\nT1,T2,15\nT3,R1,90\n");
        if (round % 2 == 1 && spread) s.site.radius = 20e3;
        rf::Pool pool(2);
        s.levels.prepare_bounds(pool);
        const double min_margin = 75;
        const auto reach = s.levels.may_reach(min_margin, rf::Orders{0x3FCu}, pool);
        left_out += static_cast<int>(std::count(reach.begin(), reach.end(), false));
        Levels::AtReceiver at, lazy;  // the lazy row serves each receiver in turn
        for (std::uint32_t r = 0; r < rxs; ++r) {
            s.levels.fill(at, r, Levels::Row::bounds);
            s.levels.fill(lazy, r);
            const double cut = s.levels.threshold(r) + min_margin;
            // What hits lies within the window of the highest order.
            const auto& rx = s.site.rx[r];
            const double slack = rf::window_slack(rx.freq, rx.bandwidth, 1.5, 9);
            auto check = [&](std::vector<Term> terms) {
                int p = 0;
                double f = 0;
                for (const Term& t : terms) p += std::abs(t.k), f += t.k * s.site.tx[t.tx].freq;
                if (!rf::in_window(f, rx.freq, slack)) return;
                const auto level = s.levels.level_of(at, terms);
                ASSERT_TRUE(level);
                reached += level->level >= cut;
                tx_made += level->origin == Origin::tx;
                // Made in a transmitter by more than one injected signal:
                // three tones, or a coefficient above one injected.
                const bool one_injected = terms.size() == 2 && (std::abs(terms[0].k) == 1 || std::abs(terms[1].k) == 1);
                beyond_two_tone += level->origin == Origin::tx && !one_injected;
                const auto direct = s.levels.level_of(r, terms);
                if (std::isinf(level->level)) EXPECT_EQ(level->level, direct->level);  // nothing couples
                else EXPECT_NEAR(level->level, direct->level, 1e-9);
                EXPECT_DOUBLE_EQ(level->level, s.levels.level_of(lazy, terms)->level);
                EXPECT_LE(level->level, s.levels.bound(at, p));
                for (const Term& t : terms) {
                    EXPECT_LE(level->level, s.levels.bound_with(at, p, t.tx, std::abs(t.k)));
                    std::vector<double> all(n);
                    s.levels.bounds_with(at, p, std::abs(t.k), all);
                    EXPECT_EQ(all[t.tx], s.levels.bound_with(at, p, t.tx, std::abs(t.k)));
                    if (level->level >= cut) {
                        EXPECT_TRUE(reach[t.tx]) << t.tx;
                    }
                }
                ++checked;
            };
            for (std::uint32_t a = 0; a < n; ++a)
                for (std::uint32_t b = 0; b < n; ++b) {
                    if (a == b) continue;
                    for (int ka = 1; ka <= 6; ++ka)
                        for (int kb = -6; kb <= 6; ++kb)
                            if (kb != 0 && ka + std::abs(kb) <= 7) check({{a, ka}, {b, kb}});
                    for (std::uint32_t c3 = b + 1; c3 < n; ++c3)
                        if (c3 != a) check({{a, 1}, {b, 1}, {c3, -1}}), check({{a, 3}, {b, -1}, {c3, -1}});
                }
        }
    }
    // The cases cover both sides of the cut and both places.
    EXPECT_GT(checked, 5000);
    EXPECT_GT(reached, 100);
    EXPECT_GT(tx_made, 100);
    EXPECT_GT(beyond_two_tone, 10);
    EXPECT_GT(left_out, 5);
}

TEST(Levels, BoundsGiveWayToUnknownLevels) {
    Fixture s("name,freq,role,power,x,y,z\nA,100,tx,50,0,0,0\nB,101,tx,,0,5,0\nR,99,rx,,0,9,0\n", "");
    rf::Pool pool(1);
    s.levels.prepare_bounds(pool);
    Levels::AtReceiver at;
    s.levels.fill(at, 0, Levels::Row::bounds);
    EXPECT_TRUE(at.any_unknown);
    EXPECT_EQ(s.levels.bound(at, 3), std::numeric_limits<double>::infinity());
    std::vector<double> each(2);
    s.levels.bounds_with(at, 3, 2, each);
    EXPECT_EQ(each, std::vector<double>(2, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(s.levels.may_reach(1000, rf::Orders{}, pool), std::vector<bool>(2, true));
}

}  // namespace
