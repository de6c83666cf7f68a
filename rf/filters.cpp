// The filter file, the built-in filter forms and a port's loss at a
// frequency.
#include "rf/filters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "rf/format.h"
#include "rf/site.h"

namespace rf {

namespace {

// Linear in dB between the points, held beyond the ends.
double between_points(const std::vector<std::pair<double, double>>& points, double at) {
    // Needs at least one point, sorted by frequency. Both ends are answered here, so the search
    // below has a point on either side.
    if (at <= points.front().first) return points.front().second;
    if (at >= points.back().first) return points.back().second;
    // The first point strictly beyond at, so the divisor cannot be 0. With points (100, 10) and
    // (200, 30), at 150 gives t = 0.5 and 20 dB.
    const auto next = std::upper_bound(points.begin(), points.end(), at,
                                       [](double v, const auto& p) { return v < p.first; });
    const auto prev = next - 1;
    const double t = (at - prev->first) / (next->first - prev->first);
    return prev->second + t * (next->second - prev->second);
}

// read_filters takes the columns by position, so this order is tied to its indices. Neither freq
// nor offset is marked needed: a file has just one, which read_filters checks itself.
constexpr HeaderColumn columns[] = {
    {"filter", true}, {"freq", false, true}, {"offset", false, true}, {"attenuation", true}};

// A number of a built-in form: finite and at least 0.
double form_number(std::string_view text, const char* what, std::string_view whole) {
    const auto v = whole_number(text);
    if (!v || !std::isfinite(*v) || *v < 0)
        throw std::invalid_argument(std::string(what) + " " + quoted(text) + " of " + quoted(whole) +
                                    " is not a number of at least 0");
    // Adding 0.0 turns a -0, which passes the test above, into a plain 0.
    return *v + 0.0;
}

// The pieces are trimmed views into text and last no longer than it does. Empty ones are kept:
// "a;b;" gives "a", "b" and "".
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> out;
    for (std::size_t pos = 0;;) {
        const std::size_t end = std::min(text.find(at, pos), text.size());
        out.push_back(trim(text.substr(pos, end - pos)));
        if (end == text.size()) return out;
        pos = end + 1;
    }
}

}  // namespace

double Filter::attenuation(double hz, double own_hz) const {
    switch (form) {
        case Form::at_frequencies:
            return between_points(points, hz);
        case Form::at_offsets:
            // For a station at 100 MHz, a signal at 99 MHz has offset -1 MHz; a symmetric filter
            // looks it up at +1 MHz.
            return between_points(points, symmetric ? std::abs(hz - own_hz) : hz - own_hz);
        case Form::cavity: {
            // own_hz must not be 0 here. With Q 500 at 100 MHz, a signal 0.1 MHz away gives x = 1,
            // which adds about 3 dB to the loss.
            const double x = 2 * q * (hz - own_hz) / own_hz;
            return loss + 10 * std::log10(1 + x * x);
        }
        case Form::bandpass:
            return hz >= low && hz <= high ? loss : rejection;
    }
    return 0;
}

double Filter::least() const {
    switch (form) {
        case Form::at_frequencies:
        case Form::at_offsets: {
            // A straight line between two points does not go below the lower one, and the ends are
            // held flat, so the lowest point is the least anywhere.
            double least = points.front().second;
            for (const auto& p : points) least = std::min(least, p.second);
            return least;
        }
        case Form::cavity:
            return loss;
        case Form::bandpass:
            // Nothing makes a bandpass's rejection larger than its loss, so both are compared.
            return std::min(loss, rejection);
    }
    return 0;
}

FilterSet read_filters(InputText& in, double hz_per_unit) {
    const std::string& file = in.name();
    CsvReader records(in);
    const Header header = read_header(records, columns, "filter,freq,attenuation or filter,offset,attenuation");
    const int name_at = header.at[0], freq_at = header.at[1], offset_at = header.at[2], db_at = header.at[3];
    if ((freq_at >= 0) == (offset_at >= 0))
        throw InputError(file, 1, freq_at >= 0 ? "both freq and offset columns (one a file)"
                                               : "neither a freq nor an offset column");
    const bool offsets = offset_at >= 0;
    const int where_at = offsets ? offset_at : freq_at;
    const auto& unit = header.unit[offsets ? 2 : 1];
    // A unit in the header wins over the site's: 25 under "freq (kHz)" becomes 25000 Hz. The
    // dereference relies on read_header refusing a unit that is not a frequency's.
    const double factor = unit.empty() ? hz_per_unit : *frequency_unit(unit);
    std::map<std::string, Filter, std::less<>> made;
    std::map<std::pair<std::string, double>, int> seen;  // each point's line
    for (CsvRecord f; records.next(f);) {
        const int line = f.line();
        header.check_width(f, file);
        const std::string name(f[name_at]);
        if (name.empty()) throw InputError(file, line, "no filter name");
        if (name.find_first_of(":;") != std::string::npos)
            throw InputError(file, line, "filter name " + quoted(name) + " has a ':' or ';' (kept for the built-in forms "
                                                                      "and for lists)");
        const std::string_view where_field = f[where_at], db_field = f[db_at];
        const char* what = offsets ? "offset" : "frequency";
        const auto where = whole_number(where_field);
        if (!where) throw InputError(file, line, std::string(what) + " " + quoted(where_field) + " is not a number");
        // A negated less-than, so that a NaN is refused too. The figure is compared as the file
        // gives it, before the factor.
        if (!(std::abs(*where) < frequency_limit))
            throw InputError(file, line, std::string(what) + " " + quoted(where_field) + " " + std::string(out_of_range_text));
        if (!offsets && *where < 0) throw InputError(file, line, "negative frequency " + quoted(where_field));
        const auto db = whole_number(db_field);
        if (!db) throw InputError(file, line, "attenuation " + quoted(db_field) + " is not a number");
        if (!std::isfinite(*db)) throw InputError(file, line, "attenuation " + quoted(db_field) + " is out of range");
        if (*db < 0) throw InputError(file, line, "negative attenuation " + quoted(db_field) + " (a filter only takes away)");
        // Points are compared as numbers, so 12.5 and 12.50 collide. emplace leaves the first
        // entry in place, and its line goes into the message.
        const auto [at, fresh] = seen.emplace(std::pair{name, *where + 0.0}, line);
        if (!fresh)
            throw InputError(file, line, "filter " + quoted(name) + " has a point at " + quoted(where_field) +
                                             " on line " + std::to_string(at->second) + " already");
        // Rows of one filter may be scattered over the file: the first creates it and later ones
        // add to it, so each filter made has a point.
        Filter& filter = made[name];
        filter.name = name;
        filter.form = offsets ? Filter::Form::at_offsets : Filter::Form::at_frequencies;
        filter.points.push_back({*where * factor + 0.0, *db + 0.0});
    }
    FilterSet set;
    for (auto& [name, filter] : made) {
        // between_points needs this order, and the next line reads the smallest offset from the
        // front.
        std::sort(filter.points.begin(), filter.points.end());
        // Offsets 0, 5 and 10 serve both sides of the station; a single negative one, as in -5, 0
        // and 5, makes them all signed.
        filter.symmetric = offsets && filter.points.front().first >= 0;
        set.emplace(name, std::make_shared<const Filter>(std::move(filter)));
    }
    return set;
}

FilterSet read_filters(std::string_view text, const std::string& file, double hz_per_unit) {
    InputText in(text, file);
    return read_filters(in, hz_per_unit);
}

// A null result means that the name is not a built-in form and may be looked up elsewhere; a throw
// means that it is one, badly written.
std::shared_ptr<const Filter> builtin_filter(std::string_view text, double hz_per_unit) {
    const auto parts = split(text, ':');
    const std::string form = lowercase(parts[0]);
    // A bare "cavity" is left to be a file's filter name. read_filters refuses names with a colon,
    // so the two kinds cannot clash.
    if (parts.size() == 1 || (form != "cavity" && form != "bandpass")) return nullptr;
    Filter f;
    f.name = std::string(text);
    if (form == "cavity") {
        if (parts.size() != 3) throw std::invalid_argument(quoted(text) + " is not cavity:Q:LOSS");
        f.form = Filter::Form::cavity;
        f.q = form_number(parts[1], "Q", text);
        if (!(f.q > 0)) throw std::invalid_argument("Q " + quoted(parts[1]) + " of " + quoted(text) + " is not above 0");
        f.loss = form_number(parts[2], "LOSS", text);
        return std::make_shared<const Filter>(std::move(f));
    }
    if (parts.size() != 4) throw std::invalid_argument(quoted(text) + " is not bandpass:LO-HI:LOSS:REJECTION");
    // LO-HI: the '-' between them, not one of an exponent.
    const std::string_view band = parts[1];
    std::size_t dash = std::string_view::npos;
    // Starts at 1 so that a leading sign is not taken for the separator. "1e-3-2e-3" is cut at its
    // second '-', into 1e-3 and 2e-3.
    for (std::size_t i = 1; i < band.size(); ++i)
        if (band[i] == '-' && band[i - 1] != 'e' && band[i - 1] != 'E') {
            dash = i;
            break;
        }
    if (dash == std::string_view::npos) throw std::invalid_argument("band " + quoted(band) + " of " + quoted(text) + " is not LO-HI");
    const double low = form_number(band.substr(0, dash), "LO", text), high = form_number(band.substr(dash + 1), "HI", text);
    if (!(low < high)) throw std::invalid_argument("band " + quoted(band) + " of " + quoted(text) + ": LO is not below HI");
    if (!(high < frequency_limit)) throw std::invalid_argument("band " + quoted(band) + " " + std::string(out_of_range_text));
    f.form = Filter::Form::bandpass;
    f.low = low * hz_per_unit;
    f.high = high * hz_per_unit;
    f.loss = form_number(parts[2], "LOSS", text);
    f.rejection = form_number(parts[3], "REJECTION", text);
    return std::make_shared<const Filter>(std::move(f));
}

std::vector<std::shared_ptr<const Filter>> filters_named(std::string_view field, const FilterSet& set,
                                                         double hz_per_unit) {
    std::vector<std::shared_ptr<const Filter>> out;
    // split would give one empty piece for a blank field, which the loop would refuse; a blank
    // field means no filters.
    if (trim(field).empty()) return out;
    for (std::string_view name : split(field, ';')) {
        if (name.empty()) throw std::invalid_argument("an empty filter name in " + quoted(field));
        if (auto f = builtin_filter(name, hz_per_unit)) {
            out.push_back(std::move(f));
            continue;
        }
        const auto it = set.find(name);
        if (it == set.end())
            throw std::invalid_argument("unknown filter " + quoted(name) +
                                        (set.empty() ? " (no --filters file given)" : " (not in the --filters file)"));
        out.push_back(it->second);
    }
    return out;
}

double Port::loss(double hz) const {
    double db = feeder;
    for (const auto& f : filters) db += f->attenuation(hz, own_hz);
    return db;
}

// Each filter may have its minimum at a different frequency, so this sum is a lower bound that the
// port's loss need not reach anywhere.
double Port::least() const {
    double db = feeder;
    for (const auto& f : filters) db += f->least();
    return db;
}

}  // namespace rf
