// Antenna patterns: the text format read, every bad file at its line, the
// gain toward a bearing and an elevation worked by hand, the vertical law,
// and the patterns a site names found in their directory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "rf/antenna_pattern.h"
#include "rf/pattern_gain.h"
#include "support/files.h"
#include "support/patterns.h"

namespace {

// std::tan takes radians while the angles in these tests are in degrees, so each is multiplied by
// this first.
constexpr double degree = 3.14159265358979323846 / 180;

// The sample pattern loses 0.1 dB for each degree off the horizontal boresight and 0.2 dB for each
// vertical degree, so the expected values can be worked in the head.
TEST(AntennaPattern, ReadAndInterpolated) {
    const rf::AntennaPattern p = rf::read_pattern(sx_test::pattern_text(), "p.msi");
    EXPECT_EQ(p.name, "Panel 90");
    EXPECT_DOUBLE_EQ(p.frequency, 600);
    EXPECT_DOUBLE_EQ(p.gain, 12.15);  // dBd + 2.15
    // The argument takes the place of the sample's gain line. The keyword may be in lower case,
    // and a gain in dBi is kept as written.
    EXPECT_DOUBLE_EQ(rf::read_pattern(sx_test::pattern_text("gain 12.5 dBi"), "p.msi").gain, 12.5);
    // A gain without a unit counts as dBd: 12.5 + 2.15 = 14.65 dBi.
    EXPECT_DOUBLE_EQ(rf::read_pattern(sx_test::pattern_text("GAIN 12.5"), "p.msi").gain, 14.65);
    // Halfway between the lines for 36° and 37°, so halfway between 3.6 and 3.7 dB.
    EXPECT_NEAR(p.horizontal_at(36.5), 3.65, 1e-12);
    // Angles outside 0 to 359 wrap round: -10 is read as 350, ten degrees off the boresight, and
    // 370 below as 10.
    EXPECT_NEAR(p.horizontal_at(-10), 1.0, 1e-12);
    EXPECT_NEAR(p.horizontal_at(359.5), 0.05, 1e-12);  // between 359 and 0
    EXPECT_NEAR(p.vertical_at(370), 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(p.peak(), 12.15);
}

// A panel pointed east (azimuth 90), tilted 2° down, toward a point 40 m
// east, 30 m south and 10 m below: bearing atan2(40, -30) = 126.87°, 36.87°
// off the boresight (3.687 dB); elevation atan2(-10, 50) = -11.31°, which
// is 9.31° below the tilted beam (1.862 dB).
TEST(AntennaPattern, GainTowardABearingAndAnElevation) {
    const rf::AntennaPattern p = rf::read_pattern(sx_test::pattern_text(), "p.msi");
    // The arguments are metres east, north and up, so south and below are negative. The ground
    // distance is the hypotenuse of 40 and 30, which gives the 50 in the elevation.
    const rf::Direction d = rf::direction_of(40, -30, -10);
    EXPECT_NEAR(d.bearing, 126.86989764584402, 1e-9);
    EXPECT_NEAR(d.elevation, -11.309932474020213, 1e-9);
    // Both losses come off the peak gain: 12.15 - 3.687 - 1.862 = 6.601 dBi.
    EXPECT_NEAR(rf::gain_toward(p, 90, 2, d), 6.601023740611556, 1e-9);
    // Due west, atan2 gives -90°; bearings are kept from 0 up to 360, hence 270.
    EXPECT_NEAR(rf::direction_of(-1, 0, 0).bearing, 270, 1e-12);
    // Straight along the beam: the whole gain.
    EXPECT_NEAR(rf::gain_toward(p, 90, 2, rf::direction_of(100, 0, -100 * std::tan(2 * degree))), 12.15, 1e-9);
}

// 12 m at 98 MHz: d/λ = 3.923, 28 + 40·log10 of it.
TEST(AntennaPattern, VerticalSeparationLaw) {
    EXPECT_NEAR(rf::vertical_separation_loss(12, 98e6), 51.74346475248768, 1e-9);
    // The sign of the height difference does not matter. The next two lines bracket the limit, 10°
    // off the vertical: at 12 m of height, 2.09 m aside still counts and 2.14 m does not.
    EXPECT_TRUE(rf::one_above_other(0, -12));
    EXPECT_TRUE(rf::one_above_other(12 * std::tan(9.9 * degree), 12));
    EXPECT_FALSE(rf::one_above_other(12 * std::tan(10.1 * degree), 12));
    // Two antennas at the same point have no direction between them, and the answer is no.
    EXPECT_FALSE(rf::one_above_other(0, 0));
}

TEST(AntennaPattern, BadFilesSayTheirLine) {
    std::string cut_short = sx_test::pattern_text();
    cut_short = cut_short.substr(0, cut_short.find("VERTICAL"));
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "p.msi:1: no NAME line"},
        {"NAME a\nFREQUENCY 600\nGAIN 3\nHORIZONTAL 360\n", "p.msi:4: HORIZONTAL ends after 0 of its 360 lines"},
        {sx_test::pattern_text("GAIN x"), "p.msi:4: GAIN 'x' is not a number"},
        {sx_test::pattern_text("GAIN 3 dB"), "p.msi:4: GAIN unit 'dB' is neither dBd nor dBi"},
        {sx_test::pattern_text("GAIN"), "p.msi:4: GAIN without a number"},
        {sx_test::pattern_text("GAIN 3\nGAIN 4"), "p.msi:5: GAIN is given on line 4 already"},
        {"NAME a\nFREQUENCY 0\n", "p.msi:2: FREQUENCY '0' is not above 0"},
        {"NAME a\nHORIZONTAL 180\n", "p.msi:2: HORIZONTAL needs 360 lines, one a degree (HORIZONTAL 360)"},
        {sx_test::pattern_text("GAIN 3", 200), "p.msi:" + std::to_string(6 + 360 + 360) + ": VERTICAL ends after 359 of its 360 lines"},
        {cut_short + "VERTICAL 360\n" + cut_short.substr(cut_short.find("HORIZONTAL")),
         "p.msi:" + std::to_string(6 + 361 + 1) + ": VERTICAL has 0 of its 360 lines before 'HORIZONTAL'"},
        {cut_short, "p.msi:" + std::to_string(5 + 361) + ": no VERTICAL 360 cut"},
        {"NAME a\nFREQUENCY 600\nGAIN 3\nHORIZONTAL 360\n0 1\n1 x\n", "p.msi:6: attenuation 'x' is not a number"},
        {"NAME a\nHORIZONTAL 360\n0 -1\n", "p.msi:3: negative attenuation '-1' (dB below the maximum)"},
        {"NAME a\nHORIZONTAL 360\n0 1\n0 1\n", "p.msi:4: degree '0' is given on line 3 already"},
        {"NAME a\nHORIZONTAL 360\n0.5 1\n", "p.msi:3: degree '0.5' is not a whole number from 0 to 359"},
        {"NAME a\nHORIZONTAL 360\n360 1\n", "p.msi:3: degree '360' is not a whole number from 0 to 359"},
        {"NAME a\nHORIZONTAL 360\n1 1 1\n", "p.msi:3: a line of HORIZONTAL is not a degree and an attenuation"},
        {sx_test::pattern_text() + "360 1\n", "p.msi:" + std::to_string(6 + 361 + 361) + ": a line of degree and attenuation after its cut's 360"},
        {"NAME a\nFREQUENCY 600\nGAIN 3\n", "p.msi:3: no HORIZONTAL 360 cut"},
        {std::string("NAME a\n\x01\n"), "p.msi:2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            rf::read_pattern(c.text, "p.msi");
            ADD_FAILURE() << "no error";
        } catch (const rf::InputError& e) {
            // Compared only as far as the expected text goes, since the last case gives just the
            // file and line.
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << e.what();
        }
    }
}

// The patterns a site names: by name, or with .msi or .pln after it; a
// missing file, a path, a directory not given, a malformed pattern.
TEST(AntennaPattern, FoundForTheSitesStations) {
    const std::filesystem::path dir = sx_test::temp_dir();
    // Each stream is a temporary, closed at the end of its statement, so the files are complete
    // before read_patterns opens them.
    std::ofstream(dir / "panel.msi") << sx_test::pattern_text();
    std::ofstream(dir / "yagi") << sx_test::pattern_text("GAIN 5 dBi");
    // A malformed file does no harm until a station names it: the good site below loads with it in
    // the directory.
    std::ofstream(dir / "broken.pln") << "NAME b\nHORIZONTAL 360\n0 1\n";
    const std::string header = "name,freq,role,antenna\nA,600,tx,panel\nB,601,tx,yagi\nC,602,rx,panel\n";
    const rf::Site good = rf::read_site(header, "site.csv");
    const rf::PatternSet set = rf::read_patterns(good, "site.csv", dir.string());
    // Three stations but two patterns, as A and C both name panel and the set is keyed by that
    // name.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_DOUBLE_EQ(set.at("panel")->gain, 12.15);
    EXPECT_DOUBLE_EQ(set.at("yagi")->gain, 5);
    const std::string d = dir.string();
    struct Case {
        std::string site, dir, error;
    } cases[] = {
        {header + "D,603,rx,dipole\n", d,
         "site.csv:5: antenna 'dipole': no file dipole, dipole.msi or dipole.pln in " + d},
        {header + "D,603,rx,../panel\n", d, "site.csv:5: antenna '../panel' names a file in --antennas DIR, not a path"},
        {header, "", "site.csv:2: antenna 'panel' without --antennas DIR"},
        {header + "D,603,rx,broken\n", d, (dir / "broken.pln").string() + ":3: HORIZONTAL ends after 1 of its 360 lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            rf::read_patterns(rf::read_site(c.site, "site.csv"), "site.csv", c.dir);
            ADD_FAILURE() << "no error";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(AntennaPattern, SiteColumnsThatPointIt) {
    // Reading the site opens no pattern file, so the antenna here is just a name; read_patterns
    // looks it up later.
    const rf::Site site = rf::read_site("name,freq,role,antenna,azimuth,tilt\nA,600,tx,panel,270,-3\n", "s.csv");
    EXPECT_EQ(site.tx[0].antenna, "panel");
    EXPECT_DOUBLE_EQ(site.tx[0].azimuth, 270);
    // Positive tilt points down, so -3 aims the beam above the horizon.
    EXPECT_DOUBLE_EQ(site.tx[0].tilt, -3);
    // Azimuth and tilt need an antenna to turn, and an empty antenna cell counts as none.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"name,freq,role,azimuth\nA,600,tx,90\n", "s.csv:2: azimuth without an antenna (a pattern to point)"},
        {"name,freq,role,antenna,tilt\nA,600,tx,,4\n", "s.csv:2: tilt without an antenna (a pattern to point)"},
        {"name,freq,role,antenna,tilt\nA,600,tx,p,91\n", "s.csv:2: tilt '91' is outside -90 to 90"},
        {"name,freq,role,antenna,azimuth\nA,600,tx,p,east\n", "s.csv:2: azimuth 'east' is not a number"},
        {"name,freq,role,antenna,gain\nA,600,tx,p,6\n", "s.csv:2: both gain and antenna given (the pattern gives the gain)"},
        {"name,freq,role,feeder\nA,600,tx,-1\n", "s.csv:2: negative feeder '-1'"},
    };
    for (const Case& c : cases) {
        try {
            rf::read_site(c.text, "s.csv");
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

}  // namespace
