// The levels of the mechanisms other than intermodulation, and the
// receiver's overload: each by its own rule (the manual's LEVELS lists
// them), nothing where a figure it needs is missing, and not valid at an
// overloaded receiver.
#include "rf/levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rf/reach.h"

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
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A cell's key: its three indices, each in 21 bits (positions are within
// 1e9 m and cells at least a location wide, so an index stays well inside).
std::uint64_t cell_key(long long i, long long j, long long k) {
    auto bits = [](long long v) { return static_cast<std::uint64_t>(std::clamp(v + (1LL << 20), 0LL, (1LL << 21) - 1)); };
    return bits(i) << 42 | bits(j) << 21 | bits(k);
}

long long cell_of(double v, double side) { return static_cast<long long>(std::floor(v / side)); }

}  // namespace

void Levels::make_tx_cells() {
    const double side = widest_reach(site_);
    if (!std::isfinite(side) || side <= 0 || site_.tx.empty()) return;
    // Worth it only where the stations spread over more than a few cells.
    double low[3] = {inf, inf, inf}, high[3] = {-inf, -inf, -inf};
    auto widen = [&](const Point& p) {
        const double v[3] = {p.x, p.y, p.z};
        for (int d = 0; d < 3; ++d) low[d] = std::min(low[d], v[d]), high[d] = std::max(high[d], v[d]);
    };
    for (const Point& p : tx_at_) widen(p);
    for (const Point& p : rx_at_) widen(p);
    if (std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}) <= 4 * side) return;
    TxCells cells{side, {}};
    for (std::uint32_t t = 0; t < tx_at_.size(); ++t) {
        const Point& p = tx_at_[t];
        cells.at[cell_key(cell_of(p.x, side), cell_of(p.y, side), cell_of(p.z, side))].push_back(t);
    }
    tx_cells_ = std::move(cells);
}

std::vector<std::uint32_t> Levels::may_carry_to(std::uint32_t rx) const {
    std::vector<std::uint32_t> out;
    if (!tx_cells_) {
        out.resize(site_.tx.size());
        for (std::uint32_t t = 0; t < out.size(); ++t) out[t] = t;
        return out;
    }
    // Two antennas within reach stand at most one cell apart on each axis.
    const Point& r = rx_at_[rx];
    const double side = tx_cells_->side;
    const long long ci = cell_of(r.x, side), cj = cell_of(r.y, side), ck = cell_of(r.z, side);
    for (long long i = ci - 1; i <= ci + 1; ++i)
        for (long long j = cj - 1; j <= cj + 1; ++j)
            for (long long k = ck - 1; k <= ck + 1; ++k)
                if (auto it = tx_cells_->at.find(cell_key(i, j, k)); it != tx_cells_->at.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
    // A given isolation couples at any distance.
    for (const auto& [t, db] : iso_.at_rx[rx]) out.push_back(t);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Every transmitter in reach whose level at the receiver is known, strongest first
// (the lower index first between equals), visited by index.  A station's
// own transmitter counts only through an isolation given for it, its
// duplexer's: free space between an antenna and itself means nothing.
template <class Each>
void Levels::each_carrier(std::uint32_t rx, const Each& each) const {
    const Station& r = site_.rx[rx];
    for (const std::uint32_t t : may_carry_to(rx)) {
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
