// The levels of the mechanisms other than intermodulation, and the
// receiver's overload: each by its own rule (the manual's LEVELS lists
// them), nothing where a figure it needs is missing, and not valid at an
// overloaded receiver.
#include "rf/levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rf {

double Levels::rx_figure(const std::optional<double> Station::*field, double fallback, std::uint32_t rx) const {
    return (site_.rx[rx].*field).value_or(fallback);
}

double Levels::coupling_rx_rx(std::uint32_t from, std::uint32_t to, double hz) const {
    return coupling(iso_.rx_rx(from, to), rx_at_[from], rx_at_[to], hz, site_.rx[from].gain + site_.rx[to].gain);
}

// P_tx - harmonics - L(tx, rx) at k·f: every harmonic the same figure below
// the carrier, coupled at its own frequency.
std::optional<Level> Levels::harmonic_level(AtReceiver& at, std::uint32_t tx, int order) const {
    const double below = site_.tx[tx].harmonics.value_or(figures_.harmonics);
    const double level = power_[tx] - below - coupling_tx_rx(tx, at.rx, order * tx_hz_[tx]);
    if (std::isnan(level)) return std::nullopt;
    return judged(Level{level, Origin::tx, false}, at.rx);
}

// What arrives in the window, less the receiver's rejection of that response.
std::optional<Level> Levels::response_level(AtReceiver& at, std::optional<Level> arriving, bool image) const {
    if (!arriving) return std::nullopt;
    const double rejection = image ? rx_figure(&Station::image_rejection, figures_.image_rejection, at.rx)
                                   : rx_figure(&Station::spurious_rejection, figures_.spurious_rejection, at.rx);
    Level level = *arriving;
    level.level -= rejection;
    return judged(level, at.rx);
}

// lo_leak of the source at its antenna port, less the coupling of the two
// receivers' antennas at the oscillator's frequency: an isolation given
// between them, or free space between their positions.
std::optional<Level> Levels::lo_level(std::uint32_t source_rx, int stage, std::uint32_t rx) const {
    const Station& s = site_.rx[source_rx];
    if (stage < 0 || static_cast<std::size_t>(stage) >= s.conversions.size() || source_rx == rx) return std::nullopt;
    double input = s.freq;  // what the stage converts
    for (int i = 0; i < stage; ++i) input = s.conversions[i].if_freq;
    const Conversion& c = s.conversions[stage];
    const double lo_hz = (c.high_side ? input + c.if_freq : input - c.if_freq) * hz_per_unit_;
    const double level = rx_figure(&Station::lo_leak, figures_.lo_leak, source_rx) - coupling_rx_rx(source_rx, rx, lo_hz);
    if (std::isnan(level)) return std::nullopt;
    return judged(Level{level, Origin::rx, false}, rx);
}

// The second-order difference A - B made in the front end, P_A + P_B -
// IIP2, reaching the IF stage less the receiver's IF rejection; as every
// product made there, never above the stronger carrier.
std::optional<Level> Levels::if_spacing_level(AtReceiver& at, std::uint32_t a, std::uint32_t b) const {
    const double pa = level_at(at, a), pb = level_at(at, b);
    const double made = pa + pb - intercept(at.rx, 2);
    if (std::isnan(made)) return std::nullopt;
    Level level{made, Origin::rx, false};
    const double strongest = std::max(pa, pb);
    if (made > strongest) {
        level.level = strongest;
        level.valid = false;
    }
    level.level -= rx_figure(&Station::if_rejection, figures_.if_rejection, at.rx);
    return judged(level, at.rx);
}

// The neighbour's carrier at the input less the adjacent-channel
// selectivity.
std::optional<Level> Levels::spacing_level(AtReceiver& at, std::uint32_t tx) const {
    const double level = level_at(at, tx) - rx_figure(&Station::acs, figures_.acs, at.rx);
    if (std::isnan(level)) return std::nullopt;
    return judged(Level{level, Origin::tx, false}, at.rx);
}

// Every transmitter in reach whose level at the receiver is known, strongest first
// (the lower index first between equals).  A station's own transmitter
// counts only through an isolation given for it, its duplexer's: free
// space between an antenna and itself means nothing.
template <class Each>
void Levels::each_carrier(std::uint32_t rx, const Each& each) const {
    const Station& r = site_.rx[rx];
    for (std::uint32_t t = 0; t < site_.tx.size(); ++t) {
        if (same_station(site_.tx[t], r) && !iso_.tx_rx(t, rx)) continue;
        const double level = power_[t] - coupling_tx_rx(t, rx, tx_hz_[t]);
        if (!std::isnan(level) && level > -std::numeric_limits<double>::infinity()) each(t, level);  // in reach
    }
}

std::vector<Levels::Carrier> Levels::carriers_at(std::uint32_t rx) const {
    std::vector<Carrier> out;
    each_carrier(rx, [&](std::uint32_t t, double level) { out.push_back({t, level}); });
    std::stable_sort(out.begin(), out.end(), [](const Carrier& a, const Carrier& b) { return a.level > b.level; });
    return out;
}

// The power sum 10·log10(Σ 10^(P/10)) of the carriers, NaN for none.
double Levels::input_total(std::uint32_t rx) const {
    // Threads that meet it first at once work out the same number.
    if (input_total_ready_[rx].load(std::memory_order_acquire)) return input_total_[rx].load(std::memory_order_relaxed);
    double mw = 0;
    bool any = false;
    each_carrier(rx, [&](std::uint32_t, double level) {
        mw += std::exp(level * (std::log(10.0) / 10));
        any = true;
    });
    const double total = any ? 10 * std::log10(mw) : std::numeric_limits<double>::quiet_NaN();
    input_total_[rx].store(total, std::memory_order_relaxed);
    input_total_ready_[rx].store(true, std::memory_order_release);
    return total;
}

}  // namespace rf
