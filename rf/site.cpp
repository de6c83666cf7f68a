// Reading a site from CSV: header, fields, numbers and the checks that stop
// a run at the first line that cannot be used.
#include "rf/site.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <unordered_map>
#include <utility>

#include <GeographicLib/Geocentric.hpp>

#include "rf/format.h"
#include "toolkit/number.h"

namespace rf {

namespace {

// A bandwidth or frequency field: a number of at least 0, below the limit,
// which also keeps every sum of products that the searches make finite
// (a sum of a few near 1e308 would be infinite, and sorting would meet NaN).
double read_value(std::string_view field, const char* what, bool& given, char separator,
                  const std::string& file, int line) {
    // The caller tells an empty field from a typed 0 by this flag alone: read_site refuses a row
    // with an empty frequency, but takes an empty bandwidth as 0.
    given = !field.empty();
    if (!given) return 0;
    auto v = whole_number(number_text(field, separator));
    if (!v) throw InputError(file, line, std::string(what) + " " + quoted(field) + " is not a number");
    // Written as "not below" so that a NaN, which compares false with everything, is refused here
    // too.
    if (!(*v < frequency_limit))
        throw InputError(file, line, std::string(what) + " " + quoted(field) + " " + std::string(out_of_range_text));
    if (*v < 0) throw InputError(file, line, "negative " + std::string(what) + " " + quoted(field));
    return *v + 0.0;  // no negative zero
}

// A limit as a message writes it.
std::string number_words(double v) {
    char text[32];
    // Fifteen digits print the limits plainly: 1e6 comes out as 1000000 and -60 as -60, with no
    // trailing zeros.
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The elements of a ';' list, blanks around each dropped.
std::vector<std::string_view> split_list(std::string_view field) {
    std::vector<std::string_view> out;
    // An empty element is kept, so that the caller can refuse it: "45;" gives "45" and "", and an
    // empty field gives one empty element. The views point into the caller's text, which must
    // outlive them.
    for (std::size_t pos = 0;;) {
        const std::size_t end = std::min(field.find(';', pos), field.size());
        out.push_back(trim(field.substr(pos, end - pos)));
        if (end == field.size()) return out;
        pos = end + 1;
    }
}

// Where each known column stands in a line (-1: not in the file), the
// header (how many fields it has), and what separates the fields.
struct Columns {
    // These are indices into a CsvRecord. An optional column must be tested for -1 before it is
    // used as one.
    int name = -1, freq = -1, role = -1, bandwidth = -1, if_freq = -1, injection = -1;
    // The figures of the levels.
    int power = -1, gain = -1, x = -1, y = -1, z = -1, lat = -1, lon = -1, height = -1, threshold = -1,
        iip2 = -1, iip3 = -1, tal = -1, isolator = -1, nf = -1, p1db = -1, harmonics = -1, image_rejection = -1,
        spurious_rejection = -1, lo_leak = -1, if_rejection = -1, acs = -1;
    int filter = -1, feeder = -1, antenna = -1, azimuth = -1, tilt = -1;  // the antenna path
    int mask = -1, selectivity = -1;
    Header header;
    char separator = ',';
    std::vector<int> extra;  // the caller's columns
    // For a header in GHz and a run in MHz the factor is 1000 and the shift 3, so 0.4705 with 4
    // decimals becomes 470.5 with 1. From kHz to MHz the shift is -3 and three decimals are
    // gained.
    double freq_factor = 1, bandwidth_factor = 1;  // from the header's units to the run's
    int freq_shift = 0;  // the decimals that the frequencies lose in the run's unit
    double unit_hz = 0;  // the unit the frequencies are read in, when known
};

// The columns read: a new one is a member above and a row here.
struct KnownColumn {
    const char* key;  // as the header writes it, in any case
    // A pointer to the member of Columns that receives the position, so that read_columns can fill
    // them all in one loop.
    int Columns::*index;
    bool needed;
    const char* unit = "";  // a figure's unit, which the header may name ("" for a frequency's or none)
};
// The order matters at the front: read_columns takes the units of freq and bandwidth from rows 1
// and 3. New rows belong after them.
constexpr KnownColumn known_columns[] = {
    {"name", &Columns::name, true},
    {"freq", &Columns::freq, true},
    {"role", &Columns::role, true},
    {"bandwidth", &Columns::bandwidth, false},
    {"if", &Columns::if_freq, false},
    {"injection", &Columns::injection, false},
    {"power", &Columns::power, false, "dBm"},
    {"gain", &Columns::gain, false, "dBi"},
    {"x", &Columns::x, false, "m"},
    {"y", &Columns::y, false, "m"},
    {"z", &Columns::z, false, "m"},
    {"lat", &Columns::lat, false, "deg/degrees"},
    {"lon", &Columns::lon, false, "deg/degrees"},
    {"height", &Columns::height, false, "m"},
    {"threshold", &Columns::threshold, false, "dBm"},
    {"iip2", &Columns::iip2, false, "dBm"},
    {"iip3", &Columns::iip3, false, "dBm"},
    {"tal", &Columns::tal, false, "dB"},
    {"isolator", &Columns::isolator, false, "dB"},
    {"nf", &Columns::nf, false, "dB"},
    {"p1db", &Columns::p1db, false, "dBm"},
    {"harmonics", &Columns::harmonics, false, "dB/dBc"},
    {"image_rejection", &Columns::image_rejection, false, "dB"},
    {"spurious_rejection", &Columns::spurious_rejection, false, "dB"},
    {"lo_leak", &Columns::lo_leak, false, "dBm"},
    {"if_rejection", &Columns::if_rejection, false, "dB"},
    {"acs", &Columns::acs, false, "dB"},
    {"filter", &Columns::filter, false},
    {"feeder", &Columns::feeder, false, "dB"},
    {"antenna", &Columns::antenna, false},
    {"azimuth", &Columns::azimuth, false, "deg/degrees"},
    {"tilt", &Columns::tilt, false, "deg/degrees"},
    {"mask", &Columns::mask, false},
    {"selectivity", &Columns::selectivity, false},
};

// A figure in dB or dBm past this, either way, is no station's and would
// make levels that no output can write (1e308 dBm summed is infinite).
constexpr double figure_limit = 1e6;
// Metres from the site's origin past which a position is out of range.
constexpr double position_limit = 1e9;

// The figures of the levels read into a station, with what each may be:
// whose it is, whether it may be negative, and what a radio station has,
// outside which it is read but warned about (watts typed as dBm, a
// threshold's sign lost).
enum class Whose : std::uint8_t { tx, rx, any };
// One row drives the whole treatment of a figure in read_level_fields: where it is found, where it
// is stored, which role may have it and which values are refused or only warned about.
struct Figure {
    int Columns::*column;
    std::optional<double> Station::*field;
    const char* key;
    Whose whose;
    bool may_be_negative;
    // Both ends are still likely values. A figure outside them is stored all the same; the hard
    // limit is figure_limit.
    double low, high;  // what any radio station has
    const char* unit;
};
// Gain, feeder, azimuth and tilt are not here: they fall back to 0 when not given and have rules
// of their own, so read_level_fields reads them one by one.
constexpr Figure figures[] = {
    {&Columns::power, &Station::power, "power", Whose::tx, true, -60, 100, "dBm"},
    {&Columns::tal, &Station::tal, "tal", Whose::tx, false, 0, 80, "dB"},
    {&Columns::isolator, &Station::isolator, "isolator", Whose::tx, false, 0, 80, "dB"},
    {&Columns::harmonics, &Station::harmonics, "harmonics", Whose::tx, false, 0, 150, "dB"},
    {&Columns::threshold, &Station::threshold, "threshold", Whose::rx, true, -170, 30, "dBm"},
    {&Columns::iip2, &Station::iip2, "iip2", Whose::rx, true, -60, 100, "dBm"},
    {&Columns::iip3, &Station::iip3, "iip3", Whose::rx, true, -60, 70, "dBm"},
    {&Columns::nf, &Station::nf, "nf", Whose::rx, false, 0, 40, "dB"},
    {&Columns::p1db, &Station::p1db, "p1db", Whose::rx, true, -80, 60, "dBm"},
    {&Columns::image_rejection, &Station::image_rejection, "image_rejection", Whose::rx, false, 0, 150, "dB"},
    {&Columns::spurious_rejection, &Station::spurious_rejection, "spurious_rejection", Whose::rx, false, 0, 150, "dB"},
    {&Columns::lo_leak, &Station::lo_leak, "lo_leak", Whose::rx, true, -200, 20, "dBm"},
    {&Columns::if_rejection, &Station::if_rejection, "if_rejection", Whose::rx, false, 0, 150, "dB"},
    {&Columns::acs, &Station::acs, "acs", Whose::rx, false, 0, 150, "dB"},
};

void warn_unlikely(std::vector<std::string>& warnings, const std::string& file, int line, const std::string& name,
                   const char* key, std::string_view field, double low, double high, const char* unit) {
    // The warning quotes the field as typed, not the number read from it, so that the user can
    // find it in the file. The caller has already judged the value, and reading goes on.
    warnings.push_back(file + ":" + std::to_string(line) + ": warning: " + key + " " + quoted(field) + " of " +
                       quoted(name) + " is outside what a radio station has (" + number_words(low) + " to " +
                       number_words(high) + " " + unit + ")");
}

// The level figures of one line.  Empty fields are "not given"; a figure
// given for the other role would be ignored, so it is refused.
void read_level_fields(Station& s, const CsvRecord& f, const Columns& c, bool is_tx, bool is_rx,
                       const std::string& file, int line, std::vector<std::string>& warnings) {
    // Reads one optional number: nothing for a missing column or an empty field, and an InputError
    // for text that is no number, for a magnitude past the limit or for a sign that is not
    // allowed. The limit is a parameter because positions may go to 1e9 and the other figures only
    // to 1e6.
    auto figure = [&](int column, const char* key, bool may_be_negative, double limit) -> std::optional<double> {
        if (column < 0 || f[column].empty()) return std::nullopt;
        const std::string_view field = f[column];
        auto v = whole_number(number_text(field, c.separator));
        if (!v) throw InputError(file, line, std::string(key) + " " + quoted(field) + " is not a number");
        // The negated test refuses a NaN as well as a number that is too large.
        if (!(std::abs(*v) <= limit))
            throw InputError(file, line, std::string(key) + " " + quoted(field) + " is out of range (-" +
                                             number_words(limit) + " to " + number_words(limit) + ")");
        if (!may_be_negative && *v < 0) throw InputError(file, line, "negative " + std::string(key) + " " + quoted(field));
        // Adding 0.0 turns a typed -0 into plain 0.
        return *v + 0.0;
    };
    for (const Figure& fig : figures) {
        const int column = c.*fig.column;
        // Empty fields are passed over before the role is checked, so that one file can hold
        // transmitters and receivers, each leaving the other's columns empty.
        if (column < 0 || f[column].empty()) continue;
        // A txrx row has both flags set and passes either way, so in the message a row that is a
        // transmitter is only that.
        if ((fig.whose == Whose::tx && !is_tx) || (fig.whose == Whose::rx && !is_rx))
            throw InputError(file, line, std::string(fig.key) + " is a " + (is_tx ? "receiver" : "transmitter") +
                                             " figure, given for a " + (is_tx ? "transmitter" : "receiver"));
        s.*fig.field = figure(column, fig.key, fig.may_be_negative, figure_limit);
        // Holds a value for certain: the field is not empty, and figure() has either returned a
        // number or thrown.
        const double v = *(s.*fig.field);
        if (v < fig.low || v > fig.high)
            warn_unlikely(warnings, file, line, s.name, fig.key, f[column], fig.low, fig.high, fig.unit);
    }
    s.gain = figure(c.gain, "gain", true, figure_limit).value_or(0);
    // With no gain column the gain is 0, which lies within -40 to 80, so f[c.gain] is never
    // reached with an index of -1.
    if (s.gain < -40 || s.gain > 80) warn_unlikely(warnings, file, line, s.name, "gain", f[c.gain], -40, 80, "dBi");
    s.feeder = figure(c.feeder, "feeder", false, figure_limit).value_or(0);
    if (c.filter >= 0) s.filter = std::string(f[c.filter]);
    if (c.antenna >= 0) s.antenna = std::string(f[c.antenna]);
    const auto azimuth = figure(c.azimuth, "azimuth", true, figure_limit), tilt = figure(c.tilt, "tilt", true, figure_limit);
    // Needs s.antenna, so it must come after the antenna column is read. A typed azimuth of 0
    // counts as given and is refused without an antenna just as 90 is.
    if ((azimuth || tilt) && s.antenna.empty())
        throw InputError(file, line, std::string(azimuth ? "azimuth" : "tilt") + " without an antenna (a pattern to point)");
    if (tilt && std::abs(*tilt) > 90) throw InputError(file, line, "tilt " + quoted(f[c.tilt]) + " is outside -90 to 90");
    // Only a filled gain field clashes: a file may have both columns as long as each row uses one
    // of them.
    if (!s.antenna.empty() && c.gain >= 0 && !f[c.gain].empty())
        throw InputError(file, line, "both gain and antenna given (the pattern gives the gain)");
    s.azimuth = azimuth.value_or(0);
    if (c.mask >= 0) s.mask = std::string(f[c.mask]);
    if (c.selectivity >= 0) s.selectivity = std::string(f[c.selectivity]);
    if (!is_tx && !s.mask.empty()) throw InputError(file, line, "mask is a transmitter's, given for a receiver");
    if (!is_rx && !s.selectivity.empty())
        throw InputError(file, line, "selectivity is a receiver's, given for a transmitter");
    s.tilt = tilt.value_or(0);

    const auto x = figure(c.x, "x", true, position_limit), y = figure(c.y, "y", true, position_limit),
               z = figure(c.z, "z", true, position_limit);
    const auto lat = figure(c.lat, "lat", true, position_limit), lon = figure(c.lon, "lon", true, position_limit);
    const auto height = figure(c.height, "height", false, position_limit);
    if (lat && std::abs(*lat) > 90) throw InputError(file, line, "lat " + quoted(f[c.lat]) + " is outside -90 to 90");
    if (lon && std::abs(*lon) > 180) throw InputError(file, line, "lon " + quoted(f[c.lon]) + " is outside -180 to 180");
    // What counts is whether a field was given, not its value, so that a station at 0, 0, 0 has a
    // position. A row with none of the six keeps s.position empty.
    const bool local = x || y || z, geographic = lat || lon || height;
    if (local && geographic) throw InputError(file, line, "both x, y, z and lat, lon, height given");
    // Names the first part that is missing, in the order listed: x and y without z gives "a
    // position needs x, y and z: no z".
    auto whole = [&](const char* needs, std::initializer_list<std::pair<bool, const char*>> parts) {
        for (auto [given, key] : parts)
            if (!given) throw InputError(file, line, std::string("a position needs ") + needs + ": no " + key);
    };
    if (local) {
        whole("x, y and z", {{bool(x), "x"}, {bool(y), "y"}, {bool(z), "z"}});
        // The three can be dereferenced because whole() has thrown if one was absent. The fields
        // of the other frame are set to 0.
        s.position = Position{Position::Frame::local, *x, *y, *z, 0, 0, 0};
    } else if (geographic) {
        whole("lat, lon and height", {{bool(lat), "lat"}, {bool(lon), "lon"}, {bool(height), "height"}});
        s.position = Position{Position::Frame::geographic, 0, 0, 0, *lat, *lon, *height};
    }
}

// Positions in two frames cannot be compared: the first line in the frame
// that came second is the one in error.
void check_one_frame(const Site& site, const std::string& file) {
    const Station* first = nullptr;
    const Station* other = nullptr;
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list) {
            if (!s.position) continue;
            if (!first || s.line < first->line) first = &s;
        }
    if (!first) return;
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list)
            if (s.position && s.position->frame != first->position->frame && (!other || s.line < other->line))
                other = &s;
    if (other) {
        const bool local = first->position->frame == Position::Frame::local;
        throw InputError(file, other->line, std::string("a position in ") + (local ? "lat, lon, height" : "x, y, z") +
                                                " where line " + std::to_string(first->line) + " has " +
                                                (local ? "x, y, z" : "lat, lon, height") + " (one frame a site)");
    }
}

// A station far beyond the rest of its site: more than 100 times the
// median distance of the stations from their centre (the median of each
// coordinate, which one station swapped or mistyped cannot move), and more
// than 100 km from it: lat and lon swapped, a digit dropped.  One warning
// for each, a txrx station's two rows one station.
void warn_far_stations(Site& site, const std::string& file) {
    // A station with its position in Cartesian metres, whichever frame it was given in, so that
    // distances are plain straight lines.
    struct Placed {
        const Station* s;
        double x, y, z;
    };
    std::vector<Placed> placed;
    // Transmitters are walked first and marked by id, and the receiver row of a txrx station,
    // which has the same id, is then skipped. Counting it twice would give it double weight in the
    // medians and two warnings.
    std::vector<char> seen;  // by id: a transmitter's row met already
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list) {
            // A negative id is clamped only to keep the conversion to an unsigned index in range;
            // the tests of s.id below keep such a station from being marked or skipped.
            const auto id = static_cast<std::size_t>(std::max(s.id, 0));
            if (!s.position || (s.id >= 0 && id < seen.size() && seen[id])) continue;
            if (s.id >= 0 && list == &site.tx) {
                if (seen.size() <= id) seen.resize(id + 1, 0);
                seen[id] = 1;
            }
            const Position& p = *s.position;
            Placed at{&s, p.x, p.y, p.z};
            if (p.frame == Position::Frame::geographic)
                GeographicLib::Geocentric::WGS84().Forward(p.lat, p.lon, p.height, at.x, at.y, at.z);
            placed.push_back(at);
        }
    // With two stations neither can be called the one that is far from the rest.
    if (placed.size() < 3) return;
    // Takes its vector by value because nth_element reorders it: from_centre must stay in step
    // with placed for the loop below. For an even count it is the upper of the two middle values,
    // so of four values the third smallest. The vector must not be empty.
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> xs, ys, zs, from_centre;
    for (const Placed& p : placed) xs.push_back(p.x), ys.push_back(p.y), zs.push_back(p.z);
    const double cx = median(xs), cy = median(ys), cz = median(zs);
    // Measured from a point made of three separate medians, which need not be where a station
    // stands.
    for (const Placed& p : placed) from_centre.push_back(std::hypot(p.x - cx, p.y - cy, p.z - cz));
    const double typical = median(from_centre);
    std::vector<std::pair<int, std::string>> far;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const double d = from_centre[i];
        // Both conditions must hold. When the typical distance is 2 km a station is reported past
        // 200 km; when it is 500 m, a hundred times that is only 50 km and the 100 km floor
        // decides. The floor also covers a typical distance of 0, when most stations share one
        // spot.
        if (!(d > 100e3 && d > 100 * typical)) continue;
        char km[64];
        std::snprintf(km, sizeof km, "%.0f km", d / 1e3);
        far.emplace_back(placed[i].s->line, file + ":" + std::to_string(placed[i].s->line) + ": warning: " +
                                                quoted(placed[i].s->name) + " stands " + km +
                                                " from the rest of the site (a position mistyped, lat and lon swapped?)");
    }
    // Sorted by line number, so that the warnings follow the file and not the order of the two
    // lists.
    std::sort(far.begin(), far.end());
    for (auto& [line, text] : far) site.warnings.push_back(std::move(text));
}

// Reads the header and settles three things for the rows: where each column stands, which unit the
// run works in, and the factors that take the typed frequencies and bandwidths to that unit.
Columns read_columns(CsvReader& in, const SiteReading& how) {
    std::vector<HeaderColumn> keys;
    const bool units = how.unit_hz > 0 || how.header_unit;
    // The keys go in as known_columns first, then the caller's own, and header.at and header.unit
    // are read back by the same positions.
    for (const KnownColumn& k : known_columns) {
        const std::string_view key = k.key;
        // The flag is set for freq and bandwidth alone, and only when the run knows or seeks a
        // unit. The other figures carry the fixed unit from their row.
        keys.push_back({key, k.needed, units && (key == "freq" || key == "bandwidth"), k.unit});
    }
    for (std::string_view key : how.extra) keys.push_back({key});
    const Header header = read_header(in, keys, "name,freq,role,bandwidth", lowercase, how.others);
    Columns c;
    for (std::size_t k = 0; k < std::size(known_columns); ++k) c.*(known_columns[k].index) = header.at[k];
    // What follows the known columns is the caller's, in the order of how.extra, with -1 for one
    // that the file lacks.
    c.extra.assign(header.at.begin() + static_cast<std::ptrdiff_t>(std::size(known_columns)), header.at.end());
    // The rows of freq and bandwidth above.
    const std::string& freq_unit = header.unit[1];
    const std::string& bandwidth_unit = header.unit[3];
    c.unit_hz = how.unit_hz;
    if (how.header_unit) {
        // A unit in the header decides the run's unit, and how.given_hz serves when it names none.
        // A unit that is not empty must be one that frequency_unit knows, since the result is
        // dereferenced untested.
        c.unit_hz = freq_unit.empty() ? how.given_hz : *frequency_unit(freq_unit);
        // A unit that the user gave and the header contradicts stops the run, as there is no
        // telling which of the two is meant.
        if (how.given && c.unit_hz != how.given_hz) {
            const double g = how.given_hz;
            const char* given = g == 1 ? "Hz" : g == 1e3 ? "kHz" : g == 1e6 ? "MHz" : "GHz";
            throw InputError(in.file(), std::max(in.lines(), 1),
                             "the header gives the frequencies in " + freq_unit + ", --unit " + given);
        }
    }
    // Both units are in Hz, so a header in kHz for a run in MHz gives 1e3 / 1e6 = 0.001. A column
    // that names no unit is taken to be in the run's unit already.
    auto factor = [&](const std::string& u) { return u.empty() ? 1.0 : *frequency_unit(u) / c.unit_hz; };
    if (units) {
        c.freq_factor = factor(freq_unit);
        c.bandwidth_factor = bandwidth_unit.empty() ? 1.0 : factor(bandwidth_unit);
        // The factor is a power of ten, and rounding its logarithm gives the exact count of places
        // even when log10 is off in its last bit.
        c.freq_shift = static_cast<int>(std::lround(std::log10(c.freq_factor)));
    }
    c.header = header;
    c.separator = in.separator();
    return c;
}

}  // namespace

// Makes a decimal comma a point, but only where ';' separates the fields: "470,5" becomes "470.5".
// Each comma is replaced, so "1,234,5" becomes "1.234.5", which whole_number then refuses rather
// than reading it as something else.
std::string number_text(std::string_view field, char separator) {
    std::string text(field);
    if (separator == ';') std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Reads a number that must fill the whole field, blanks around it aside: "470.5" is read, while
// "470.5MHz" and an empty field give nothing. The range is left to the callers.
std::optional<double> whole_number(std::string_view field) {
    // Copied because strtod needs a terminating zero, which a string_view does not promise.
    std::string text(trim(field));
    if (text.empty()) return std::nullopt;
    const char* end = nullptr;
    double v = num::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

// Finds the fewest decimals that give the value back to within 1e-9 of its size (of 1 for smaller
// values). 470.125 is missed by 0.125 at none, 0.025 at one and 0.005 at two, and met at three. A
// value that no count below max_decimals meets gets max_decimals.
int decimals_of_value(double value) {
    const double noise = 1e-9 * std::max(1.0, std::abs(value));
    double scale = 1;
    for (int d = 0; d < max_decimals; ++d, scale *= 10)
        if (std::abs(std::round(value * scale) / scale - value) <= noise) return d;
    return max_decimals;
}

namespace {

// The decimals of `value` in the 15 significant digits that a double holds
// whatever digits were typed (DBL_DIG): a typed digit past them is the
// noise of a spreadsheet's float, one within them is the user's.
int decimals_held(double value) {
    char text[64];
    // Fifteen digits drop the tail of a float: 470.10000000000002 is printed as 470.1, which has
    // one decimal.
    std::snprintf(text, sizeof text, "%.*g", DBL_DIG, value);
    std::string digits(text);
    const std::size_t e = digits.find_first_of("eE");
    std::string mantissa = digits.substr(0, e), exponent = e == std::string::npos ? "" : digits.substr(e);
    if (mantissa.find('.') != std::string::npos)
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    return decimals_of(mantissa + exponent);
}

}  // namespace

// Keeps the decimals as the user typed them, closing zeros included, unless the digits go beyond
// what a double holds. "470.500" has 3 written, 1 significant and 1 held, so 3 is returned;
// "470.10000000000002" has 14 significant against 1 held, so 1 is.
int decimals_needed(std::string_view text, double value) {
    const int written = decimals_of(text);
    // The decimals of the same text without the zeros that end its digits.
    std::string digits(trim(text));
    const std::size_t e = digits.find_first_of("eE");
    // The exponent is set apart first, so that only zeros of the mantissa are dropped: the 0 of
    // "1.5e10" must stay.
    std::string mantissa = digits.substr(0, e), exponent = e == std::string::npos ? "" : digits.substr(e);
    if (mantissa.find('.') != std::string::npos)
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    const int significant = decimals_of(mantissa + exponent);
    const int needed = decimals_held(value);
    return significant > needed ? needed : written;
}

// Counts the decimals a number has once its exponent is applied: "4.705e2" has 3 digits after the
// point less 2, so 1; "5e-3" has 0 plus 3, so 3; "470e6" would be negative and gives 0. The text
// is not checked for being a number.
int decimals_of(std::string_view number) {
    number = trim(number);
    std::size_t point = number.find('.');
    std::size_t e = number.find_first_of("eE");
    int fraction = 0;
    if (point != std::string_view::npos) {
        for (std::size_t i = point + 1; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i)
            ++fraction;
    }
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        bool neg = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        // Held at 1000 while the digits are read, so that an absurdly long exponent cannot
        // overflow the long.
        for (; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1000L);
        if (neg) exponent = -exponent;
    }
    return static_cast<int>(std::clamp(fraction - exponent, 0L, 1000L));
}

// Turns the IF list and the injection list into conversion stages, first stage first. Errors are
// thrown as std::invalid_argument, without file or line, which read_site adds. `decimals` is only
// ever raised, so one variable can gather the maximum over many stations.
std::vector<Conversion> read_conversions(std::string_view if_field, std::string_view injection_field,
                                         double freq, int& decimals) {
    if_field = trim(if_field);
    injection_field = trim(injection_field);
    std::vector<Conversion> stages;
    if (if_field.empty()) {
        if (!injection_field.empty())
            throw std::invalid_argument("injection " + quoted(injection_field) + " without an IF");
        return stages;
    }
    const auto ifs = split_list(if_field);
    if (ifs.size() > max_conversions)
        throw std::invalid_argument("more than " + std::to_string(max_conversions) + " IFs in " + quoted(if_field));
    // Low-side injection is the default when the injection field is empty.
    std::vector<bool> high(ifs.size(), false);
    if (!injection_field.empty()) {
        const auto sides = split_list(injection_field);
        // One side serves every stage, otherwise there must be one for each: three IFs take "high"
        // or "low;high;low", but not "low;high".
        if (sides.size() != 1 && sides.size() != ifs.size())
            throw std::invalid_argument("injection " + quoted(injection_field) + " has " +
                                        std::to_string(sides.size()) + " sides for " + std::to_string(ifs.size()) +
                                        " IFs");
        for (std::size_t i = 0; i < ifs.size(); ++i) {
            const std::string side = lowercase(sides[sides.size() == 1 ? 0 : i]);
            if (side != "low" && side != "high")
                throw std::invalid_argument("unknown injection " + quoted(sides[sides.size() == 1 ? 0 : i]) +
                                            " (low or high)");
            high[i] = side == "high";
        }
    }
    // Each stage converts the output of the one before. For 470 with "45;0.455", 45 is compared
    // with 470 and 0.455 with 45.
    double input = freq;  // what the stage converts
    for (std::size_t i = 0; i < ifs.size(); ++i) {
        if (ifs[i].empty()) throw std::invalid_argument("an empty IF in " + quoted(if_field));
        const auto v = whole_number(ifs[i]);
        if (!v) throw std::invalid_argument("IF " + quoted(ifs[i]) + " is not a number");
        if (!(*v < frequency_limit))
            throw std::invalid_argument("IF " + quoted(ifs[i]) + " " + std::string(out_of_range_text));
        if (!(*v > 0)) throw std::invalid_argument("IF " + quoted(ifs[i]) + " is not above 0");
        // Only low-side stages are held to this. "45;70" on the low side is refused at 70, which
        // is not below 45, but "low;high" lets it through.
        if (!high[i] && !(*v < input))
            throw std::invalid_argument("IF " + quoted(ifs[i]) + " is not below the frequency it converts, " +
                                        "as low-side injection needs (injection high?)");
        stages.push_back({*v, high[i]});
        // Counted from the typed text, so "45;0.455" asks for at least 3 decimals.
        decimals = std::max(decimals, decimals_of(ifs[i]));
        input = *v;
    }
    return stages;
}

// Reads the header, then builds and checks one station for each row and files it under its role or
// roles; the checks that compare stations run once all are in. The first error ends the reading
// with an InputError, while unlikely values only add to site.warnings.
Site read_site(InputText& in, const SiteReading& how) {
    const std::string& file = in.name();
    CsvReader records(in, CsvReader::Separator::from_header);
    const Columns cols = read_columns(records, how);
    Site site;
    // The line of each name so far, by role: a name stands for one station
    // in every result.
    std::unordered_map<std::string, int> tx_lines, rx_lines;
    int stations = 0;
    for (CsvRecord f; records.next(f);) {
        const int line_no = f.line();
        cols.header.check_width(f, file);
        Station s;
        s.line = line_no;
        // Numbers the rows from 0. Both entries of a txrx row keep the same id, by which
        // warn_far_stations knows them for one station.
        s.id = stations++;
        s.name = f[cols.name];
        if (s.name.empty()) throw InputError(file, line_no, "no name");
        bool given = false;
        s.freq = read_value(f[cols.freq], "frequency", given, cols.separator, file, line_no);
        if (!given) throw InputError(file, line_no, "no frequency");
        if (cols.bandwidth >= 0)
            s.bandwidth = read_value(f[cols.bandwidth], "bandwidth", given, cols.separator, file, line_no);
        const std::string role = lowercase(f[cols.role]);
        if (role.empty()) throw InputError(file, line_no, "no role (tx, rx or txrx)");
        const bool is_tx = role == "tx" || role == "txrx", is_rx = role == "rx" || role == "txrx";
        if (!is_tx && !is_rx)
            throw InputError(file, line_no, "unknown role " + quoted(f[cols.role]) + " (tx, rx or txrx)");
        const std::string_view if_field = cols.if_freq >= 0 ? trim(f[cols.if_freq]) : "";
        const std::string_view injection = cols.injection >= 0 ? trim(f[cols.injection]) : "";
        // Refused rather than ignored, since a conversion on a transmitter most likely means a
        // wrong role.
        if (!is_rx && !(if_field.empty() && injection.empty()))
            throw InputError(file, line_no, std::string(if_field.empty() ? "an injection" : "an IF") +
                                                " on a transmitter (only rx and txrx rows have one)");
        read_level_fields(s, f, cols, is_tx, is_rx, file, line_no, site.warnings);
        try {
            // Done while frequency and IFs are both still in the header's unit, so that the
            // low-side test compares like with like.
            s.conversions = read_conversions(number_text(if_field, cols.separator), injection, s.freq, site.if_decimals);
        } catch (const std::invalid_argument& e) {
            throw InputError(file, line_no, e.what());
        }
        // Must come before the scaling below, as the typed text is compared with the value it
        // stands for.
        s.decimals = decimals_needed(number_text(f[cols.freq], cols.separator), s.freq);
        if (cols.freq_factor != 1 || cols.bandwidth_factor != 1) {
            // Into the run's unit: an IF is in its frequency's.
            s.decimals = std::max(0, s.decimals - cols.freq_shift);
            s.freq *= cols.freq_factor;
            s.bandwidth *= cols.bandwidth_factor;
            for (Conversion& stage : s.conversions) stage.if_freq *= cols.freq_factor;
            // Checked a second time because a factor above 1 can lift a value that passed as typed
            // over the limit.
            if (!(s.freq < frequency_limit) || !(s.bandwidth < frequency_limit))
                throw InputError(file, line_no, "frequency or bandwidth out of range (below 1e15) in the run's unit");
        }
        // A column that the file lacks gives an empty string, so that s.extra keeps the same
        // indices as how.extra.
        for (int column : cols.extra) s.extra.emplace_back(column < 0 ? std::string_view() : f[column]);
        // A txrx row goes through twice and ends up in both lists, as a transmitter first; other
        // rows go through once.
        for (bool tx_side : {true, false}) {
            if (!(tx_side ? is_tx : is_rx)) continue;
            auto& list = tx_side ? site.tx : site.rx;
            if (list.size() == max_register_stations)
                throw InputError(file, line_no, "more than " + std::to_string(max_register_stations) +
                                                    (tx_side ? " transmitters" : " receivers"));
            // emplace leaves an existing entry alone, so first->second is the line where the name
            // was first used. With a map for each role, a transmitter and a receiver may share a
            // name, but two transmitters may not.
            const auto [first, fresh] = (tx_side ? tx_lines : rx_lines).emplace(s.name, line_no);
            if (!fresh)
                throw InputError(file, line_no, std::string(tx_side ? "transmitter " : "receiver ") + quoted(s.name) +
                                                    " is named on line " + std::to_string(first->second) + " already");
            int& decimals = tx_side ? site.tx_decimals : site.rx_decimals;
            decimals = std::max(decimals, s.decimals);
            // Only the first pass of a txrx row must copy, because the second still needs the
            // station. In the other cases this is its last use and it can be moved.
            if (is_tx && is_rx && tx_side)
                list.push_back(s);
            else
                list.push_back(std::move(s));
        }
    }
    // The frames are checked first: the distances in warn_far_stations would mean nothing between
    // local and geographic positions.
    check_one_frame(site, file);
    warn_far_stations(site, file);
    site.unit_hz = cols.unit_hz;
    return site;
}

// Reads a site from text already in memory, with the default options; `file` is the name that
// errors and warnings show.
Site read_site(std::string_view text, const std::string& file) {
    InputText in(text, file);
    return read_site(in);
}

}  // namespace rf
