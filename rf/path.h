// The loss of a path between two antenna ports at a frequency: the
// distance's free-space loss less the antennas' gains toward each other
// (their patterns' where they have one), or the vertical-separation
// isolation of two antennas one above the other where that is more, and
// the filters and feeders of both ports at that frequency.  The figures it used are told
// as flags, for the rows that show them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rf/antenna_pattern.h"
#include "rf/filters.h"
#include "rf/masks.h"
#include "rf/site.h"

namespace rf {

// What a path's loss was made of.
enum PathFigure : std::uint8_t {
    path_free_space = 1,
    path_vertical = 2,    // the vertical-separation law instead of free space
    path_pattern = 4,     // an antenna pattern's gain
    path_filter = 8,      // a filter on either port
    path_isolation = 16,  // a row of the isolation file, taken whole
    path_feeder = 32,     // a feeder's loss on either port
};
constexpr int path_figure_count = 6;
// "free-space", "vertical", "pattern", "filter", "isolation", "feeder":
// the name of bit i.
const char* path_figure_name(int bit);
// The names of the figures set, joined by '+' ("free-space+filter").
std::string path_words(std::uint8_t figures);

// The definitions the site's stations name: the --filters file's filters,
// the patterns of --antennas and the masks of --masks.
struct PathLibrary {
    FilterSet filters;
    PatternSet patterns;
    MaskSet masks;
};

// One antenna: where it stands (in the frame of Levels: local, or
// earth-centred for geographic positions), its gain and its port.
struct PathEnd {
    double x = 0, y = 0, z = 0;
    bool given = false;  // a position
    double height = 0;   // above the ground, for the reach (rf/reach.h)
    double level = 0;    // z of a local position, the height of a geographic one
    double gain = 0;     // dBi, without a pattern
    double peak = 0;     // the most gain toward anything
    const AntennaPattern* pattern = nullptr;  // kept by the library
    double azimuth = 0, tilt = 0;
    // Geographic: east, north and up at the antenna, as earth-centred unit
    // vectors; a local frame's x, y, z.
    std::array<std::array<double, 3>, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    bool local = true;  // those axes: two local ends see each other in opposite directions
    Port port;
};

// A position in the frame of the levels: x, y, z as given, or the
// earth-centred point of lat, lon, height on the WGS84 ellipsoid.
struct FramePoint {
    double x, y, z;
};
FramePoint frame_point(const Position& p);

// Every station's end, resolved once for a site.
class PathModel {
public:
    // Throws std::invalid_argument for a name the library does not define
    // (check_path_names says which station first).
    PathModel(const Site& site, double hz_per_unit, const PathLibrary* library);
    // No port has a filter or a feeder, no antenna a pattern, and no two
    // stand one above the other: the plain free-space model.
    bool plain() const { return plain_; }
    const PathEnd& tx(std::uint32_t i) const { return tx_[i]; }
    const PathEnd& rx(std::uint32_t i) const { return rx_[i]; }
    // The loss between two ends at `hz` (both positions given), and the
    // figures used (PathFigure): +infinity, nothing coupling, where they
    // stand out of each other's reach (beyond_reach, the site's radius).
    double loss(const PathEnd& a, const PathEnd& b, double hz, std::uint8_t* used = nullptr) const;
    // The figures that loss(a, b, hz) uses, without its arithmetic where
    // the two do not stand one above the other.
    std::uint8_t figures(const PathEnd& a, const PathEnd& b, double hz) const;
    // At most loss(a, b, f) at every f of at least low_hz (0: any).
    double least_loss(const PathEnd& a, const PathEnd& b, double low_hz) const;

private:
    std::vector<PathEnd> tx_, rx_;
    double radius_;  // metres: the site's --radius, infinite for none
    bool plain_ = true;
};

// Every station's names resolved against the library; throws InputError
// of the site file's line for the first that is not.
void check_path_names(const Site& site, const std::string& site_file, const PathLibrary& library,
                      double hz_per_unit);

}  // namespace rf
