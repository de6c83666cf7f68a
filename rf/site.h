// The site: its transmitters and receivers, read from a CSV file with a
// header line (columns name, freq, role and optionally bandwidth), its
// fields separated by commas, or by semicolons with decimal commas.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

struct Station {
    std::string name;
    double freq = 0;       // in the one unit that the whole file uses
    double bandwidth = 0;  // same unit; 0 when not given
    int line = 0;          // where it stands in the input
    int decimals = -1;     // that its frequency is written with; -1: as few as its value needs
};

struct Site {
    std::vector<Station> tx, rx;
    int tx_decimals = 0;  // most decimals that any transmitter frequency needs
    int rx_decimals = 0;  // the same for the receivers
};

// Indices of a site are 16 bits wide in the search's packed tables.
constexpr std::size_t max_stations = 65535;

// A line of the input that cannot be used.  what() is "file:line: reason".
struct InputError : std::runtime_error {
    InputError(const std::string& file, int line, const std::string& reason);
    std::string file;
    int line;
    std::string reason;
};

// Reads a whole input; `file` names it in error messages.
Site read_site(std::string_view text, const std::string& file);

// The number that is the whole of `field` apart from blanks around it, read
// with a decimal point whatever the locale; nothing when there is none or
// when anything else is left over.
std::optional<double> whole_number(std::string_view field);

// The decimals that a number is written with: digits after the point less
// the exponent, so "98.9" has 1, "1.0125e2" 2 and "1e-3" 3.
int decimals_of(std::string_view number);

// The decimals that a number written as `text` needs: those written, less
// any that only add noise past 1e-9 of it (98.90000000000000001 needs 1,
// as 98.9 does, and 98.90 keeps its 2).
int decimals_needed(std::string_view text, double value);

// The fewest decimals that show `value` within 1e-9 of it (at most 12).
int decimals_of_value(double value);

// The fields of one CSV line: separated by commas (or `separator`), blanks
// around a field dropped, a field in double quotes taken as it is (with ""
// for a quote).  Throws std::invalid_argument for an unterminated or
// misplaced quote.
std::vector<std::string> split_csv_line(std::string_view line, char separator = ',');

}  // namespace rf
