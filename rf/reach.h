// How far a signal carries in the screening model of a register: free
// space within the radio horizon of the two antennas over a 4/3 earth, and
// nothing beyond it (no terrain, no diffraction), nor beyond the radius a
// run may set.  Stations of one location always reach each other.
#pragma once

#include <cmath>
#include <limits>

#include "rf/site.h"

namespace rf {

// Stations this close (metres) stand at one location: they reach each
// other whatever their heights, and a register's sites are made of them.
constexpr double location_metres = 1000;

// The radio horizon of two antennas h1, h2 metres above the ground over a
// 4/3 earth: 4.12·(√h1 + √h2) km, in metres.
inline double horizon_metres(double h1, double h2) {
    return 4120.0 * (std::sqrt(std::max(h1, 0.0)) + std::sqrt(std::max(h2, 0.0)));
}

// An antenna's height above the ground: the height column of a geographic
// position, z of a local one (whose ground is z = 0), never below 0.
inline double antenna_height(const Position& p) {
    return std::max(p.frame == Position::Frame::geographic ? p.height : p.z, 0.0);
}

// How far apart (metres) two antennas of these heights may stand and still
// couple: the horizon, never less than one location, and never more than
// `radius` (metres; infinite for none).
inline double reach_metres(double h1, double h2, double radius) {
    return std::min(radius, std::max(location_metres, horizon_metres(h1, h2)));
}

// Whether two antennas of these heights, d2 square metres apart, stand
// out of each other's reach: the one rule every path's loss keeps
// (+infinity there), the plain free-space model and the path model alike.
inline bool beyond_reach(double d2, double h1, double h2, double radius) {
    const double reach = reach_metres(h1, h2, radius);
    return d2 > reach * reach;
}

// Whether a signal from station a carries to station b: always where
// either has no position (the model then says nothing), else within
// reach_metres of their straight-line distance (rf::distance).
bool in_reach(const Station& a, const Station& b, double radius);

// The farthest any two stations of the site may couple from: the reach of
// its two highest antennas (infinite when a station has no position).
double widest_reach(const Site& site);

}  // namespace rf
