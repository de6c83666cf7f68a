// The model's limits and every mechanism's level, each worked by hand on a
// small site of given isolations: the threshold from a noise figure, the
// overload of a receiver, harmonics, image and half-IF responses, local
// oscillators, IF and near-carrier spacing, the products made in a
// transmitter beyond (p-1)·A ± B, and the manual's table of defaults
// against the code's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/site.h"

namespace {

using rf::Levels;
using rf::Origin;
using rf::Term;

struct Fixture {
    rf::Site site;
    rf::Isolations iso;
    Levels levels;
    Fixture(const std::string& site_text, const std::string& iso_text, rf::Figures f = {})
        : site(rf::read_site(site_text, "site.csv")),
          iso(rf::read_isolations(iso_text, "iso.csv", site)),
          levels(site, iso, 1e6, f) {}
};

const double db2 = 20 * std::log10(2.0);  // A + B - C over 2A - B

// R: a receiver of 25 kHz with a noise figure and an IF, 60 dB from A
// (40 dBm) and 70 dB from B (30 dBm): A arrives at -20 dBm, B at -40.
// Q takes A as loud as R does, but its p1db is -25 dBm.  S is a receiver
// 40 dB from R, on R's oscillator.
const char* const site_text =
    "name,freq,role,bandwidth,power,harmonics,nf,threshold,iip2,iip3,p1db,if,image_rejection,spurious_rejection,"
    "lo_leak,if_rejection,acs\n"
    "A,100,tx,,40,50,,,,,,,,,,,\n"
    "B,101,tx,,30,,,,,,,,,,,,\n"
    "R,98,rx,0.025,,,8,,30,0,,10.7,60,50,-60,65,55\n"
    "Q,98.5,rx,0.025,,,8,-120,,,-25,,,,,,\n"
    "S,87.3,rx,0.025,,,,,,,,,,,,,\n";
const char* const iso_text = "a,b,isolation\nA,R,60\nB,R,70\nA,Q,60\nR,S,40\n";

TEST(LevelsModel, ThresholdFromTheNoiseFloor) {
    // N = -174 + 10·log10(25 kHz) + 8 dB; the threshold N + I/N.
    const double n = -174 + 10 * std::log10(25e3) + 8;
    EXPECT_NEAR(rf::noise_floor(25e3, 8), -122.0206, 1e-4);
    struct Case {
        double criterion, threshold_r;
    };
    for (const Case c : {Case{-6, n - 6}, Case{-10, n - 10}, Case{0, n}}) {
        rf::Figures f;
        f.criterion = c.criterion;
        const Fixture s(site_text, iso_text, f);
        EXPECT_NEAR(s.levels.threshold(0), c.threshold_r, 1e-9) << c.criterion;
        EXPECT_EQ(s.levels.threshold_source(0), rf::ThresholdSource::noise);
        // A given threshold wins over a noise figure; neither: the default.
        EXPECT_EQ(s.levels.threshold(1), -120);
        EXPECT_EQ(s.levels.threshold_source(1), rf::ThresholdSource::given);
        EXPECT_EQ(s.levels.threshold(2), f.threshold);
        EXPECT_EQ(s.levels.threshold_source(2), rf::ThresholdSource::assumed);
        const auto d = s.levels.defaulted();
        EXPECT_EQ(d.threshold, 1u);
        EXPECT_EQ(d.from_noise, 1u);
    }
    EXPECT_STREQ(rf::threshold_source_name(rf::ThresholdSource::noise), "noise");
    EXPECT_STREQ(rf::threshold_source_name(rf::ThresholdSource::assumed), "default");
}

TEST(LevelsModel, OverloadAtTheCompressionPoint) {
    const Fixture s(site_text, iso_text);
    // R: -20 and -40 dBm, a total of -20 + 10·log10(1.01); p1db IIP3 - 10.
    const auto at_r = s.levels.carriers_at(0);
    ASSERT_EQ(at_r.size(), 2u);
    EXPECT_EQ(at_r[0].tx, 0u);
    EXPECT_NEAR(at_r[0].level, -20, 1e-9);
    EXPECT_NEAR(at_r[1].level, -40, 1e-9);
    EXPECT_NEAR(s.levels.input_total(0), -20 + 10 * std::log10(1.01), 1e-9);
    EXPECT_EQ(s.levels.p1db(0), -10);
    EXPECT_FALSE(s.levels.overloaded(0));
    // Q: A alone at -20 dBm, over its given p1db of -25: overloaded, and
    // its levels are not valid; S hears nothing it can work out.
    EXPECT_NEAR(s.levels.input_total(1), -20, 1e-9);
    EXPECT_EQ(s.levels.p1db(1), -25);
    EXPECT_TRUE(s.levels.overloaded(1));
    EXPECT_TRUE(s.levels.carriers_at(2).empty());
    EXPECT_TRUE(std::isnan(s.levels.input_total(2)));
    EXPECT_FALSE(s.levels.overloaded(2));
    Levels::AtReceiver q;
    s.levels.fill(q, 1);
    const auto spaced = s.levels.spacing_level(q, 0);
    ASSERT_TRUE(spaced);
    EXPECT_FALSE(spaced->valid);
    Levels::AtReceiver r;
    s.levels.fill(r, 0);
    EXPECT_TRUE(s.levels.spacing_level(r, 0)->valid);
}

TEST(LevelsModel, EveryMechanismByHand) {
    const Fixture s(site_text, iso_text);
    Levels::AtReceiver r;
    s.levels.fill(r, 0);
    struct Case {
        const char* what;
        std::optional<rf::Level> level;
        double want;
        Origin origin;
    };
    const rf::Level carrier{-20, Origin::tx, false};
    const Case cases[] = {
        // A's harmonics 50 dB below its 40 dBm, through the 60 dB isolation
        // (which holds at every frequency); B's the default 60 dB below.
        {"harmonic 2 of A", s.levels.harmonic_level(r, 0, 2), 40 - 50 - 60, Origin::tx},
        {"harmonic 3 of B", s.levels.harmonic_level(r, 1, 3), 30 - 60 - 70, Origin::tx},
        // A carrier in R's image and half-IF windows, less each rejection.
        {"image", s.levels.response_level(r, carrier, true), -20 - 60, Origin::tx},
        {"half-IF", s.levels.response_level(r, carrier, false), -20 - 50, Origin::tx},
        // R's oscillator (98 - 10.7 = 87.3) leaks -60 dBm, 40 dB from S.
        {"LO of R in S", s.levels.lo_level(0, 0, 2), -60 - 40, Origin::rx},
        // A - B made in R's front end, P_A + P_B - IIP2, less the IF rejection.
        {"IF spacing", s.levels.if_spacing_level(r, 0, 1), -20 - 40 - 30 - 65, Origin::rx},
        // A's carrier next to R's channel, less its selectivity.
        {"spacing", s.levels.spacing_level(r, 0), -20 - 55, Origin::tx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.level);
        EXPECT_NEAR(c.level->level, c.want, 1e-9);
        EXPECT_EQ(c.level->origin, c.origin);
        EXPECT_FALSE(c.level->partial);
        EXPECT_TRUE(c.level->valid);
    }
    // Nothing where the figures are missing: S has no oscillator, Q no
    // isolation to S and neither a position; nothing arriving, nothing
    // left after the rejection.
    EXPECT_FALSE(s.levels.lo_level(2, 0, 0));
    EXPECT_FALSE(s.levels.lo_level(0, 1, 2));
    EXPECT_FALSE(s.levels.lo_level(0, 0, 1));
    EXPECT_FALSE(s.levels.response_level(r, std::nullopt, true));
}

// Products made in a transmitter's stage beyond (p-1)·A ± B: each of A
// (40 dBm), B (30) and C (35) may be the stage, the others injected
// through the isolations between them; the strongest counts.
TEST(LevelsModel, TransmitterProductsOfThreeTonesAndOfInjectedCoefficients) {
    const Fixture s("name,freq,role,power,iip3\nA,100,tx,40,\nB,101,tx,30,\nC,103,tx,35,\nR,98,rx,,20\n"
                    "R2,102,rx,,30\n",
                    "a,b,isolation\nA,R,60\nB,R,70\nC,R,65\nA,B,30\nA,C,35\nB,C,40\nA,R2,30\nB,R2,100\n");
    // A + B - C at 98: I = power - L(other, stage); out of a stage
    // Σ I - (q - 1)·P_stage - TAL + 6.02, then the stage's coupling to R.
    const double in_a = (30 - 30) + (35 - 35) - 40 - 10 + db2 - 60;   // B and C into A
    const double in_b = (40 - 30) + (35 - 40) - 30 - 10 + db2 - 70;   // A and C into B
    const double in_c = (40 - 35) + (30 - 40) - 35 - 10 + db2 - 65;   // A and B into C
    EXPECT_NEAR(in_b, -98.979, 1e-3);
    const Term three[] = {{0, 1}, {1, 1}, {2, -1}};
    const auto l3 = s.levels.level_of(0, three);
    ASSERT_TRUE(l3);
    EXPECT_NEAR(l3->level, std::max({in_a, in_b, in_c}), 1e-9);
    EXPECT_EQ(l3->origin, Origin::tx);
    EXPECT_FALSE(l3->partial);
    // Made in R it is far weaker: -20 - 40 - 30 - 2·20 + 6.02.
    EXPECT_LT(-20 - 40 - 30 - 2 * 20 + db2, l3->level);

    // |A - 2B| at 102: in A's stage B is injected twice, q = 2:
    // 2·I_B - P_A - TAL, through A's 30 dB to R2 = -80 dBm; in B's, A once,
    // I_A - TAL through B's 100 dB = -100.  Made in R2: 10 + 2·(-70) - 60.
    const Term twice[] = {{0, 1}, {1, -2}};
    const auto l2 = s.levels.level_of(1, twice);
    ASSERT_TRUE(l2);
    EXPECT_NEAR(l2->level, 2 * (30 - 30) - 40 - 10 - 30, 1e-9);
    EXPECT_EQ(l2->origin, Origin::tx);
    EXPECT_FALSE(l2->partial);
}

// A product made in a receiver is never stronger than the strongest carrier
// that makes it there: past it, the level stands at that carrier, not valid.
TEST(LevelsModel, NoProductAboveItsCarriers) {
    const Fixture s("name,freq,role,power,iip3,p1db\nA,100,tx,40,,\nB,102,tx,30,,\nR,98,rx,,-40,40\n",
                    "a,b,isolation\nA,R,60\nB,R,70\n");
    // 2A - B: 2·(-20) - 40 + 80 = 0 dBm, above A's -20.
    const Term terms[] = {{0, 2}, {1, -1}};
    const auto level = s.levels.level_of(0, terms);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->origin, Origin::rx);
    EXPECT_NEAR(level->level, -20, 1e-9);
    EXPECT_FALSE(level->valid);
}

// The manual's table of defaults lists each default of the code, with its
// value and its source, and the summary's warning names each.
TEST(LevelsModel, TheManualsTableOfDefaultsIsTheCodes) {
    std::ifstream in(std::string(STRAYMIX_SOURCE_DIR) + "/scan/straymix-scan.1");
    const std::string man((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(man.empty());
    const auto table = man.find(".SS Defaults and where they come from");
    ASSERT_NE(table, std::string::npos);
    auto man_number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        std::string out;
        for (char ch : std::string(text)) out += ch == '-' ? std::string("\\-") : std::string(1, ch);
        return out;
    };
    const rf::Figures f;
    const std::string warning = rf::levels_warning(f);
    for (const rf::DefaultFigure& d : rf::default_figures(f)) {
        SCOPED_TRACE(d.key);
        const std::string entry = std::string(".TP\n") + d.key + " " + man_number(d.value) + " " + d.unit + "\n";
        const auto at = man.find(entry, table);
        ASSERT_NE(at, std::string::npos) << entry;
        const auto next = man.find(".TP", at + 1);
        std::string text = man.substr(at, next - at);
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(text.find(d.source), std::string::npos) << text;
        char value[32];
        std::snprintf(value, sizeof value, "%g", std::abs(d.value));
        EXPECT_NE(warning.find(value), std::string::npos) << warning;
    }
}

}  // namespace
