// The picture's scales: the ticks of a panel's frequency axis, and the
// heights of the marks, the same in every panel, with their ticks.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "rf/svg.h"
#include "rf/svg/style.h"

namespace rf::svg {

// A 1-2-5 step between ticks and the decimals that its labels need.
struct Ticks {
    double step;
    int decimals;
};

// The smallest 1-2-5 step over [low, high] drawn `pixels` wide whose ticks
// stand at least 70 px apart and leave room between their labels.
Ticks ticks_for(double low, double high, double pixels, double font);

// The scale of the marks' heights: bar height in pixels for a value.
struct Scale {
    bool log = false;
    double low = 0, high = 1;  // linear: values; log: decades
    int pixels(double v) const {
        double t;
        if (log) t = (std::log10(std::max(v, 1.0)) + 1) / (high + 1);
        else t = (v - low) / (high - low);
        return std::clamp(static_cast<int>(std::lround(t * plot_height)), 1, plot_height);
    }
};

// The marks' bins of a picture, as Picture keeps them.
using Bins = std::vector<std::vector<MarkBin>>;

// The heights' scale: levels from a tick below the lowest (so that the
// lowest bar keeps some height) to the highest, the threshold included;
// counts up to 10 on a linear scale, more by decades.
Scale scale_of(const Spectrum& s, const Bins& bins);

// The heights' ticks: pixels above the plot's foot, and their labels.
using HeightTicks = std::vector<std::pair<int, std::string>>;
HeightTicks height_ticks(const Scale& scale, bool levels);

}  // namespace rf::svg
