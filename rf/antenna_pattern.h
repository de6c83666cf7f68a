// Antenna patterns in the planning tools' common text format: a header of
// keyword lines (NAME, FREQUENCY, GAIN and others), then the horizontal and
// the vertical cut, 360 lines each of degree and attenuation.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "rf/csv.h"
#include "rf/site.h"

namespace rf {

struct AntennaPattern {
    std::string name;
    double frequency = 0;  // as the file gives it (MHz)
    double gain = 0;       // dBi: a gain in dBd is 2.15 dB more
    // Attenuation in dB below the maximum at each whole degree: horizontal
    // from the boresight clockwise, vertical from the horizon downward.
    std::array<double, 360> horizontal{}, vertical{};

    // Linear between whole degrees, any angle taken modulo 360.
    double horizontal_at(double degrees) const;
    double vertical_at(double degrees) const;
    // The most gain toward anything: the gain less each cut's least.
    double peak() const;
};

// Reads one pattern; throws InputError of its line for what is wrong and
// for what is missing at its end.
AntennaPattern read_pattern(InputText& in);
AntennaPattern read_pattern(std::string_view text, const std::string& file);

// The patterns a site's `antenna` column names, by name, read from `dir`
// (the file NAME, or NAME.msi, or NAME.pln).  A name with a '/', a missing
// file or an antenna without a directory is an InputError of the site's
// line; a malformed pattern one of the pattern's.
using PatternSet = std::map<std::string, std::shared_ptr<const AntennaPattern>, std::less<>>;
PatternSet read_patterns(const Site& site, const std::string& site_file, const std::string& dir);

}  // namespace rf
