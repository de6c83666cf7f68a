// Units: the run's, and the checks that the inputs are in it.
#include "plan/units.h"

#include <cmath>
#include <cstdio>

#include "rf/cli.h"

namespace plan {

double run_unit_hz(const std::optional<std::string>& unit) {
    // Without a unit the run counts in MHz, so 1e6; with one, an unknown name throws instead of
    // falling back to this.
    if (!unit) return 1e6;
    const auto hz = rf::frequency_unit(*unit);
    if (!hz) throw rf::UsageError("--unit: " + rf::shown_value(*unit) + " is not Hz, kHz, MHz or GHz");
    return *hz;
}

std::string unit_name(double hz) { return hz == 1 ? "Hz" : hz == 1e3 ? "kHz" : hz == 1e6 ? "MHz" : "GHz"; }

namespace {

// %.10g leaves off trailing zeros, so 470.0 is written as "470".
std::string shown(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

}  // namespace

std::string guard_fault(const std::string& what, double guard, const Extent& own, const Extent& all,
                        const std::string& unit, std::vector<std::string>& warnings) {
    if (all.empty() || guard <= 0) return {};
    const std::string hint = ": is it in another unit than the ranges (" + unit + ")?";
    // For ranges 470-694 the width is 224, so a guard of 300 gives the error text and one of 200
    // goes on to the group's check. A width of 0, a single frequency, is not compared, as every
    // guard would exceed it.
    if (all.width() > 0 && guard > all.width())
        return what + " is wider than all the ranges together (" + shown(all.lo) + "-" + shown(all.hi) + ")" + hint;
    // Only a warning: the function still returns "" and the caller carries on.
    if (own.width() > 0 && guard > own.width())
        warnings.push_back(what + " is wider than its group's ranges (" + shown(own.lo) + "-" + shown(own.hi) + ")" + hint);
    return {};
}

bool meets(const std::vector<Span>& ranges, double lo, double hi) {
    // Both ends are closed, so an interval that only touches a range's edge meets it.
    for (const Span& r : ranges)
        if (lo <= r.hi.value && hi >= r.lo.value) return true;
    return false;
}

void site_warning(const rf::Site& site, const std::string& name, const Extent& all, const std::string& unit,
                  std::vector<std::string>& warnings) {
    if (all.empty() || !(all.lo > 0)) return;
    std::size_t far = 0, stations = 0;
    for (const auto* list : {&site.tx, &site.rx})
        for (const rf::Station& s : *list) {
            ++stations;
            // Adds 1 or 0. With ranges 500-600, a station at 600000 or above counts, and so does
            // one at 0.5 or below.
            far += s.freq >= 1000 * all.hi || s.freq * 1000 <= all.lo;
        }
    // One station nearer than that is enough to keep quiet, and a site without stations gives no
    // warning.
    if (stations > 0 && far == stations)
        warnings.push_back(name + ": every station is a thousand times or more from the ranges (" + shown(all.lo) + "-" +
                           shown(all.hi) + "): is the site in another unit than " + unit +
                           "? (--unit, or a unit in its header such as freq (kHz))");
}

}  // namespace plan
