// Filters and feeders in a station's antenna path: the filter file's
// piecewise responses, the built-in cavity and bandpass forms, and the loss
// that a port puts on a signal at any frequency.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rf/csv.h"

namespace rf {

// One filter's attenuation in dB at a frequency, all frequencies in Hz.
// A piecewise filter is linear in dB between its points and held beyond
// the first and the last; its points are absolute frequencies, or offsets
// from the frequency of the station it serves (signed, or, when none is
// negative, of |f - f0| alike on both sides).
struct Filter {
    enum class Form : std::uint8_t { at_frequencies, at_offsets, cavity, bandpass };
    Form form = Form::at_frequencies;
    std::string name;
    std::vector<std::pair<double, double>> points;  // (Hz, dB), by frequency
    bool symmetric = false;                         // at_offsets: |f - f0|
    double q = 0, loss = 0;                         // cavity and bandpass: insertion loss
    double low = 0, high = 0, rejection = 0;        // bandpass: its band and the loss outside it

    // At `hz` for a station at `own_hz`.
    double attenuation(double hz, double own_hz) const;
    // The least over every frequency: no signal passes with less.
    double least() const;
};

// The filters of a --filters file by name (frequencies in Hz).
using FilterSet = std::map<std::string, std::shared_ptr<const Filter>, std::less<>>;

// Reads a filter file: a header of filter, attenuation and either freq or
// offset, then a row a point, in the site's unit (hz_per_unit to Hz).
// Throws InputError for a bad line.
FilterSet read_filters(InputText& in, double hz_per_unit);
FilterSet read_filters(std::string_view text, const std::string& file, double hz_per_unit);

// `cavity:Q:LOSS`: one resonator at the station's frequency, LOSS +
// 10·log10(1 + (2·Q·Δf/f0)²); `bandpass:LO-HI:LOSS:REJECTION`: LOSS from LO
// to HI (the site's unit), REJECTION outside.  Nothing for a name of
// neither form; std::invalid_argument saying what is wrong in one of them.
std::shared_ptr<const Filter> builtin_filter(std::string_view text, double hz_per_unit);

// A station's `filter` field: the names between ';', each a built-in form
// or one of `set`.  Throws std::invalid_argument naming an unknown one.
std::vector<std::shared_ptr<const Filter>> filters_named(std::string_view field, const FilterSet& set,
                                                         double hz_per_unit);

// One antenna port: its filters and feeder, which every signal through it
// meets at its own frequency.
struct Port {
    std::vector<std::shared_ptr<const Filter>> filters;
    double feeder = 0;  // dB
    double own_hz = 0;  // the station's frequency
    bool empty() const { return filters.empty() && feeder == 0; }
    double loss(double hz) const;
    double least() const;  // at most loss(hz) at every hz
};

}  // namespace rf
