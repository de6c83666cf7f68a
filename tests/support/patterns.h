// Antenna pattern files for the tests, in the text format the --antennas
// directory holds.
#pragma once

#include <algorithm>
#include <string>

namespace sx_test {

// A pattern whose cuts fall linearly away from 0°: 0.1 dB a degree
// horizontally, 0.2 vertically, so that every angle is worked by hand.
inline std::string pattern_text(const std::string& gain = "GAIN 10 dBd", int skip_vertical_at = -1) {
    std::string t = "NAME Panel 90\nMAKE Someone\nFREQUENCY 600\n" + gain + "\nTILT MECHANICAL\nHORIZONTAL 360\n";
    for (int d = 0; d < 360; ++d) t += std::to_string(d) + " " + std::to_string(0.1 * std::min(d, 360 - d)) + "\n";
    t += "VERTICAL 360\n";
    for (int d = 0; d < 360; ++d)
        if (d != skip_vertical_at) t += std::to_string(d) + "\t" + std::to_string(0.2 * std::min(d, 360 - d)) + "\n";
    return t;
}

}  // namespace sx_test
