// An antenna's gain toward a direction, and the vertical-separation law.
#include "rf/pattern_gain.h"

#include <cmath>

namespace rf {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double degree = pi / 180;
}  // namespace

Direction direction_of(double east, double north, double up) {
    double bearing = std::atan2(east, north) / degree;
    // atan2 gives -180 to 180, so due west comes out as -90 and becomes 270.
    if (bearing < 0) bearing += 360;
    return {bearing, std::atan2(up, std::sqrt(east * east + north * north)) / degree};
}

double gain_toward(const AntennaPattern& p, double azimuth, double tilt, Direction d) {
    // A target 10 degrees below the horizon, with a tilt of 10, reads the vertical cut at 0.
    return p.gain - p.horizontal_at(d.bearing - azimuth) - p.vertical_at(-d.elevation - tilt);
}

bool one_above_other(double horizontal_metres, double vertical_metres) {
    static const double tan_limit = std::tan(vertical_within_degrees * degree);
    return horizontal_metres <= tan_limit * std::abs(vertical_metres) && vertical_metres != 0;
}

bool one_above_other_squared(double line2, double vertical_metres) {
    static const double tan2 = std::pow(std::tan(vertical_within_degrees * degree), 2);
    const double up2 = vertical_metres * vertical_metres;
    // The difference is the horizontal part squared, so no root is needed; without the zero test
    // two antennas at one point would pass as 0 <= 0.
    return vertical_metres != 0 && line2 - up2 <= tan2 * up2;
}

double vertical_separation_loss(double metres, double hz) {
    // Ten wavelengths give 68 dB; zero metres would give minus infinity.
    return 28 + 40 * std::log10(metres * hz / 299792458.0);
}

}  // namespace rf
