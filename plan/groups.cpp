// Reading the groups file.
#include "plan/groups.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "rf/format.h"
#include "rf/site.h"
#include "rf/line_reader.h"

namespace plan {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

const char* const columns[] = {"name", "count", "ranges", "step", "tx_tx", "im3",
                               "im5",  "im7",   "im9",    "im3x3", "bandwidth"};

}  // namespace

std::vector<GroupRow> read_groups(std::string_view text, const std::string& file) {
    std::vector<GroupRow> out;
    std::map<std::string, int> at;  // column → field index
    std::size_t fields = 0;
    bool header = false;
    int line_no = 0;
    rf::LineReader lines(text);
    for (std::string_view line; lines.next(line);) {
        line_no = lines.number();
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::vector<std::string> f;
        try {
            f = rf::split_csv_line(line);
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, e.what());
        }
        if (!header) {
            header = true;
            fields = f.size();
            for (std::size_t i = 0; i < f.size(); ++i) {
                std::string key = lower(f[i]);
                if (std::find(std::begin(columns), std::end(columns), key) == std::end(columns)) continue;
                if (at.count(key)) throw rf::InputError(file, line_no, "column '" + key + "' appears twice");
                at[key] = static_cast<int>(i);
            }
            for (const char* need : {"name", "ranges"})
                if (!at.count(need)) throw rf::InputError(file, line_no, std::string("the header has no column '") + need + "'");
            continue;
        }
        if (f.size() > fields)
            throw rf::InputError(file, line_no, std::to_string(f.size()) + " fields where the header has " +
                                                    std::to_string(fields));
        f.resize(fields);
        auto field = [&](const char* key) -> std::string {
            auto it = at.find(key);
            return it == at.end() ? std::string() : f[static_cast<std::size_t>(it->second)];
        };
        GroupRow g;
        g.line = line_no;
        g.name = field("name");
        if (g.name.empty()) throw rf::InputError(file, line_no, "no name");
        for (const auto& other : out)
            if (other.name == g.name)
                throw rf::InputError(file, line_no, "a second group named " + rf::quoted(g.name));
        try {
            std::string count = field("count");
            if (!count.empty()) {
                char* e = nullptr;
                long n = std::strtol(count.c_str(), &e, 10);
                if (*e != '\0' || n < 1 || n > 1000000)
                    throw std::invalid_argument("count " + rf::quoted(count) + " is not a whole number from 1 to 1000000");
                g.count = n;
            }
            std::string ranges = field("ranges");
            std::replace(ranges.begin(), ranges.end(), ';', ' ');
            std::size_t i = 0;
            while (i < ranges.size()) {
                while (i < ranges.size() && ranges[i] == ' ') ++i;
                std::size_t j = ranges.find(' ', i);
                if (j == std::string::npos) j = ranges.size();
                if (j > i) {
                    Span s = read_span(std::string_view(ranges).substr(i, j - i));
                    if (s.lo.value > s.hi.value)
                        throw std::invalid_argument("range " + rf::quoted(ranges.substr(i, j - i)) + " is empty (LO above HI)");
                    g.ranges.push_back(s);
                }
                i = j;
            }
            if (g.ranges.empty()) throw std::invalid_argument("no ranges");
            auto number = [&](const char* key, std::optional<Number>& slot) {
                std::string v = field(key);
                if (v.empty()) return;
                try {
                    slot = read_number(v);
                } catch (const std::invalid_argument& e) {
                    throw std::invalid_argument(std::string(key) + " " + e.what());
                }
            };
            number("step", g.step);
            number("tx_tx", g.tx_tx);
            number("im3", g.im3);
            number("im5", g.im5);
            number("im7", g.im7);
            number("im9", g.im9);
            number("im3x3", g.im3x3);
            number("bandwidth", g.bandwidth);
            if (g.step && g.step->value == 0) throw std::invalid_argument("step 0: the step must be more than 0");
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, e.what());
        }
        out.push_back(std::move(g));
    }
    if (!header) throw rf::InputError(file, std::max(line_no, 1), "no header line (name,count,ranges,...)");
    if (out.empty()) throw rf::InputError(file, line_no, "no groups");
    return out;
}

}  // namespace plan
