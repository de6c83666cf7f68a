// A path's loss between two antenna ports, and the ends of a site's
// stations resolved against the filters and patterns they name.
#include "rf/path.h"

#include <GeographicLib/Geocentric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "rf/csv.h"
#include "rf/format.h"
#include "rf/pattern_gain.h"
#include "rf/reach.h"

namespace rf {

namespace {

constexpr double c0 = 299792458.0;  // m/s
constexpr double pi = 3.14159265358979323846;
const double db_4pi_over_c = 20 * std::log10(4 * pi / c0);

double sq(double v) { return v * v; }

// 20·log10(4π·max(d, λ)·f/c), from d², without a square root.
double free_space_db(double d2, double hz) { return db_4pi_over_c + 10 * std::log10(std::max(d2 * hz * hz, c0 * c0)); }

PathEnd end_of(const Station& s, double hz_per_unit, const PathLibrary* library) {
    PathEnd e;
    if (s.position) {
        const FramePoint p = frame_point(*s.position);
        e.x = p.x, e.y = p.y, e.z = p.z;
        e.given = true;
        e.height = antenna_height(*s.position);
        e.level = s.position->frame == Position::Frame::local ? s.position->z : s.position->height;
        if (s.position->frame == Position::Frame::geographic) {
            e.local = false;
            const double lat = s.position->lat * pi / 180, lon = s.position->lon * pi / 180;
            e.axes = {{{-std::sin(lon), std::cos(lon), 0},
                       {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)},
                       {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)}}};
        }
    }
    e.gain = e.peak = s.gain;
    static const PathLibrary none;
    if (!s.antenna.empty()) {
        const auto it = library ? library->patterns.find(s.antenna) : none.patterns.end();
        if (!library || it == library->patterns.end())
            throw std::invalid_argument("antenna " + s.antenna + " is not read");
        e.pattern = it->second.get();
        e.peak = e.pattern->peak();
        e.azimuth = s.azimuth;
        e.tilt = s.tilt;
    }
    e.port.own_hz = s.freq * hz_per_unit;
    e.port.feeder = s.feeder;
    e.port.filters = filters_named(s.filter, library ? library->filters : none.filters, hz_per_unit);
    return e;
}

// The line from `a` to `b` in a's east, north and up.
std::array<double, 3> seen_from(const PathEnd& a, const PathEnd& b) {
    const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = a.axes[i][0] * d[0] + a.axes[i][1] * d[1] + a.axes[i][2] * d[2];
    return out;
}

// The gains of a toward b and of b toward a.  In one local frame b sees a
// at the opposite bearing and elevation, so one direction serves both.
std::pair<double, double> gains_of(const PathEnd& a, const PathEnd& b) {
    if (!a.pattern && !b.pattern) return {a.gain, b.gain};
    const auto v = seen_from(a, b);
    const Direction ab = direction_of(v[0], v[1], v[2]);
    Direction ba;
    if (a.local && b.local) {
        ba = {ab.bearing < 180 ? ab.bearing + 180 : ab.bearing - 180, -ab.elevation};
    } else {
        const auto w = seen_from(b, a);
        ba = direction_of(w[0], w[1], w[2]);
    }
    return {a.pattern ? gain_toward(*a.pattern, a.azimuth, a.tilt, ab) : a.gain,
            b.pattern ? gain_toward(*b.pattern, b.azimuth, b.tilt, ba) : b.gain};
}

bool above_other(const PathEnd& a, const PathEnd& b) {
    const double d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double up = a.axes[2][0] * d[0] + a.axes[2][1] * d[1] + a.axes[2][2] * d[2];
    return one_above_other_squared(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], up);
}

// Whether some transmitter stands one above another station within its
// reach.  Such a line is within 10 degrees of vertical, so no longer than
// a little over the spread of the antennas' heights (the earth's curve
// adds less than a tenth within a thousand kilometres): the ends sorted by
// x, each transmitter is checked against those that close in all three
// coordinates only, never every pair of a register.
bool any_above_other(const std::vector<PathEnd>& tx, const std::vector<PathEnd>& rx, double radius) {
    struct At {
        double x;
        const PathEnd* end;
        bool is_tx;
    };
    std::vector<At> ends;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const auto* list : {&tx, &rx})
        for (const PathEnd& e : *list) {
            if (!e.given) continue;
            ends.push_back({e.x, &e, list == &tx});
            low = std::min(low, e.level);
            high = std::max(high, e.level);
        }
    if (ends.size() < 2) return false;
    const double span = 1.25 * (high - low) + 1;  // metres, with room for rounding
    std::sort(ends.begin(), ends.end(), [](const At& a, const At& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < ends.size(); ++i)
        for (std::size_t j = i + 1; j < ends.size() && ends[j].x - ends[i].x <= span; ++j) {
            if (!ends[i].is_tx && !ends[j].is_tx) continue;
            const PathEnd& a = *ends[i].end;
            const PathEnd& b = *ends[j].end;
            if (std::abs(a.y - b.y) > span || std::abs(a.z - b.z) > span) continue;
            const double d2 = sq(a.x - b.x) + sq(a.y - b.y) + sq(a.z - b.z);
            if (beyond_reach(d2, a.height, b.height, radius)) continue;
            if ((ends[i].is_tx && above_other(a, b)) || (ends[j].is_tx && above_other(b, a))) return true;
        }
    return false;
}

}  // namespace

FramePoint frame_point(const Position& p) {
    if (p.frame == Position::Frame::local) return {p.x, p.y, p.z};
    FramePoint at{};
    GeographicLib::Geocentric::WGS84().Forward(p.lat, p.lon, p.height, at.x, at.y, at.z);
    return at;
}

PathModel::PathModel(const Site& site, double hz_per_unit, const PathLibrary* library) : radius_(site.radius) {
    for (const Station& s : site.tx) tx_.push_back(end_of(s, hz_per_unit, library));
    for (const Station& s : site.rx) rx_.push_back(end_of(s, hz_per_unit, library));
    for (const auto* ends : {&tx_, &rx_})
        for (const PathEnd& e : *ends) plain_ = plain_ && e.port.empty() && !e.pattern;
    // A pair one above the other takes the vertical-separation law, which
    // the free-space arithmetic of the plain model does not know.
    if (plain_) plain_ = !any_above_other(tx_, rx_, radius_);
}

double PathModel::loss(const PathEnd& a, const PathEnd& b, double hz, std::uint8_t* used) const {
    const double d2 = sq(a.x - b.x) + sq(a.y - b.y) + sq(a.z - b.z);
    if (beyond_reach(d2, a.height, b.height, radius_)) {
        if (used) *used = path_free_space;
        return std::numeric_limits<double>::infinity();
    }
    const auto [gain_a, gain_b] = gains_of(a, b);
    double db = free_space_db(d2, hz) - gain_a - gain_b;
    std::uint8_t figures = path_free_space;
    if (a.pattern || b.pattern) figures |= path_pattern;
    if (above_other(a, b)) {
        const double vertical = vertical_separation_loss(std::sqrt(d2), hz);
        if (vertical > db) {
            db = vertical;
            figures = (figures & ~path_free_space) | path_vertical;
        }
    }
    if (!a.port.empty() || !b.port.empty()) {
        db += a.port.loss(hz) + b.port.loss(hz);
        if (!a.port.filters.empty() || !b.port.filters.empty()) figures |= path_filter;
        if (a.port.feeder != 0 || b.port.feeder != 0) figures |= path_feeder;
    }
    if (used) *used = figures;
    return db;
}

std::uint8_t PathModel::figures(const PathEnd& a, const PathEnd& b, double hz) const {
    if (above_other(a, b)) {
        std::uint8_t used = 0;
        loss(a, b, hz, &used);
        return used;
    }
    std::uint8_t used = path_free_space;
    if (a.pattern || b.pattern) used |= path_pattern;
    if (!a.port.filters.empty() || !b.port.filters.empty()) used |= path_filter;
    if (a.port.feeder != 0 || b.port.feeder != 0) used |= path_feeder;
    return used;
}

double PathModel::least_loss(const PathEnd& a, const PathEnd& b, double low_hz) const {
    // Free space and the gains toward each other do not fall as the
    // frequency rises, and the vertical law only ever adds; out of reach
    // nothing couples at any frequency.
    const double apart2 = sq(a.x - b.x) + sq(a.y - b.y) + sq(a.z - b.z);
    if (beyond_reach(apart2, a.height, b.height, radius_)) return std::numeric_limits<double>::infinity();
    const double d2 = low_hz > 0 ? apart2 : 0;
    const auto [gain_a, gain_b] = gains_of(a, b);
    return free_space_db(d2, low_hz > 0 ? low_hz : 1) - gain_a - gain_b + a.port.least() + b.port.least();
}

const char* path_figure_name(int bit) {
    static const char* const names[path_figure_count] = {"free-space", "vertical", "pattern",
                                                         "filter",     "isolation", "feeder"};
    return bit >= 0 && bit < path_figure_count ? names[bit] : "";
}

std::string path_words(std::uint8_t figures) {
    std::string out;
    for (int bit = 0; bit < path_figure_count; ++bit)
        if (figures & (1u << bit)) out += (out.empty() ? "" : "+") + std::string(path_figure_name(bit));
    return out;
}

void check_path_names(const Site& site, const std::string& site_file, const PathLibrary& library,
                      double hz_per_unit) {
    // The first line in the file that names what is not there.
    const Station* first = nullptr;
    std::string reason;
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list) {
            if (first && s.line >= first->line) continue;
            try {
                (void)filters_named(s.filter, library.filters, hz_per_unit);
                for (const std::string* mask : {&s.mask, &s.selectivity})
                    if (!mask->empty() && !library.masks.count(*mask))
                        throw std::invalid_argument(std::string(mask == &s.mask ? "mask " : "selectivity ") +
                                                    quoted(*mask) + " is not in the --masks file" +
                                                    (library.masks.empty() ? " (none given)" : ""));
            } catch (const std::invalid_argument& e) {
                first = &s;
                reason = e.what();
            }
        }
    if (first) throw InputError(site_file, first->line, reason);
}

}  // namespace rf
