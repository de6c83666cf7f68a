// The description of a picture: its check, and a site's stations and the
// wanted orders' classes added to it.
#include "rf/svg/describe.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rf/svg/style.h"

namespace rf::svg {

namespace {

// Refuses a Spectrum that cannot be drawn, and helps a caller fill one in from a site and its
// wanted orders. Stations and classes are added first; Picture's constructor then runs
// check_spectrum on its own copy, before lay_out and the bins that rest on it. The first fault
// found ends the check with BadSpectrum, which numbers list items from 1. Both adders append to
// what the description already holds.
void check_frequency(double f, const char* what, std::size_t i) {
    if (!std::isfinite(f))
        throw BadSpectrum(std::string(what) + " " + std::to_string(i + 1) + ": a frequency that is not a number");
}

// Both ends are tested for being finite before they are compared, as a NaN would slip through low
// > high. Without groups the limit is still 1, so group 0 passes; with 3 groups, 0 to 2 do. A band
// with low equal to high is accepted.
void check_bands(const std::vector<Band>& v, const char* what, std::size_t groups) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        check_frequency(v[i].low, what, i);
        check_frequency(v[i].high, what, i);
        if (v[i].low > v[i].high)
            throw BadSpectrum(std::string(what) + " " + std::to_string(i + 1) + ": its low end lies above its high end");
        if (v[i].group < 0 || static_cast<std::size_t>(v[i].group) >= std::max<std::size_t>(groups, 1))
            throw BadSpectrum(std::string(what) + " " + std::to_string(i + 1) + ": no group " +
                              std::to_string(v[i].group));
    }
}

}  // namespace

void check_spectrum(Spectrum& s) {
    for (std::size_t i = 0; i < s.carriers.size(); ++i) {
        const auto& c = s.carriers[i];
        check_frequency(c.freq, "carrier", i);
        if (!std::isfinite(c.bandwidth) || c.bandwidth < 0)
            throw BadSpectrum("carrier " + std::to_string(i + 1) + ": a bandwidth that is not a number of 0 or more");
        if (c.group < 0 || static_cast<std::size_t>(c.group) >= std::max<std::size_t>(s.groups.size(), 1))
            throw BadSpectrum("carrier " + std::to_string(i + 1) + ": no group " + std::to_string(c.group));
    }
    check_bands(s.windows, "window", s.groups.size());
    check_bands(s.ranges, "range", s.groups.size());
    check_bands(s.exclusions, "exclusion", s.groups.size());
    check_bands(s.guards, "guard", s.groups.size());
    check_bands(s.reach, "reach", s.groups.size());
    for (std::size_t i = 0; i < s.classes.size(); ++i) {
        auto& c = s.classes[i].colour;
        // Past its end the palette starts again. The colour is written back into s, so that the
        // legend and the marks find the same one.
        if (c.empty()) c = order_palette[i % order_palette.size()];
        if (!is_colour(c)) throw BadSpectrum("class " + std::to_string(i + 1) + ": colour \"" + c + "\" is not #rrggbb");
    }
    for (std::size_t i = 0; i < s.groups.size(); ++i) {
        auto& c = s.groups[i].colour;
        if (c.empty()) c = group_palette[i % group_palette.size()];
        if (!is_colour(c)) throw BadSpectrum("group " + std::to_string(i + 1) + ": colour \"" + c + "\" is not #rrggbb");
    }
    if (s.threshold && !std::isfinite(*s.threshold)) throw BadSpectrum("threshold: not a number");
    for (std::size_t i = 0; i < s.trace.size(); ++i) {
        check_frequency(s.trace[i].first, "trace point", i);
        if (!std::isfinite(s.trace[i].second))
            throw BadSpectrum("trace point " + std::to_string(i + 1) + ": a level that is not a number");
    }
    // Negated so that a NaN at either end is refused too; draw_trace divides by the difference of
    // the two.
    if (!(s.trace_low < s.trace_high)) throw BadSpectrum("trace: its lowest level is not below its highest");
    if (s.trace_threshold && !std::isfinite(*s.trace_threshold)) throw BadSpectrum("trace threshold: not a number");
    check_bands(s.views, "view", s.groups.size());
    if (s.views.size() > static_cast<std::size_t>(max_panels))
        throw BadSpectrum("views: " + std::to_string(s.views.size()) + ", more than " + std::to_string(max_panels));
    // Stricter than check_bands: a view becomes a panel, whose x_of and bins per unit divide by
    // high - low.
    for (std::size_t i = 0; i < s.views.size(); ++i)
        if (!(s.views[i].low < s.views[i].high)) throw BadSpectrum("view " + std::to_string(i + 1) + ": empty");
}

// The transmitters are gone through first, since each receiver's slack needs the widest bandwidth
// among them. Only this site's transmitters count for that, not carriers already in s.
void add_site(Spectrum& s, const Site& site, Orders orders, bool fixed) {
    double widest = 0;
    for (const auto& t : site.tx) {
        s.carriers.push_back({t.freq, t.bandwidth, t.name, 0, fixed});
        widest = std::max(widest, t.bandwidth);
    }
    int highest = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) highest = p;
    for (const auto& r : site.rx) {
        s.windows.push_back({r.freq - r.bandwidth / 2, r.freq + r.bandwidth / 2, r.name, 0});
        const double slack = window_slack(r.freq, r.bandwidth, widest, highest);
        s.reach.push_back({r.freq - slack, r.freq + slack, "", 0});
    }
}

std::array<int, 10> add_order_classes(Spectrum& s, Orders orders) {
    std::array<int, 10> cls;
    cls.fill(-1);
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        // The class's index is the list's size before it is appended. With no classes yet and
        // orders 3 and 5 wanted, cls[3] is 0, cls[5] is 1 and the rest stay -1, which add_mark
        // refuses.
        cls[static_cast<std::size_t>(p)] = static_cast<int>(s.classes.size());
        s.classes.push_back(order_class(p));
    }
    return cls;
}

}  // namespace rf::svg
