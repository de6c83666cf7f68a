// Spectrum that is not free: ranges written LO-HI, TV channels by number and
// files of ranges, all read as numbers in the unit with their decimals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rf/csv.h"

namespace plan {

// A number as written, with the decimals that it needs.
struct Number {
    double value = 0;
    int decimals = 0;
};

struct Span {
    Number lo, hi;
    int line = 0;  // of the file it is read from; 0 for the command line
};

// "LO-HI" (blanks allowed around either end); throws std::invalid_argument
// with the reason.  lo > hi is left to the caller.
Span read_span(std::string_view text);

// A number of at least 0, below rf::frequency_limit; throws
// std::invalid_argument.
Number read_number(std::string_view text);

// A number written in the unit of `from_hz` Hz, in that of `to_hz`: its
// decimals move with the power of ten between them (25 kHz is 0.025 MHz, 3
// decimals).  Throws std::invalid_argument when it is then out of range.
Number in_unit(const Number& n, double from_hz, double to_hz);
Span in_unit(const Span& s, double from_hz, double to_hz);

// "us:21,22" or "eu:23,24" (in MHz); throws std::invalid_argument.
std::vector<Span> tv_channels(std::string_view channels);
// The same, each with its channel number, in the list's order.
struct TvChannel {
    int number;
    Span span;
};
std::vector<TvChannel> tv_channel_list(std::string_view channels);

// One range a line (LO-HI, or LO,HI), blank lines and lines from '#' on
// skipped; throws rf::InputError naming the line (and the input's
// rf::FileError).
std::vector<Span> read_exclude_file(rf::InputText& in);

}  // namespace plan
