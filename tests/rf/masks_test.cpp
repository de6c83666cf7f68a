// Masks worked by hand: a noise mask in another bandwidth between its
// points and beyond them, a selectivity read as written, the default, and
// every bad line of a mask file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rf/masks.h"

namespace {

const char* const masks_text =
    "mask,offset,dbc,bandwidth\n"
    "m,1,-130,0.01\n"
    "m,0.1,-100,0.01\n"
    "wide,0.1,-100,0.01\n"
    "wide,1,-130,1\n";

TEST(Masks, InABandwidthAndAsWritten) {
    const rf::MaskSet set = rf::read_masks(masks_text, "m.csv", 1e6);
    const rf::Mask& m = *set.at("m");
    // 0.5 MHz off: -100 - 30·(0.4/0.9) = -113.33 dBc in 10 kHz, 3.98 dB more in 25 kHz.
    EXPECT_NEAR(m.in_bandwidth(0.5e6, 25e3), -109.35393324661295, 1e-9);
    EXPECT_NEAR(m.in_bandwidth(-0.5e6, 25e3), -109.35393324661295, 1e-9);  // |offset|
    EXPECT_NEAR(m.in_bandwidth(5e6, 10e3), -130, 1e-9);                    // held beyond the last
    EXPECT_NEAR(m.in_bandwidth(0, 1e3), -110, 1e-9);                       // and before the first
    EXPECT_NEAR(m.at(0.5e6), -113.33333333333333, 1e-9);
    // Reference bandwidths that differ: the densities -140 and -190 dBc/Hz between them.
    EXPECT_NEAR(set.at("wide")->in_bandwidth(1e6, 1e6), -130, 1e-9);
    EXPECT_NEAR(set.at("wide")->in_bandwidth(0.55e6, 1), -165, 1e-9);
    // The default's points, in dBc/Hz.
    EXPECT_NEAR(rf::default_mask().in_bandwidth(100e3, 1), -125, 1e-12);
    EXPECT_NEAR(rf::default_mask().in_bandwidth(5e6, 1e3), -110, 1e-12);
    EXPECT_NEAR(rf::default_mask().in_bandwidth(1e3, 1), -100, 1e-12);
}

TEST(Masks, BadFilesSayTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"mask,offset,dbc\n", "m.csv:1: the header has no column 'bandwidth'"},
        {"mask,offset,dbc,bandwidth\n,1,-3,1\n", "m.csv:2: no mask name"},
        {"mask,offset,dbc,bandwidth\nm,x,-3,1\n", "m.csv:2: offset 'x' is not a number"},
        {"mask,offset,dbc,bandwidth\nm,-1,-3,1\n", "m.csv:2: negative offset '-1' (|f - carrier|, alike on both sides)"},
        {"mask,offset,dbc,bandwidth\nm,1,3,1\n", "m.csv:2: dbc '3' is above 0 (below the carrier is negative)"},
        {"mask,offset,dbc,bandwidth\nm,1,-1e999,1\n", "m.csv:2: dbc '-1e999' is out of range"},
        {"mask,offset,dbc,bandwidth\nm,1,-3,0\n", "m.csv:2: bandwidth '0' is not above 0"},
        {"mask,offset,dbc,bandwidth\nm,1,-3,\n", "m.csv:2: bandwidth '' is not a number"},
        {"mask,offset,dbc,bandwidth\nm,1,-3,1\nm,1.0,-4,1\n", "m.csv:3: mask 'm' has a point at offset '1.0' on line 2 already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            rf::read_masks(c.text, "m.csv", 1e6);
            ADD_FAILURE() << "no error";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

}  // namespace
