// Reading the groups file.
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

namespace {

// The header's keys in lower case, "tx-tx" read as "tx_tx".
std::string key_of(std::string_view s) {
    std::string key = rf::lowercase(s);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

enum Column { name, count, ranges, step, tx_tx, im3, im5, im7, im9, im3x3, bandwidth, min, priority, weight, spares };
constexpr rf::HeaderColumn columns[] = {{"name", true}, {"count"}, {"ranges", true}, {"step"},     {"tx_tx"},
                                        {"im3"},        {"im5"},   {"im7"},           {"im9"},      {"im3x3"},
                                        {"bandwidth"},  {"min"},   {"priority"},      {"weight"},   {"spares"}};

// A whole number from `low` to `high`; throws std::invalid_argument naming the column.
long whole(std::string_view key, std::string_view text, long low, long high) {
    const std::string given(text);
    char* e = nullptr;
    errno = 0;
    const long n = std::strtol(given.c_str(), &e, 10);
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

// The fields of one row after its name; throws std::invalid_argument.
template <class Field>
void read_fields(GroupRow& g, Field&& field) {
    if (const std::string_view c = field(count); !c.empty()) g.count = whole("count", c, 1, 1000000);
    g.ranges = read_ranges(std::string(field(ranges)));
    auto number = [&](Column c, std::optional<Number>& slot) {
        const std::string_view v = field(c);
        if (v.empty()) return;
        try {
            slot = read_number(v);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(columns[c].key) + " " + e.what());
        }
    };
    number(step, g.step);
    number(tx_tx, g.tx_tx);
    number(im3, g.im3);
    number(im5, g.im5);
    number(im7, g.im7);
    number(im9, g.im9);
    number(im3x3, g.im3x3);
    number(bandwidth, g.bandwidth);
    if (g.step && g.step->value == 0) throw std::invalid_argument("step 0: the step must be more than 0");
    if (const std::string_view v = field(min); !v.empty()) g.min = whole("min", v, 0, 1000000);
    if (g.count && g.min > *g.count)
        throw std::invalid_argument("min " + std::to_string(g.min) + " is more than the count " + std::to_string(*g.count));
    if (const std::string_view v = field(priority); !v.empty())
        g.priority = static_cast<int>(whole("priority", v, -1000000, 1000000));
    if (const std::string_view v = field(weight); !v.empty()) {
        const auto w = rf::whole_number(v);
        if (!w || !(*w > 0) || !(*w <= 1e6))
            throw std::invalid_argument("weight " + rf::quoted(v) + " is not a number above 0 and at most 1000000");
        g.weight = *w;
    }
    if (const std::string_view v = field(spares); !v.empty()) g.spares = whole("spares", v, 0, 1000000);
}

}  // namespace

std::vector<GroupRow> read_groups(rf::InputText& in) {
    const std::string& file = in.name();
    rf::CsvReader records(in);
    const rf::Header header = rf::read_header(records, columns, "name,count,ranges,...", key_of, rf::OtherColumns::refused);
    std::vector<GroupRow> out;
    std::unordered_map<std::string, int> names;  // the line of each
    for (rf::CsvRecord f; records.next(f);) {
        const int line_no = f.line();
        header.check_width(f, file);
        auto field = [&](Column c) { return header.at[c] < 0 ? std::string_view() : f[header.at[c]]; };
        GroupRow g;
        g.line = line_no;
        g.name = field(name);
        if (g.name.empty()) throw rf::InputError(file, line_no, "no name");
        if (!names.emplace(g.name, line_no).second)
            throw rf::InputError(file, line_no, "a second group named " + rf::quoted(g.name));
        try {
            read_fields(g, field);
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, e.what());
        }
        out.push_back(std::move(g));
    }
    if (out.empty()) throw rf::InputError(file, records.lines(), "no groups");
    return out;
}

}  // namespace plan
