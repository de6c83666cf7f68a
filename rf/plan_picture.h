// The picture of a frequency plan: its tuning ranges and exclusions, the
// chosen channels coloured by group with a guard around each, the fixed
// stations, and every product of the set, those inside a guard standing
// out, so that the clearances can be seen.  One call draws it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "rf/products.h"
#include "rf/site.h"
#include "rf/svg.h"

namespace rf::svg {

// A chosen channel: products must keep out of [freq - guard, freq + guard].
struct PlanChannel {
    double freq = 0;
    double bandwidth = 0;
    std::string label;
    int group = 0;  // indexes PlanDrawing::groups
    double guard = 0;
};

struct PlanDrawing {
    std::string title;
    std::vector<std::string> notes;
    std::string unit;
    std::vector<Group> groups;      // e.g. "handheld mics"; colours may be empty
    std::vector<Band> ranges;       // the tuning ranges, `group` the group's
    std::vector<Band> exclusions;   // e.g. {470, 478, "TV 21"}
    std::vector<PlanChannel> channels;
    const Site* fixed = nullptr;    // stations that stay: drawn dark, their transmitters in the products
    Orders orders;
};

// The spectrum of a plan: groups, ranges, exclusions, the channels as
// carriers of their group with a guard band each, the fixed stations
// (add_site, fixed), and a class for each wanted order; stand_out_label
// "inside a guard".
Spectrum plan_spectrum(const PlanDrawing& plan);

// Every product of two or three of `freqs` of the wanted orders, each
// once, as in the scan: |m·A + n·B| and |a·A + b·B + c·C|, every
// coefficient non-zero; `parents` are the indices into freqs (the third
// -1 for two).  Three-tone products cost the cube of the carriers: a few
// hundred carriers take a second or so.
void for_each_product(const std::vector<double>& freqs, Orders orders,
                      const std::function<void(double product, int order, const std::array<int, 3>& parents)>& take);

// The plan's picture with its products as marks, one call: the products of
// the channels and the fixed transmitters, each standing out when it falls
// inside the guard of a channel that is not one of its parents.  Across a
// wide range (470-608 MHz) a column of pixels is some 0.25 MHz, wider than
// guards of tens of kHz: a drawing of one range at a time, its other ranges
// left out, shows them.
Picture plan_picture(const PlanDrawing& plan);

}  // namespace rf::svg
