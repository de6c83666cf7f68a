// Reading the mask file, and a mask's level at an offset.
#include "rf/masks.h"

#include <algorithm>
#include <cmath>

#include "rf/format.h"
#include "rf/site.h"

namespace rf {

namespace {

// Turns mask CSV text into shared constant masks keyed by name, and evaluates a mask at an offset.
// read_masks scales offsets and bandwidths to Hz, gathers each name's points in file order and
// sorts them by offset. between() depends on that order and on at least one point being there.
// Mask::in_bandwidth and Mask::at both go through it, differing in the value they read from a
// point.
constexpr HeaderColumn columns[] = {
    {"mask", true}, {"offset", true, true}, {"dbc", true}, {"bandwidth", true, true}};

template <class Value>
double between(const std::vector<Mask::Point>& points, double offset, Value value) {
    offset = std::abs(offset);
    if (offset <= points.front().offset) return value(points.front());
    if (offset >= points.back().offset) return value(points.back());
    // The two returns above leave offset strictly inside the range, so next is neither begin nor
    // end, prev exists and the divisor is above zero. For the default mask at 55 kHz, t = 45/90 =
    // 0.5, giving -112.5.
    const auto next = std::upper_bound(points.begin(), points.end(), offset,
                                       [](double v, const Mask::Point& p) { return v < p.offset; });
    const auto prev = next - 1;
    const double t = (offset - prev->offset) / (next->offset - prev->offset);
    return value(*prev) + t * (value(*next) - value(*prev));
}

// Brings points with different reference bandwidths to 1 Hz so they can be interpolated together:
// -60 dBc in 1000 Hz becomes -90.
double density(const Mask::Point& p) { return p.dbc - 10 * std::log10(p.bandwidth); }

}  // namespace

double Mask::in_bandwidth(double offset, double bandwidth) const {
    return between(points, offset, density) + 10 * std::log10(bandwidth);
}

double Mask::at(double offset) const {
    return between(points, offset, [](const Point& p) { return p.dbc; });
}

MaskSet read_masks(InputText& in, double hz_per_unit) {
    const std::string& file = in.name();
    CsvReader records(in);
    const Header header = read_header(records, columns, "mask,offset,dbc,bandwidth");
    auto factor = [&](std::size_t column) {
        return header.unit[column].empty() ? hz_per_unit : *frequency_unit(header.unit[column]);
    };
    const double offset_factor = factor(1), bandwidth_factor = factor(3);
    std::map<std::string, Mask, std::less<>> made;
    std::map<std::pair<std::string, double>, int> seen;
    for (CsvRecord f; records.next(f);) {
        const int line = f.line();
        header.check_width(f, file);
        const std::string name(f[header.at[0]]);
        if (name.empty()) throw InputError(file, line, "no mask name");
        auto number = [&](int column, const char* what) {
            const std::string_view field = f[column];
            const auto v = whole_number(field);
            if (!v) throw InputError(file, line, std::string(what) + " " + quoted(field) + " is not a number");
            // Written as a negated comparison so that NaN fails too; the limit applies to the
            // figure as written, before any unit factor.
            if (!(std::abs(*v) < frequency_limit))
                throw InputError(file, line, std::string(what) + " " + quoted(field) + " is out of range");
            // Adding 0.0 turns a minus zero into plain zero.
            return *v + 0.0;
        };
        const double offset = number(header.at[1], "offset"), dbc = number(header.at[2], "dbc"),
                     bandwidth = number(header.at[3], "bandwidth");
        if (offset < 0)
            throw InputError(file, line, "negative offset " + quoted(f[header.at[1]]) + " (|f - carrier|, alike on both sides)");
        if (dbc > 0) throw InputError(file, line, "dbc " + quoted(f[header.at[2]]) + " is above 0 (below the carrier is negative)");
        if (!(bandwidth > 0)) throw InputError(file, line, "bandwidth " + quoted(f[header.at[3]]) + " is not above 0");
        // A repeated offset would leave the level there to the order the sort happens to give.
        // emplace keeps the earlier entry, so at->second is the line of the first point, even when
        // other masks' lines lie between.
        const auto [at, fresh] = seen.emplace(std::pair{name, offset}, line);
        if (!fresh)
            throw InputError(file, line, "mask " + quoted(name) + " has a point at offset " + quoted(f[header.at[1]]) +
                                             " on line " + std::to_string(at->second) + " already");
        Mask& mask = made[name];
        mask.name = name;
        mask.points.push_back({offset * offset_factor, dbc, bandwidth * bandwidth_factor});
    }
    MaskSet set;
    for (auto& [name, mask] : made) {
        std::sort(mask.points.begin(), mask.points.end(),
                  [](const Mask::Point& a, const Mask::Point& b) { return a.offset < b.offset; });
        set.emplace(name, std::make_shared<const Mask>(std::move(mask)));
    }
    return set;
}

MaskSet read_masks(std::string_view text, const std::string& file, double hz_per_unit) {
    InputText in(text, file);
    return read_masks(in, hz_per_unit);
}

const Mask& default_mask() {
    // These points bypass read_masks, so they must be listed by rising offset, in Hz.
    static const Mask mask{"default", {{10e3, -100, 1}, {100e3, -125, 1}, {1e6, -140, 1}}};
    return mask;
}

}  // namespace rf
