// The site: its transmitters and receivers, read from a CSV file with a
// header line (columns name, freq, role and optionally bandwidth, for
// receivers if and injection, and the figures that the levels are worked
// out from), its fields separated by commas, or by semicolons with decimal
// commas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rf/csv.h"

namespace rf {

// One frequency conversion of a receiver: the intermediate frequency it
// converts to and the side its local oscillator is on.  The first stage
// converts the station's frequency, each further one the IF before it.
struct Conversion {
    double if_freq = 0;
    bool high_side = false;  // oscillator above the stage's input frequency
};

// Where an antenna stands: x, y, z in metres in a local frame, or lat, lon
// in degrees on the WGS84 ellipsoid and its height in metres above the
// ground (taken as level over the site).  One site uses one frame.
struct Position {
    enum class Frame : std::uint8_t { local, geographic };
    Frame frame = Frame::local;
    double x = 0, y = 0, z = 0;
    double lat = 0, lon = 0, height = 0;
};

struct Station {
    std::string name;
    double freq = 0;       // in the one unit that the whole file uses
    double bandwidth = 0;  // same unit; 0 when not given
    int line = 0;          // where it stands in the input
    // Which station of the file this is (its place among the data rows, from
    // 0): the transmitter and the receiver of a txrx row share it.  -1 for
    // a station made by a program, distinct from every other.
    int id = -1;
    // A receiver's conversions, first IF first (columns if and injection);
    // none when it has no IF given.
    std::vector<Conversion> conversions{};
    // The optional figures of the levels (rf/levels.h); empty: not given.
    std::optional<double> power{};      // transmitter output at the antenna port, dBm
    double gain = 0;                    // antenna gain, dBi
    std::optional<Position> position{};
    std::optional<double> threshold{};  // receiver: harmful on-channel input level, dBm
    std::optional<double> iip2{}, iip3{};  // receiver: input intercept points, dBm
    std::optional<double> tal{};        // transmitter: third-order turn-around loss, dB
    std::optional<double> isolator{};   // transmitter: reverse isolation before the output stage, dB
    std::optional<double> harmonics{};  // transmitter: each harmonic's level below the carrier, dB
    std::optional<double> nf{};         // receiver: noise figure, dB
    std::optional<double> p1db{};       // receiver: input 1 dB compression point, dBm
    std::optional<double> image_rejection{}, spurious_rejection{};  // receiver: of the image and half-IF responses, dB
    std::optional<double> lo_leak{};    // receiver: its oscillators' level at its antenna port, dBm
    std::optional<double> if_rejection{};  // receiver: of a signal at its IF reaching the IF stage, dB
    std::optional<double> acs{};        // receiver: adjacent-channel selectivity, dB
    // The antenna path (rf/filters.h): the `filter` field as written (names
    // between ';'), and the feeder's loss in dB.
    std::string filter{};
    double feeder = 0;
    // Its antenna's pattern (a file of --antennas DIR), and where it points:
    // azimuth clockwise from north and downward tilt, degrees.
    std::string antenna{};
    double azimuth = 0, tilt = 0;
    // Masks of the --masks file (rf/masks.h): a transmitter's noise and a
    // receiver's selectivity; empty: none named.
    std::string mask{}, selectivity{};
    int decimals = -1;  // that its frequency is written with; -1: as few as its value needs
    // The fields of the columns that the caller reads itself (SiteReading::extra).
    std::vector<std::string> extra{};
};

// The transmitter and the receiver of one txrx station.
inline bool same_station(const Station& a, const Station& b) { return a.id >= 0 && a.id == b.id; }

// The most conversions a receiver may list.
constexpr std::size_t max_conversions = 4;

struct Site {
    std::vector<Station> tx, rx;
    int tx_decimals = 0;  // most decimals that any transmitter frequency needs
    int rx_decimals = 0;  // the same for the receivers
    int if_decimals = 0;  // the same for the receivers' IFs
    // Metres beyond which no signal carries, whatever the horizon
    // (rf/reach.h); infinite unless a run sets one.
    double radius = std::numeric_limits<double>::infinity();
    // The unit of the frequencies in Hz, where the header or the reader
    // says it (SiteReading); 0 when neither does.
    double unit_hz = 0;
    // Lines the run goes on after, "file:line: warning: ...": a value that
    // no radio station has, a station far beyond the rest of its site.
    std::vector<std::string> warnings{};
};

// Indices within one search are 16 bits wide in its packed tables: a site
// searched whole holds at most this many transmitters and receivers.  A
// register spread wider than its stations' reach is searched place by
// place (scan/locality.h), each place within it.
constexpr std::size_t max_stations = 65535;
// The most transmitters, or receivers, that a file may give: a hit keeps
// their indices in 32 bits, one value left over for none.
constexpr std::size_t max_register_stations = 0xFFFFFFFE;

// Frequencies, bandwidths and IFs are below this in any unit (1e15 Hz is
// far above any radio use): the products of their orders and sums then
// stay far from a double's overflow.
constexpr double frequency_limit = 1e15;
// What a message says of a value at or past it.
constexpr std::string_view out_of_range_text = "is out of range (below 1e15)";

// How a program reads a site: what the columns it does not know are, the
// unit the frequencies are read into when the program works in one of its
// own (freq and bandwidth may then name theirs in the header, "freq (kHz)";
// an IF is in its frequency's), and columns that the caller reads itself.
struct SiteReading {
    OtherColumns others = OtherColumns::notes;
    double unit_hz = 0;  // 0: the numbers as written, and no unit in the header
    std::vector<std::string_view> extra{};
    // Or the numbers in the unit that the freq column's header names
    // (bandwidths brought into it), or else in `given_hz`; a header unit
    // that is not `given_hz` when `given` (the user named the unit: the
    // program's --unit) is an error.  Site::unit_hz says which.
    bool header_unit = false;
    double given_hz = 1e6;
    bool given = false;
};

// Reads a whole input, record by record; throws InputError (and the
// input's FileError).
Site read_site(InputText& in, const SiteReading& how = {});
// The same from text in memory; `file` names it in error messages.
Site read_site(std::string_view text, const std::string& file);

// A number as a file separated by `separator` writes it, with a decimal
// point: a file separated by semicolons writes decimal commas.
std::string number_text(std::string_view field, char separator);

// The number that is the whole of `field` apart from blanks around it, read
// with a decimal point whatever the locale; nothing when there is none or
// when anything else is left over.
std::optional<double> whole_number(std::string_view field);

// The decimals that a number is written with: digits after the point less
// the exponent, so "98.9" has 1, "1.0125e2" 2 and "1e-3" 3.
int decimals_of(std::string_view number);

// A receiver's `if` and `injection` fields as its conversions: IFs
// separated by ';' (inside quotes where ';' separates the fields), each
// above 0, and one side (low, the default, or high) for every stage or one
// per IF.  A low-side stage needs its IF below the frequency it converts.
// Throws std::invalid_argument saying what is wrong; `decimals` becomes
// the most decimals written in an IF.
std::vector<Conversion> read_conversions(std::string_view if_field, std::string_view injection_field,
                                         double freq, int& decimals);

// The decimals that a number written as `text` needs: those written, less
// any past the 15 significant digits that a double holds
// (98.90000000000000001 needs 1, as 98.9 does; 98.90 keeps its 2 and
// 100.00000005 its 8).
int decimals_needed(std::string_view text, double value);

// The fewest decimals that show `value` within 1e-9 of it (at most 12).
int decimals_of_value(double value);

}  // namespace rf
