// Where one antenna sees another, the gain its pattern has that way, and
// the isolation of two antennas one above the other on a structure.
#pragma once

#include "rf/antenna_pattern.h"

namespace rf {

// A direction from an antenna: bearing clockwise from north (y of a local
// frame points north, x east, z up) and elevation above the horizon, in
// degrees.
struct Direction {
    double bearing, elevation;
};
Direction direction_of(double east, double north, double up);

// The gain toward `d` of a pattern pointed at `azimuth` (degrees clockwise
// from north) and tilted down by `tilt` (degrees; negative tilts up):
//   gain - H(bearing - azimuth) - V(-elevation - tilt)
// with the vertical cut's angles growing below the horizon.
double gain_toward(const AntennaPattern& p, double azimuth, double tilt, Direction d);

// Two antennas one above the other: the line between them within this many
// degrees of vertical.
constexpr double vertical_within_degrees = 10;
bool one_above_other(double horizontal_metres, double vertical_metres);
// The same from the squared length of the whole line and its vertical part.
bool one_above_other_squared(double line2, double vertical_metres);

// 28 + 40·log10(d/λ) dB, the vertical-separation isolation of dipole-like
// antennas a few wavelengths or more apart.
double vertical_separation_loss(double metres, double hz);

}  // namespace rf
