// Reading a trace: runs of points at or above the threshold, widened by the
// guard on both sides.
#include "plan/trace.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "rf/site.h"
#include "rf/line_reader.h"

namespace plan {

std::vector<Occupied> read_trace(std::string_view text, const std::string& file, double threshold, double guard) {
    std::vector<Occupied> out;
    bool data = false, in_run = false;
    double last = -1;
    int line_no = 0, points = 0;
    rf::LineReader lines(text);
    for (std::string_view line; lines.next(line);) {
        line_no = lines.number();
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::vector<std::string> f;
        try {
            f = rf::split_csv_line(line);
        } catch (const std::invalid_argument& e) {
            if (!data) continue;
            throw rf::InputError(file, line_no, e.what());
        }
        std::optional<double> freq = f.size() >= 2 ? rf::whole_number(f[0]) : std::nullopt;
        std::optional<double> level = f.size() >= 2 ? rf::whole_number(f[1]) : std::nullopt;
        if (!freq || !level) {
            if (!data) continue;  // the preamble
            throw rf::InputError(file, line_no, "not a frequency and a level");
        }
        if (!std::isfinite(*freq) || *freq < 0 || !std::isfinite(*level))
            throw rf::InputError(file, line_no, "frequency or level out of range");
        if (data && *freq <= last) throw rf::InputError(file, line_no, "the frequencies do not increase");
        data = true;
        last = *freq;
        ++points;
        if (*level >= threshold) {
            if (in_run) {
                out.back().hi = *freq + guard;
                out.back().line = line_no;
            } else {
                out.push_back(Occupied{*freq - guard, *freq + guard, line_no});
                in_run = true;
            }
        } else {
            in_run = false;
        }
    }
    if (points == 0) throw rf::InputError(file, std::max(line_no, 1), "no points (frequency,level)");
    return out;
}

}  // namespace plan
