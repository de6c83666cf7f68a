// Reading a trace: runs of points at or above the threshold, widened by the
// guard on both sides.
#include "plan/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "rf/format.h"
#include "rf/site.h"

namespace plan {

namespace {

// A field's number, with a decimal comma where semicolons separate the fields.
std::optional<double> number_of(std::string_view field, char separator) {
    std::string text(field);
    if (separator == ';') std::replace(text.begin(), text.end(), ',', '.');
    return rf::whole_number(text);
}

// The unit in Hz that a preamble line gives the frequencies in its first
// field ("Freq (MHz)"), if any.
std::optional<double> unit_given(const rf::CsvRecord& r) {
    std::string key(r[0]);
    const std::string unit = rf::unit_of_key(key);
    return unit.empty() ? std::nullopt : rf::frequency_unit(unit);
}

}  // namespace

namespace {

// A point kept for the picture, neighbours merged by their peak once there
// are too many.
void keep_point(std::vector<TracePoint>& points, TracePoint pt) {
    points.push_back(pt);
    if (points.size() < max_trace_points) return;
    for (std::size_t i = 0; 2 * i + 1 < points.size(); ++i)
        points[i] = {points[2 * i].freq, std::max(points[2 * i].level, points[2 * i + 1].level)};
    points.resize(points.size() / 2);
}

}  // namespace

std::vector<Occupied> read_trace(rf::InputText& in, double threshold, double guard, double run_hz, TraceSpan* span) {
    const std::string& file = in.name();
    std::vector<Occupied> out;
    bool data = false, in_run = false;
    double last = -1, factor = 1;
    std::optional<double> unit_hz;  // of the last preamble line that names one
    int points = 0;
    rf::CsvReader records(in, rf::CsvReader::Separator::each_record);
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
        const char sep = records.separator();
        std::optional<double> freq = f.size() >= 2 ? number_of(f[0], sep) : std::nullopt;
        std::optional<double> level = f.size() >= 2 ? number_of(f[1], sep) : std::nullopt;
        if (!freq || !level) {
            if (!data) {  // the preamble
                unit_hz = unit_given(f);
                continue;
            }
            throw rf::InputError(file, line_no, "not a frequency and a level");
        }
        if (!(*freq < rf::frequency_limit))
            throw rf::InputError(file, line_no, "frequency " + rf::quoted(f[0]) + " " + std::string(rf::out_of_range_text));
        if (*freq < 0 || !std::isfinite(*level)) throw rf::InputError(file, line_no, "frequency or level out of range");
        if (!data) {
            // The data is CSV, in the separator and unit it starts with.
            records.set_quotes_span_lines(true);
            records.keep_separator();
            factor = unit_hz ? *unit_hz / run_hz : 1;
            if (span) *span = TraceSpan{*freq * factor, *freq * factor, line_no, {}};
        }
        *freq *= factor;
        if (!(*freq < rf::frequency_limit))
            throw rf::InputError(file, line_no, "frequency " + rf::quoted(f[0]) + " is out of range in the run's unit (below 1e15)");
        if (data && *freq <= last) throw rf::InputError(file, line_no, "the frequencies do not increase");
        data = true;
        last = *freq;
        if (span) {
            span->hi = *freq;
            keep_point(span->points, {*freq, *level});
        }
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
