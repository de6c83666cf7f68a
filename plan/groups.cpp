// Reading the groups file, and the equipment columns it shares with the
// profiles file.
#include "plan/groups.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "rf/csv.h"
#include "rf/format.h"
#include "rf/site.h"

namespace plan {

// Turns a CSV of equipment groups into GroupRow values, in the order of the file. read_groups
// matches the header through key_of, so "TX-TX" and "tx_tx" name one column, then passes each
// record's cells to read_service for the counts and weights and to read_equipment for the ranges
// and numbers. Those two know no line, so they report a bad cell as std::invalid_argument, which
// read_groups turns into an rf::InputError with file and line. Cells are found by position, so
// Column, the header list in read_groups and equipment_keys must agree in order.
std::string key_of(std::string_view s) {
    std::string key = rf::lowercase(s);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

namespace {

// Indexes into the columns that read_groups lists, in the same order; `equipment`, the last, is
// both the count of the group's own columns and the place of "ranges".
enum Column { name, count, min, priority, weight, spares, profile, zone, equipment };
constexpr int own_columns = equipment;

// A whole number from `low` to `high`; throws std::invalid_argument naming the column.
long whole(std::string_view key, std::string_view text, long low, long high) {
    const std::string given(text);
    char* e = nullptr;
    errno = 0;
    const long n = std::strtol(given.c_str(), &e, 10);
    // strtol turns empty text into 0 with nothing left over, hence the test for it; errno, cleared
    // above, catches values too large for a long.
    if (given.empty() || *e != '\0' || errno != 0 || n < low || n > high)
        throw std::invalid_argument(std::string(key) + " " + rf::quoted(text) + " is not a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    return n;
}

// LO-HI ranges separated by blanks or semicolons.
std::vector<Span> read_ranges(std::string given) {
    std::replace(given.begin(), given.end(), ';', ' ');
    std::vector<Span> out;
    for (std::size_t i = 0; i < given.size();) {
        while (i < given.size() && given[i] == ' ') ++i;
        // With no blank left, find gives npos and min cuts it to the end. For "1-2; 3-4" the
        // semicolon is a blank by now, so the ranges are cut at 0..3 and 5..8.
        std::size_t j = std::min(given.find(' ', i), given.size());
        if (j > i) {
            const std::string_view range = std::string_view(given).substr(i, j - i);
            Span s = read_span(range);
            if (s.lo.value > s.hi.value) throw std::invalid_argument("range " + rf::quoted(range) + " is empty (LO above HI)");
            out.push_back(s);
        }
        i = j;
    }
    if (out.empty()) throw std::invalid_argument("no ranges");
    return out;
}

// The columns for the search's serving of the groups; throws std::invalid_argument.
template <class Field>
void read_service(GroupRow& g, Field&& field) {
    // An empty cell leaves the default of GroupRow: no count means as many channels as possible,
    // so `min` is held against the count only when one is given.
    if (const std::string_view c = field(count); !c.empty()) g.count = whole("count", c, 1, 1000000);
    if (const std::string_view v = field(min); !v.empty()) g.min = whole("min", v, 0, 1000000);
    if (g.count && g.min > *g.count)
        throw std::invalid_argument("min " + std::to_string(g.min) + " is more than the count " + std::to_string(*g.count));
    if (const std::string_view v = field(priority); !v.empty())
        g.priority = static_cast<int>(whole("priority", v, -1000000, 1000000));
    if (const std::string_view v = field(weight); !v.empty()) {
        const auto w = rf::whole_number(v);
        // Both tests are negated so that a NaN, which fails every comparison, would be refused
        // too.
        if (!w || !(*w > 0) || !(*w <= 1e6))
            throw std::invalid_argument("weight " + rf::quoted(v) + " is not a number above 0 and at most 1000000");
        g.weight = *w;
    }
    if (const std::string_view v = field(spares); !v.empty()) g.spares = whole("spares", v, 0, 1000000);
}

}  // namespace

// No equipment column is marked as required, since a profile may give the ranges instead;
// read_groups makes that test itself.
std::vector<rf::HeaderColumn> with_equipment(std::initializer_list<rf::HeaderColumn> own) {
    std::vector<rf::HeaderColumn> out(own);
    for (std::string_view key : equipment_keys) out.push_back({key, false, true});
    return out;
}

std::vector<double> column_units(const rf::Header& header) {
    std::vector<double> out;
    for (const std::string& u : header.unit) out.push_back(u.empty() ? 0 : rf::frequency_unit(u).value_or(0));
    return out;
}

void read_equipment(Equipment& e, const std::vector<std::string_view>& fields, const std::vector<double>& unit_hz,
                    double run_hz) {
    // A column whose header names no unit has 0 here and falls back to the run's unit.
    auto from = [&](std::size_t i) { return unit_hz[i] > 0 ? unit_hz[i] : run_hz; };
    if (!fields[0].empty())
        for (const Span& s : read_ranges(std::string(fields[0]))) e.ranges.push_back(in_unit(s, from(0), run_hz));
    // In the order of equipment_keys after "ranges", hence slots[i - 1]: key 1, "step", fills slot
    // 0. A new key needs its slot at the same place.
    std::optional<Number>* slots[] = {&e.step, &e.tx_tx, &e.im3, &e.im5, &e.im7, &e.im9, &e.im3x3, &e.bandwidth, &e.edge_guard};
    for (std::size_t i = 1; i < equipment_columns; ++i) {
        if (fields[i].empty()) continue;
        try {
            *slots[i - 1] = in_unit(read_number(fields[i]), from(i), run_hz);
        } catch (const std::invalid_argument& err) {
            // Puts the column's name before the message, which would otherwise not say which of
            // the nine numbers is wrong.
            throw std::invalid_argument(std::string(equipment_keys[i]) + " " + err.what());
        }
    }
    if (e.step && e.step->value == 0) throw std::invalid_argument("step 0: the step must be more than 0");
}

std::vector<GroupRow> read_groups(rf::InputText& in, double run_hz) {
    const std::string& file = in.name();
    rf::CsvReader records(in);
    const auto columns = with_equipment({{"name", true}, {"count"}, {"min"}, {"priority"}, {"weight"}, {"spares"},
                                         {"profile"}, {"zone"}});
    const rf::Header header = rf::read_header(records, columns, "name,count,ranges,...", key_of, rf::OtherColumns::refused);
    // Either column will do for the header; each row is tested again below, as its own cells may
    // both be empty.
    if (header.at[equipment] < 0 && header.at[profile] < 0)
        throw rf::InputError(file, std::max(records.lines(), 1), "the header has no column 'ranges'");
    const std::vector<double> all_units = column_units(header);
    // Drops the group's own columns, so that units[0] belongs to "ranges", as read_equipment
    // expects.
    const std::vector<double> units(all_units.begin() + own_columns, all_units.end());
    std::vector<GroupRow> out;
    std::unordered_map<std::string, int> names;  // the line of each
    for (rf::CsvRecord f; records.next(f);) {
        const int line_no = f.line();
        header.check_width(f, file);
        // An absent column reads as an empty cell, so the code below treats both alike.
        auto field = [&](int c) { return header.at[c] < 0 ? std::string_view() : f[header.at[c]]; };
        GroupRow g;
        g.line = line_no;
        g.name = field(name);
        if (g.name.empty()) throw rf::InputError(file, line_no, "no name");
        if (!names.emplace(g.name, line_no).second)
            throw rf::InputError(file, line_no, "a second group named " + rf::quoted(g.name));
        g.profile = field(profile);
        g.zone = field(zone);
        try {
            read_service(g, field);
            std::vector<std::string_view> fields;
            for (std::size_t i = 0; i < equipment_columns; ++i) fields.push_back(field(own_columns + static_cast<int>(i)));
            read_equipment(g, fields, units, run_hz);
            if (g.ranges.empty() && g.profile.empty()) throw std::invalid_argument("no ranges");
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, e.what());
        }
        out.push_back(std::move(g));
    }
    if (out.empty()) throw rf::InputError(file, records.lines(), "no groups");
    return out;
}

}  // namespace plan
