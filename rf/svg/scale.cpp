// The ticks' steps of 1, 2 or 5 times a power of ten with the decimals
// that they need, and the heights' scale read off the bins.
#include "rf/svg/scale.h"

#include <cstdint>
#include <limits>

#include "rf/format.h"
#include "rf/svg/labels.h"

namespace rf::svg {

namespace {

// The 1e-9 keeps a rounding error in the logarithm from adding a decimal: 0.1 needs one, 0.05 has
// -log10 of 1.3 and so gets two.
int decimals_for(double step) {
    if (step >= 1) return 0;
    return std::min(max_decimals, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// A count as a tick's label: 20000 as "20k".
std::string count_text(double v) {
    static const char* names[] = {"", "k", "M", "G", "T"};
    // Dividing starts at 10000, so 1000 stays "1000" and a million reads "1000k"; the bound on k
    // keeps it inside names.
    int k = 0;
    while (v >= 1e4 && k < 4) v /= 1000, ++k;
    return fixed_text(v, 0) + names[k];
}

}  // namespace

Ticks ticks_for(double low, double high, double pixels, double font) {
    const double span = high - low;
    // At this base ticks stand at most a pixel apart, so going up from here passes over no step
    // that would fit. Needs high above low.
    double base = std::pow(10.0, std::floor(std::log10(span / pixels)));
    for (int i = 0; i < 60; ++i, base *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * base;
            const int d = decimals_for(step);
            const double label = std::max(text_width(fixed_text(low, d), font), text_width(fixed_text(high, d), font));
            const double apart = step / span * pixels;
            if (apart >= 70 && apart >= label + 14) return {step, d};
        }
    }
    return {span, decimals_for(span)};
}

Scale scale_of(const Spectrum& s, const Bins& bins) {
    Scale scale;
    std::uint64_t most = 0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& v : bins)
        for (const MarkBin& b : v)
            if (b.count) most = std::max(most, b.count), lo = std::min<double>(lo, b.top), hi = std::max<double>(hi, b.top);
    if (s.heights == Heights::level) {
        // Taken in before the finite test, so a threshold alone still sets the range when all bins
        // are empty.
        if (s.threshold) lo = std::min(lo, *s.threshold), hi = std::max(hi, *s.threshold);
        if (!std::isfinite(lo)) lo = 0, hi = 1;
        if (hi - lo < 10) lo -= 5, hi += 5;
        const double step = ticks_for(lo, hi, 4 * 70, tick_font).step;
        // With a step of 10, levels from -97 to -62 give a scale from -110 to -60.
        scale.low = std::floor(lo / step) * step - step;
        scale.high = std::ceil(hi / step) * step;
    } else if (most > 10) {
        scale.log = true;
        // Whole decades: a highest count of 2500 gives 4, a top of 10000.
        scale.high = std::ceil(std::log10(static_cast<double>(most)));
    } else {
        scale.low = 0;
        // At least 1, since Scale::pixels divides by high - low.
        scale.high = std::max<double>(static_cast<double>(most), 1);
    }
    return scale;
}

HeightTicks height_ticks(const Scale& scale, bool levels) {
    HeightTicks ticks;
    if (scale.log) {
        for (int d = 0; d <= static_cast<int>(scale.high); ++d)
            ticks.push_back({scale.pixels(std::pow(10.0, d)), count_text(std::pow(10.0, d))});
        return ticks;
    }
    // The height is overstated 2.2 times so that the 70 px minimum comes to about 32 real pixels
    // between ticks.
    const auto t = ticks_for(scale.low, scale.high, plot_height * 2.2, tick_font);
    const double step = levels ? t.step : std::max(1.0, t.step);
    // The small margin keeps the top tick despite rounding in the repeated sums. Counts get a tick
    // at the foot, set to 0 because Scale::pixels never returns less than 1; levels get none
    // there.
    for (double v = std::ceil(scale.low / step) * step; v <= scale.high + step * 1e-9; v += step)
        if (v > scale.low || !levels)
            ticks.push_back({v == scale.low ? 0 : scale.pixels(v), fixed_text(v, levels ? t.decimals : 0)});
    return ticks;
}

}  // namespace rf::svg
