// Isolations between antennas given outright (measured, or from combiner
// data): a CSV file with the columns a, b and isolation, station names and
// the loss in dB from one antenna to the other, the same both ways.  A
// given isolation wins over the one worked out from positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rf/site.h"

namespace rf {

struct Isolations {
    using List = std::vector<std::pair<std::uint32_t, double>>;  // (transmitter, dB), by transmitter
    std::vector<List> at_rx;  // for each receiver: the transmitters isolated from it
    std::vector<List> at_tx;  // for each transmitter: the other transmitters isolated from it
    // For each receiver: the other receivers isolated from it, (receiver,
    // dB), by receiver: the path of one's oscillator into the other.
    std::vector<List> at_rx_rx;

    // Nothing given: empty lists of the site's size.
    static Isolations none(const Site& site);
    std::optional<double> tx_rx(std::uint32_t tx, std::uint32_t rx) const { return find(at_rx, rx, tx); }
    std::optional<double> tx_tx(std::uint32_t a, std::uint32_t b) const { return find(at_tx, a, b); }
    std::optional<double> rx_rx(std::uint32_t a, std::uint32_t b) const { return find(at_rx_rx, a, b); }

private:
    static std::optional<double> find(const std::vector<List>& lists, std::uint32_t at, std::uint32_t other) {
        if (at >= lists.size() || lists[at].empty()) return std::nullopt;
        return find_in(lists[at], other);
    }
    static std::optional<double> find_in(const List& list, std::uint32_t other);
};

// Reads an isolation file for `site`, its fields separated as the site
// file's are (commas, or semicolons with decimal commas).  A name stands
// for every row of that name, so a repeater's transmitter and receiver rows
// share their antenna's isolations, and "R,R,70" gives the isolation
// between the repeater's own transmitter and receiver.
// `file_rx`: the site file's receivers where the run's differ (a --victim
// in their place, every transmitter a receiver too): the file is checked
// against the site file's stations, so that it reads the same whatever the
// run looks at, and its isolations are filed under the run's.
// Throws InputError: an unknown station, a missing, non-numeric, negative
// or infinite isolation, a pair given twice with different values.
Isolations read_isolations(InputText& in, const Site& site, const std::vector<Station>* file_rx = nullptr);
// The same from text in memory, `file` naming it.
Isolations read_isolations(std::string_view text, const std::string& file, const Site& site,
                           const std::vector<Station>* file_rx = nullptr);

}  // namespace rf
