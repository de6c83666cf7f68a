// Reading equipment profiles and giving a group what its profile says.
#include "plan/profiles.h"

#include <algorithm>
#include <stdexcept>

#include "rf/format.h"

namespace plan {

namespace {

// Places in the table of columns that read_profiles sets up. The equipment columns start at
// equipment and run on from there, so a new column of the profile's own must go before it, here
// and in that table alike.
enum Column { model, band, equipment };

// The name that groups use and that messages show: "MODEL:BAND", or the bare model when the row
// has no band.
std::string profile_name(const ProfileRow& p) { return p.band.empty() ? p.model : p.model + ":" + p.band; }

// Each end is printed with the decimals it carries, so a message shows the numbers to the
// precision they were given in.
std::string range_text(const Span& s) {
    char text[80];
    std::snprintf(text, sizeof text, "%.*f-%.*f", s.lo.decimals, s.lo.value, s.hi.decimals, s.hi.value);
    return text;
}

}  // namespace

std::vector<ProfileRow> read_profiles(rf::InputText& in, double run_hz) {
    const std::string& file = in.name();
    rf::CsvReader records(in);
    auto columns = with_equipment({{"model", true}, {"band"}});
    // The first equipment column holds the ranges. A profile can't do without them, so the header
    // must have it.
    columns[equipment].needed = true;  // the ranges
    const rf::Header header = rf::read_header(records, columns, "model,band,ranges,...", key_of, rf::OtherColumns::refused);
    const std::vector<double> all_units = column_units(header);
    // Cut to the equipment columns, so that units[i] belongs to fields[i] below.
    const std::vector<double> units(all_units.begin() + equipment, all_units.end());
    std::vector<ProfileRow> out;
    for (rf::CsvRecord f; records.next(f);) {
        const int line_no = f.line();
        header.check_width(f, file);
        // A column missing from the header reads as an empty field, so the code below treats both
        // alike.
        auto field = [&](std::size_t c) { return header.at[c] < 0 ? std::string_view() : f[header.at[c]]; };
        ProfileRow p;
        p.line = line_no;
        p.model = field(model);
        p.band = field(band);
        if (p.model.empty()) throw rf::InputError(file, line_no, "no model");
        for (const ProfileRow& q : out)
            if (q.model == p.model && q.band == p.band)
                throw rf::InputError(file, line_no, "profile " + rf::quoted(profile_name(p)) + " is on line " +
                                                        std::to_string(q.line) + " already");
        // What is wrong in a field is thrown without its place; here the file and line are added.
        // The check for no ranges is inside the try for the same reason.
        try {
            std::vector<std::string_view> fields;
            for (std::size_t i = 0; i < equipment_columns; ++i) fields.push_back(field(equipment + i));
            read_equipment(p, fields, units, run_hz);
            if (p.ranges.empty()) throw std::invalid_argument("no ranges");
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, e.what());
        }
        out.push_back(std::move(p));
    }
    if (out.empty()) throw rf::InputError(file, records.lines(), "no profiles");
    return out;
}

// An exact name wins, so a bare model finds its row without a band even if other rows of that
// model have one. Otherwise the model's bands are listed in the error. The result refers into
// profiles, which must outlive it and stay unchanged.
const ProfileRow& find_profile(const std::vector<ProfileRow>& profiles, const std::string& named) {
    std::vector<const ProfileRow*> of_model;
    for (const ProfileRow& p : profiles) {
        if (profile_name(p) == named) return p;
        if (p.model == named) of_model.push_back(&p);
    }
    if (of_model.empty()) throw std::invalid_argument("no profile named " + rf::quoted(named));
    std::string bands;
    for (const ProfileRow* p : of_model) bands += (bands.empty() ? "" : ", ") + profile_name(*p);
    throw std::invalid_argument("profile " + rf::quoted(named) + " has several bands: name one (" + bands + ")");
}

// The ranges are checked before anything is filled in, so a row that is refused is left as it was.
void apply_profile(GroupRow& row, const ProfileRow& profile) {
    for (const Span& r : row.ranges) {
        // One tuning range must hold the whole of it, ends included: 480-510 is refused against
        // 470-500 and 500-520, though the two together cover it.
        const bool tunable = std::any_of(profile.ranges.begin(), profile.ranges.end(), [&](const Span& t) {
            return r.lo.value >= t.lo.value && r.hi.value <= t.hi.value;
        });
        if (!tunable) {
            std::string tuning;
            for (const Span& t : profile.ranges) tuning += (tuning.empty() ? "" : " ") + range_text(t);
            throw std::invalid_argument("range " + range_text(r) + " is outside the tuning ranges of profile " +
                                        rf::quoted(profile_name(profile)) + " (" + tuning + ")");
        }
    }
    if (row.ranges.empty()) row.ranges = profile.ranges;
    // A new optional number in Equipment must be added here, or groups won't get it from their
    // profile.
    std::optional<Number> Equipment::*numbers[] = {&Equipment::step, &Equipment::tx_tx, &Equipment::im3,
                                                  &Equipment::im5,  &Equipment::im7,   &Equipment::im9,
                                                  &Equipment::im3x3, &Equipment::bandwidth, &Equipment::edge_guard};
    // What counts is whether the row has a value, not what it is: a guard given as 0 stays 0 and
    // is not replaced by the profile's.
    for (auto n : numbers)
        if (!(row.*n)) row.*n = profile.*n;
}

}  // namespace plan
