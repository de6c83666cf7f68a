// Whether two stations are within reach of each other, and the widest reach
// of a site (rf/reach.h).
#include "rf/reach.h"

#include <algorithm>

#include "rf/levels.h"

namespace rf {

bool in_reach(const Station& a, const Station& b, double radius) {
    if (!a.position || !b.position) return true;
    const double d = distance(*a.position, *b.position);
    if (std::isnan(d)) return true;
    return d <= reach_metres(antenna_height(*a.position), antenna_height(*b.position), radius);
}

double widest_reach(const Site& site) {
    double highest[2] = {0, 0};  // the two highest antennas, highest first
    bool all_placed = true;
    auto note = [&](const Station& s) {
        if (!s.position) {
            all_placed = false;
            return;
        }
        const double h = antenna_height(*s.position);
        if (h > highest[0]) {
            highest[1] = highest[0];
            highest[0] = h;
        } else if (h > highest[1]) {
            highest[1] = h;
        }
    };
    for (const Station& s : site.tx) note(s);
    for (const Station& s : site.rx) note(s);
    if (!all_placed) return std::numeric_limits<double>::infinity();
    return reach_metres(highest[0], highest[1], site.radius);
}

}  // namespace rf
