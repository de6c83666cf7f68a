// Reading a trace: runs of points at or above the threshold, widened by the
// guard on both sides.
#include "plan/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "rf/format.h"
#include "rf/site.h"

namespace plan {

std::vector<Occupied> read_trace(rf::InputText& in, double threshold, double guard) {
    const std::string& file = in.name();
    std::vector<Occupied> out;
    bool data = false, in_run = false;
    double last = -1;
    int points = 0;
    rf::CsvReader records(in);
    // The analyser's preamble need not be CSV: a line of it with a quote
    // out of place is passed over, its quotes ending with the line.
    records.set_quotes_span_lines(false);
    rf::CsvRecord f;
    for (;;) {
        try {
            if (!records.next(f)) break;
        } catch (const rf::CsvSyntaxError&) {
            if (!data) continue;
            throw;
        }
        const int line_no = f.line();
        std::optional<double> freq = f.size() >= 2 ? rf::whole_number(f[0]) : std::nullopt;
        std::optional<double> level = f.size() >= 2 ? rf::whole_number(f[1]) : std::nullopt;
        if (!freq || !level) {
            if (!data) continue;  // the preamble
            throw rf::InputError(file, line_no, "not a frequency and a level");
        }
        if (!(*freq < rf::frequency_limit))
            throw rf::InputError(file, line_no, "frequency " + rf::quoted(f[0]) + " " + std::string(rf::out_of_range_text));
        if (*freq < 0 || !std::isfinite(*level)) throw rf::InputError(file, line_no, "frequency or level out of range");
        if (data && *freq <= last) throw rf::InputError(file, line_no, "the frequencies do not increase");
        if (!data) records.set_quotes_span_lines(true);  // the data is CSV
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
    if (points == 0) throw rf::InputError(file, std::max(records.lines(), 1), "no points (frequency,level)");
    return out;
}

}  // namespace plan
