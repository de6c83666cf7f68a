// Transmitter noise and blocking worked by hand at a receiver: the mask
// in the receiver's bandwidth, the path at the receiver's frequency with
// the transmitter's filter, the selectivity's rejection; which pairs make
// rows, and the names a site gives checked against the mask file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "rf/levels.h"
#include "rf/noise_levels.h"
#include "rf/path.h"
#include "rf/pool.h"
#include "scan/noise_rows.h"

namespace {

constexpr double c = 299792458.0;
constexpr double pi = 3.14159265358979323846;
double hand_fspl(double metres, double hz) { return 20 * std::log10(4 * pi * metres * hz / c); }

const char* const masks_text =
    "mask,offset,dbc,bandwidth\n"
    "m,0.1,-100,0.01\nm,1,-130,0.01\n"
    "sel,0.1,-30,1\nsel,1,-80,1\n";

// T 100 m from R, 0.5 MHz above it; C on R's channel; U without a power.
const char* const site_text =
    "name,freq,role,bandwidth,power,x,y,z,filter,mask,selectivity\n"
    "T,150.5,tx,0.0125,40,0,0,0,,m,\n"
    "Tf,150.5,tx,0.0125,40,0,0,0,cavity:1000:0.5,m,\n"
    "C,150.01,tx,0.0125,40,0,0,0,,,\n"
    "U,151,tx,0.0125,,0,0,0,,,\n"
    "R,150,rx,0.025,,100,0,0,,,sel\n"
    "N,150,rx,,,100,0,0,,,\n";

struct Fixture {
    rf::Site site = rf::read_site(site_text, "site.csv");
    std::shared_ptr<rf::PathLibrary> library = [] {
        auto lib = std::make_shared<rf::PathLibrary>();
        lib->masks = rf::read_masks(masks_text, "masks.csv", 1e6);
        return lib;
    }();
    rf::Levels levels{site, rf::Isolations::none(site), 1e6, {}, library};
};

TEST(NoiseRows, NoiseAndBlockingByHand) {
    const Fixture s;
    const rf::Mask& m = *s.library->masks.at("m");
    const rf::Mask& sel = *s.library->masks.at("sel");
    // -100 - 30·(0.4/0.9) dBc in 10 kHz, + 10·log10(25/10) in the receiver's 25 kHz, over 100 m at 150 MHz.
    const double noise = 40 + (-100 - 30 * 0.4 / 0.9 + 10 * std::log10(2.5)) - hand_fspl(100, 150e6);
    EXPECT_NEAR(rf::tx_noise_level(s.levels, s.site, m, 0, 0, 1e6), noise, 1e-9);
    EXPECT_NEAR(noise, -125.32354164960995, 1e-9);
    // The transmitter's cavity at the receiver's frequency: 0.5 + 10·log10(1 + (2·1000·0.5/150.5)²).
    const double cavity = 0.5 + 10 * std::log10(1 + std::pow(2 * 1000 * 0.5 / 150.5, 2));
    EXPECT_NEAR(rf::tx_noise_level(s.levels, s.site, m, 1, 0, 1e6), noise - cavity, 1e-9);
    // The carrier over 100 m at 150.5 MHz, less -30 - 50·(0.4/0.9) of selectivity.
    const double blocking = 40 - hand_fspl(100, 150.5e6) + (-30 - 50 * 0.4 / 0.9);
    EXPECT_NEAR(rf::blocking_level(s.levels, s.site, sel, 0, 0, 1e6), blocking, 1e-9);
    EXPECT_NEAR(blocking, -68.22073544270285, 1e-9);
    // No power, or no bandwidth to take the noise in: unknown.
    EXPECT_TRUE(std::isnan(rf::tx_noise_level(s.levels, s.site, m, 3, 0, 1e6)));
    EXPECT_TRUE(std::isnan(rf::tx_noise_level(s.levels, s.site, m, 0, 1, 1e6)));
}

TEST(NoiseRows, WhichPairsMakeRows) {
    const Fixture s;
    rf::Pool pool(2);
    auto rows = [&](double cut, std::optional<double> max_offset = {}) {
        std::vector<scan::Finding> out;
        scan::find_noise_rows(s.site, s.levels, *s.library, 1e6, scan::NoiseRows{cut, max_offset}, pool, out);
        scan::sort_findings(s.site, out);
        std::string text;
        for (const auto& f : out)
            text += s.site.rx[f.rx].name + " " + scan::kind_name(f.kind) + " " + s.site.tx[f.tx[0]].name + "\n";
        return text;
    };
    // Threshold -107: blocking of T and Tf (39 dB over), their noise 18 dB under; C is on R's
    // channel, U has no power, N no bandwidth for noise nor a selectivity.
    EXPECT_EQ(rows(0), "R blocking T\nR blocking Tf\n");
    EXPECT_EQ(rows(-40), "R tx-noise T\nR tx-noise Tf\nR blocking T\nR blocking Tf\n");
    EXPECT_EQ(rows(-40, 0.4), "");
    EXPECT_EQ(rows(50), "");
    std::vector<scan::Finding> out;
    scan::find_noise_rows(s.site, s.levels, *s.library, 1e6, scan::NoiseRows{0, {}}, pool, out);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out[0].margin, out[0].level + 107, 1e-9);
    EXPECT_DOUBLE_EQ(out[0].offset, 0.5);
}

TEST(NoiseRows, UnknownMasksNameTheSiteLine) {
    const rf::Site site = rf::read_site("name,freq,role,mask,selectivity\nA,100,tx,m,\nB,99,rx,,sel\nC,98,rx,,x\n", "s.csv");
    rf::PathLibrary lib;
    for (const auto& [masks, error] :
         {std::pair<std::string, std::string>{"", "s.csv:2: mask 'm' is not in the --masks file (none given)"},
          {masks_text, "s.csv:4: selectivity 'x' is not in the --masks file"}}) {
        lib.masks = masks.empty() ? rf::MaskSet{} : rf::read_masks(masks, "masks.csv", 1e6);
        try {
            rf::check_path_names(site, "s.csv", lib, 1e6);
            ADD_FAILURE() << "no error";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
    for (const char* text : {"name,freq,role,mask\nR,99,rx,m\n", "name,freq,role,selectivity\nT,99,tx,sel\n"}) {
        EXPECT_THROW(rf::read_site(text, "s.csv"), rf::InputError) << text;
    }
}

}  // namespace
