// Reading the groups file.
#include "plan/groups.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "rf/csv.h"
#include "rf/format.h"

namespace plan {

namespace {

// The header's keys in lower case, "tx-tx" read as "tx_tx".
std::string key_of(std::string_view s) {
    std::string key = rf::lowercase(s);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

enum Column { name, count, ranges, step, tx_tx, im3, im5, im7, im9, im3x3, bandwidth };
constexpr rf::HeaderColumn columns[] = {{"name", true}, {"count"}, {"ranges", true}, {"step"}, {"tx_tx"}, {"im3"},
                                        {"im5"},        {"im7"},   {"im9"},           {"im3x3"}, {"bandwidth"}};

}  // namespace

std::vector<GroupRow> read_groups(rf::InputText& in) {
    const std::string& file = in.name();
    rf::CsvReader records(in);
    const rf::Header header = rf::read_header(records, columns, "name,count,ranges,...", key_of);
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
            const std::string given_count(field(count));
            if (!given_count.empty()) {
                char* e = nullptr;
                long n = std::strtol(given_count.c_str(), &e, 10);
                if (*e != '\0' || n < 1 || n > 1000000)
                    throw std::invalid_argument("count " + rf::quoted(given_count) +
                                                " is not a whole number from 1 to 1000000");
                g.count = n;
            }
            std::string given_ranges(field(ranges));
            std::replace(given_ranges.begin(), given_ranges.end(), ';', ' ');
            std::size_t i = 0;
            while (i < given_ranges.size()) {
                while (i < given_ranges.size() && given_ranges[i] == ' ') ++i;
                std::size_t j = given_ranges.find(' ', i);
                if (j == std::string::npos) j = given_ranges.size();
                if (j > i) {
                    const std::string_view range = std::string_view(given_ranges).substr(i, j - i);
                    Span s = read_span(range);
                    if (s.lo.value > s.hi.value)
                        throw std::invalid_argument("range " + rf::quoted(range) + " is empty (LO above HI)");
                    g.ranges.push_back(s);
                }
                i = j;
            }
            if (g.ranges.empty()) throw std::invalid_argument("no ranges");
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
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, e.what());
        }
        out.push_back(std::move(g));
    }
    if (out.empty()) throw rf::InputError(file, records.lines(), "no groups");
    return out;
}

}  // namespace plan
