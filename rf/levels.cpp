// The level model: couplings from isolations or positions, the two places
// where products are made, and the bounds of what a product can reach.
// Longer than the house's other files on purpose: a bound must stay at
// least every level it covers (--min-margin drops what it rules out), so
// the levels and their bounds are kept side by side, sharing the same
// mixing tables and couplings, where a change to one shows it needs the
// other.  The other mechanisms' levels live in levels_mechanisms.cpp.
#include "rf/levels.h"

#include "rf/reach.h"

#include <GeographicLib/Geocentric.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace rf {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = 3.14159265358979323846;
constexpr int max_order = 9;  // the bounds' tables; level_of takes any order

double factorial(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

// Each coefficient pattern of order p with two or three terms, as sorted
// magnitudes, with its mixing_db.
struct Pattern {
    std::array<int, 3> c;  // largest first; c[2] is 0 for two terms
    int terms;
    double db;
};
const std::vector<Pattern>& patterns(int p) {
    static const auto table = [] {
        std::array<std::vector<Pattern>, max_order + 1> t;
        for (int p = 2; p <= max_order; ++p)
            for (int a = p - 1; a >= 1; --a)
                for (int b = std::min(a, p - a); b >= 1; --b) {
                    const int c = p - a - b;
                    if (c > b) continue;
                    std::array<int, 3> k{a, b, c};
                    t[p].push_back({k, c == 0 ? 2 : 3, mixing_db(std::span(k.data(), c == 0 ? 2 : 3))});
                }
        return t;
    }();
    return table[p];
}

// The patterns of order p with a coefficient of magnitude a, as the other
// coefficients (larger first; the second 0 for two terms) and mixing_db.
struct Others {
    int b, c;
    double db;
};
const std::vector<Others>& patterns_with(int p, int a) {
    static const auto table = [] {
        std::array<std::array<std::vector<Others>, max_order + 1>, max_order + 1> t;
        for (int p = 2; p <= max_order; ++p)
            for (const Pattern& pat : patterns(p))
                for (int j = 0; j < pat.terms; ++j) {
                    int rest[2] = {0, 0}, n = 0;
                    for (int i = 0; i < pat.terms; ++i)
                        if (i != j) rest[n++] = pat.c[i];
                    t[p][pat.c[j]].push_back({std::max(rest[0], rest[1]), std::min(rest[0], rest[1]), pat.db});
                }
        return t;
    }();
    return table[p][a];
}

// 20·log10(4π/c) + 10·log10(max(d²·f², c²)) - gains: free-space loss with
// d at least a wavelength, without a square root.
const double db_4pi_over_c = 20 * std::log10(4 * pi / speed_of_light);
double coupling_from_squares(double d2, double hz, double gains) {
    return db_4pi_over_c + 10 * std::log10(std::max(d2 * hz * hz, speed_of_light * speed_of_light)) - gains;
}

double sq(double v) { return v * v; }

// mixing_db looked up for the products of a scan, up to three terms of
// coefficients up to 9: the report asks it of every hit.
// at: the three magnitudes (the third 0 for two terms) as the digits of
// a number below 1000.
double mixing_in_table(int at) {
    static const auto table = [] {
        std::vector<double> t(1000);
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c) {
                    const int m[3] = {a, b, c};
                    t[(a * 10 + b) * 10 + c] = mixing_db(m);  // a 0 adds 0! = 1
                }
        return t;
    }();
    return table[at];
}

double mixing_of(std::span<const int> k) {
    if (k.size() > 3) return mixing_db(k);
    int at = 0;
    for (std::size_t j = 0; j < 3; ++j) {
        const int m = j < k.size() ? std::abs(k[j]) : 0;
        if (m > 9) return mixing_db(k);
        at = at * 10 + m;
    }
    return mixing_in_table(at);
}

}  // namespace

std::vector<DefaultFigure> default_figures(const Figures& f) {
    const char* assumed = "an assumption";
    return {
        {"threshold", f.threshold, "dBm", assumed},
        {"iip3", f.iip3, "dBm", assumed},
        {"iip2", f.iip2, "dBm", assumed},
        {"p1db", -f.p1db_below_iip3, "dB from iip3", assumed},
        {"tal", f.tal, "dB", assumed},
        {"tal step", f.tal_step, "dB each two orders", assumed},
        {"criterion", f.criterion, "dB I/N", assumed},
        {"harmonics", f.harmonics, "dB below the carrier", assumed},
        {"image_rejection", f.image_rejection, "dB", assumed},
        {"spurious_rejection", f.spurious_rejection, "dB", assumed},
        {"if_rejection", f.if_rejection, "dB", assumed},
        {"acs", f.acs, "dB", assumed},
        {"lo_leak", f.lo_leak, "dBm", assumed},
    };
}

std::string levels_warning(const Figures& f) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Levels are estimates: absolute levels are only as good as the powers, gains, positions and "
                  "isolations given, and the thresholds, intercepts and turn-around losses, given or taken by "
                  "default (threshold %g dBm, IIP3 %+g dBm, IIP2 %+g dBm, turn-around loss %g dB at the third "
                  "order and %g dB more each two orders; P1dB IIP3 - %g dB; I/N %+g dB for a threshold from a "
                  "noise figure; harmonics %g dB below the carrier; image, half-IF, IF and adjacent-channel "
                  "rejections %g, %g, %g and %g dB; LO leakage %+g dBm: each default an assumption).",
                  f.threshold, f.iip3, f.iip2, f.tal, f.tal_step, f.p1db_below_iip3, f.criterion, f.harmonics,
                  f.image_rejection, f.spurious_rejection, f.if_rejection, f.acs, f.lo_leak);
    return text;
}

double noise_floor(double bandwidth_hz, double nf) { return -174 + 10 * std::log10(bandwidth_hz) + nf; }

const char* threshold_source_name(ThresholdSource source) {
    switch (source) {
        case ThresholdSource::given: return "given";
        case ThresholdSource::noise: return "noise";
        case ThresholdSource::assumed: break;
    }
    return "default";
}

std::optional<double> unit_factor(std::string_view unit) { return frequency_unit(unit); }

double distance(const Position& a, const Position& b) {
    if (a.frame != b.frame) return nan;
    if (a.frame == Position::Frame::local) return std::sqrt(sq(a.x - b.x) + sq(a.y - b.y) + sq(a.z - b.z));
    const auto& earth = GeographicLib::Geocentric::WGS84();
    double ax, ay, az, bx, by, bz;
    earth.Forward(a.lat, a.lon, a.height, ax, ay, az);
    earth.Forward(b.lat, b.lon, b.height, bx, by, bz);
    return std::sqrt(sq(ax - bx) + sq(ay - by) + sq(az - bz));
}

double free_space_coupling(double metres, double hz, double gain_a, double gain_b) {
    const double wavelength = speed_of_light / hz;
    return 20 * std::log10(4 * pi * std::max(metres, wavelength) * hz / speed_of_light) - gain_a - gain_b;
}

double mixing_db(std::span<const int> k) {
    int p = 0;
    double below = 1;  // Π|k_i|!
    for (int c : k) {
        p += std::abs(c);
        below *= factorial(std::abs(c));
    }
    const double balanced = factorial((p + 1) / 2) * factorial(p / 2);
    return 20 * std::log10(balanced / below);  // M(k)/M_p: the p! cancels
}

double turn_around_loss(double tal3, double step, int order) {
    return tal3 + step * std::max(0, order - 3) / 2.0;
}

Levels::Levels(const Site& site, Isolations isolations, double hz_per_unit, Figures figures,
               std::shared_ptr<const PathLibrary> paths)
    : library_(std::move(paths)),
      paths_(site, hz_per_unit, library_.get()),
      site_(site),
      iso_(std::move(isolations)),
      hz_per_unit_(hz_per_unit),
      figures_(figures) {
    auto point = [](const Station& s) {
        if (!s.position) return Point{0, 0, 0, false};
        const FramePoint p = frame_point(*s.position);
        return Point{p.x, p.y, p.z, true, antenna_height(*s.position)};
    };
    double widest_tx = 0;
    for (const Station& s : site.tx) {
        tx_at_.push_back(point(s));
        tx_hz_.push_back(s.freq * hz_per_unit);
        tx_db_hz_.push_back(20 * std::log10(tx_hz_.back()));
        power_.push_back(s.power.value_or(nan));
        tal_.push_back(s.tal.value_or(figures.tal));
        isolator_.push_back(s.isolator.value_or(0));
        defaulted_.tal += !s.tal;
        widest_tx = std::max(widest_tx, s.bandwidth);
    }
    for (const Station& s : site.tx) defaulted_.harmonics += !s.harmonics;
    for (const Station& s : site.rx) {
        rx_at_.push_back(point(s));
        // A given threshold, or the noise floor and the I/N criterion, or
        // the default.
        const double band_hz = s.bandwidth * hz_per_unit;
        ThresholdSource source = ThresholdSource::assumed;
        double threshold = figures.threshold;
        if (s.threshold) {
            source = ThresholdSource::given;
            threshold = *s.threshold;
        } else if (s.nf && band_hz > 0) {
            source = ThresholdSource::noise;
            threshold = noise_floor(band_hz, *s.nf) + figures.criterion;
        }
        threshold_.push_back(threshold);
        threshold_source_.push_back(source);
        iip2_.push_back(s.iip2.value_or(figures.iip2));
        iip3_.push_back(s.iip3.value_or(figures.iip3));
        p1db_.push_back(s.p1db.value_or(iip3_.back() - figures.p1db_below_iip3));
        defaulted_.threshold += source == ThresholdSource::assumed;
        defaulted_.from_noise += source == ThresholdSource::noise;
        defaulted_.iip2 += !s.iip2;
        defaulted_.iip3 += !s.iip3;
        defaulted_.p1db += !s.p1db;
        defaulted_.acs += !s.acs;
        if (!s.conversions.empty()) {
            defaulted_.image_rejection += !s.image_rejection;
            defaulted_.spurious_rejection += !s.spurious_rejection;
            defaulted_.if_rejection += !s.if_rejection;
            defaulted_.lo_leak += !s.lo_leak;
        }
        // Every product that hits lies in the window of the highest order.
        const double low = (s.freq - window_slack(s.freq, s.bandwidth, widest_tx, max_order)) * hz_per_unit;
        rx_low_hz_.push_back(std::max(low, 0.0));
        rx_low_db_hz_.push_back(low > 0 ? 20 * std::log10(low) : -inf);
    }
    input_total_ = std::make_unique<std::atomic<double>[]>(site.rx.size());
    input_total_ready_ = std::make_unique<std::atomic<bool>[]>(site.rx.size());
    make_tx_cells();
}


double Levels::turn_around(std::uint32_t tx, int order) const {
    return turn_around_loss(tal_[tx], figures_.tal_step, order);
}

// An isolation given, or else the free-space coupling between two points
// given (none out of reach), or else NaN.
double Levels::coupling(std::optional<double> given, const Point& a, const Point& b, double hz,
                        double gains) const {
    if (given) return *given;
    if (!a.given || !b.given) return nan;
    return free_space_or_none(a, b, sq(a.x - b.x) + sq(a.y - b.y) + sq(a.z - b.z), hz, gains);
}

double Levels::free_space_or_none(const Point& a, const Point& b, double d2, double hz, double gains) const {
    if (beyond_reach(d2, a.height, b.height, site_.radius)) return inf;
    return coupling_from_squares(d2, hz, gains);
}

double Levels::coupling_tx_rx(std::uint32_t tx, std::uint32_t rx, double hz) const {
    if (!paths_.plain() && !iso_.tx_rx(tx, rx) && tx_at_[tx].given && rx_at_[rx].given)
        return paths_.loss(paths_.tx(tx), paths_.rx(rx), hz);
    return coupling(iso_.tx_rx(tx, rx), tx_at_[tx], rx_at_[rx], hz, site_.tx[tx].gain + site_.rx[rx].gain);
}

double Levels::coupling_tx_tx(std::uint32_t from, std::uint32_t to, double hz) const {
    if (!paths_.plain() && !iso_.tx_tx(from, to) && tx_at_[from].given && tx_at_[to].given)
        return paths_.loss(paths_.tx(from), paths_.tx(to), hz);
    return coupling(iso_.tx_tx(from, to), tx_at_[from], tx_at_[to], hz, site_.tx[from].gain + site_.tx[to].gain);
}

void Levels::fill(AtReceiver& at, std::uint32_t rx, Row how) const {
    const std::size_t n = site_.tx.size();
    at.rx = rx;
    at.coupling.resize(n);
    at.level.resize(n);
    at.whole = how != Row::lazy;
    at.bounds = how == Row::bounds;
    if (!at.whole) {
        if (at.made.size() != n || ++at.generation == 0) {
            at.made.assign(n, 0);
            at.generation = 1;
        }
        return;
    }
    fill_whole(at, rx);
    if (!at.bounds) return;
    if (!prepared_) throw std::logic_error("Levels::fill: bounds before prepare_bounds");
    fill_bounds(at, rx);
}

void Levels::fill_whole(AtReceiver& at, std::uint32_t rx) const {
    const std::size_t n = site_.tx.size();
    at.any_unknown = false;
    at.known = 0;
    at.top.fill(-inf);
    at.top_tx.fill(0);
    const Point r = rx_at_[rx];
    const double rx_gain = site_.rx[rx].gain;
    const auto& given = iso_.at_rx[rx];
    auto next_given = given.begin();
    double nearest2 = inf;
    for (std::uint32_t i = 0; i < n; ++i) {
        double loss = nan;
        double d2 = nan;
        if (r.given && tx_at_[i].given) {
            const Point& t = tx_at_[i];
            d2 = sq(t.x - r.x) + sq(t.y - r.y) + sq(t.z - r.z);
            nearest2 = std::min(nearest2, d2);
        }
        if (next_given != given.end() && next_given->first == i) {
            loss = (next_given++)->second;
        } else if (!std::isnan(d2)) {
            loss = paths_.plain() ? free_space_or_none(tx_at_[i], r, d2, tx_hz_[i], site_.tx[i].gain + rx_gain)
                                  : paths_.loss(paths_.tx(i), paths_.rx(rx), tx_hz_[i]);
        }
        const double level = power_[i] - loss;
        at.coupling[i] = loss;
        at.level[i] = level;
        if (std::isnan(level)) {
            at.any_unknown = true;
            continue;
        }
        ++at.known;
        if (level > at.top[2]) {
            int j = 2;
            for (; j > 0 && level > at.top[j - 1]; --j) {
                at.top[j] = at.top[j - 1];
                at.top_tx[j] = at.top_tx[j - 1];
            }
            at.top[j] = level;
            at.top_tx[j] = i;
        }
    }
    at.nearest = std::sqrt(nearest2);
}

void Levels::fill_bounds(AtReceiver& at, std::uint32_t rx) const {
    const std::size_t n = site_.tx.size();
    const double rx_gain = site_.rx[rx].gain;
    // The coupling over the window's frequencies is at least the one at the
    // transmitter's own frequency scaled down to the window's lowest, since
    // max(d·f/c, 1) shrinks at most as f does; a given isolation holds at
    // every frequency.
    at.low_coupling.resize(n);
    at.made_in.resize(n);
    at.made_of.resize(n);
    const double low_db = rx_low_db_hz_[rx];
    for (std::uint32_t i = 0; i < n; ++i) {
        const double c = at.coupling[i];
        double low = nan;
        if (!std::isnan(c)) {
            const bool fixed = iso_.tx_rx(i, rx).has_value();
            const double floor = coupling_from_squares(0, tx_hz_[i], site_.tx[i].gain + rx_gain);
            low = fixed ? c : low_db == -inf ? floor : std::max(floor, c + std::min(0.0, low_db - tx_db_hz_[i]));
            // A filter's loss need not grow away from the carrier: the
            // path's least over the window, with each port's least.
            if (!fixed && !paths_.plain())
                low = paths_.least_loss(paths_.tx(i), paths_.rx(rx), std::min(rx_low_hz_[rx], tx_hz_[i]));
        }
        at.low_coupling[i] = low;
        at.made_in[i] = taken_in_[i] - tal_[i] - low;  // NaN when either is unknown
    }
    // The least isolator + tal + low coupling of the A isolated from rx by a
    // given figure, and the same over every A (see made_of_bound).
    auto out_of = [&](std::uint32_t a) { return isolator_[a] + tal_[a] + at.low_coupling[a]; };
    Paths paths;
    for (const auto& [a, db] : iso_.at_rx[rx])
        if (!std::isnan(at.low_coupling[a])) paths.given = std::min(paths.given, out_of(a));
    for (std::uint32_t a = 0; a < n; ++a)
        if (!std::isnan(at.low_coupling[a])) paths.any = std::min(paths.any, out_of(a));
    at.made_in_best = -inf;
    at.made_of_best = -inf;
    for (std::uint32_t b = 0; b < n; ++b) {
        if (!std::isnan(at.made_in[b])) at.made_in_best = std::max(at.made_in_best, at.made_in[b]);
        const double best = made_of_bound(at, b, paths);
        at.made_of[b] = best;
        at.made_of_best = std::max(at.made_of_best, best);
    }
}

// As B, a product made in A's stage reaches the receiver through
// L(B, A) + L(A, rx).  Where both come from positions, the two paths
// together are at least those of an A as close to B, or to the receiver,
// as the nearest transmitters there and a wavelength let it be, with x + y
// at least the distance from B to the receiver (the triangle inequality).
// The A with a given isolation to B are taken one by one, and those with
// one given to the receiver through the least of their paths.
double Levels::made_of_bound(const AtReceiver& at, std::uint32_t b, const Paths& paths) const {
    if (std::isnan(power_[b]) || std::isnan(least_out_[b])) return -inf;
    const Point& t = tx_at_[b];
    const Point& r = rx_at_[at.rx];
    if (!r.given || !t.given) return power_[b] - least_out_[b] - paths.any;
    // The most gain toward anything: a pattern's peak.
    const double low_hz = rx_low_hz_[at.rx], rx_gain = paths_.rx(at.rx).peak;
    const double d = std::sqrt(sq(t.x - r.x) + sq(t.y - r.y) + sq(t.z - r.z));
    // 20·log10 of the least max(x·f_B, c)·max(y·f, c) with x + y >= d,
    // x >= the nearest to B, y >= the nearest to rx: f_B·f·u·v.
    const double u0 = std::max(speed_of_light / tx_hz_[b], nearest_[b]);
    double paths_db;
    if (low_hz > 0) {
        const double v0 = std::max(speed_of_light / low_hz, at.nearest);
        const double uv = std::min(u0 * std::max(v0, d - u0), v0 * std::max(u0, d - v0));
        paths_db = 20 * std::log10(tx_hz_[b] * low_hz * uv);
    } else {
        paths_db = 20 * std::log10(tx_hz_[b] * u0 * speed_of_light);
    }
    const double both = 2 * db_4pi_over_c + paths_db - paths_.tx(b).peak - rx_gain - 2 * most_gain_;
    double best = power_[b] - both - least_stage_;
    if (std::isnan(best)) best = power_[b] - least_out_[b] - paths.any;  // a transmitter at 0 Hz
    best = std::max(best, power_[b] - least_out_[b] - paths.given);
    for (const auto& [a, db] : iso_.at_tx[b])
        if (!std::isnan(at.low_coupling[a]))
            best = std::max(best, power_[b] - db - isolator_[a] - tal_[a] - at.low_coupling[a]);
    return best;
}

double Levels::product_hz(std::span<const Term> terms) const {
    double f = 0;
    for (const Term& t : terms) f += t.k * site_.tx[t.tx].freq;
    return std::abs(f) * hz_per_unit_;
}

void Levels::pair_couplings(std::span<const Term> terms, PairCouplings& into) const {
    const double db_c = 20 * std::log10(speed_of_light);
    for (std::size_t i = 0; i < terms.size(); ++i)
        for (std::size_t j = i + 1; j < terms.size(); ++j) {
            const std::uint32_t a = terms[i].tx, b = terms[j].tx;
            if (const auto given = iso_.tx_tx(a, b)) {
                into[i][j] = into[j][i] = *given;
                continue;
            }
            const Point &p = tx_at_[a], &q = tx_at_[b];
            if (!p.given || !q.given) {
                into[i][j] = into[j][i] = nan;
                continue;
            }
            if (!paths_.plain()) {  // each way through the path model, at the sender's frequency
                into[i][j] = paths_.loss(paths_.tx(b), paths_.tx(a), tx_hz_[b]);
                into[j][i] = paths_.loss(paths_.tx(a), paths_.tx(b), tx_hz_[a]);
                continue;
            }
            const double squared = sq(p.x - q.x) + sq(p.y - q.y) + sq(p.z - q.z);
            if (beyond_reach(squared, p.height, q.height, site_.radius)) {  // out of reach, as coupling() has it
                into[i][j] = into[j][i] = inf;
                continue;
            }
            // 10·log10(max(d²·f², c²)) = max(10·log10(d²) + 20·log10(f), 20·log10(c)).
            const double d2 = 10 * std::log10(squared);
            const double gains = site_.tx[a].gain + site_.tx[b].gain;
            into[i][j] = db_4pi_over_c + std::max(d2 + tx_db_hz_[b], db_c) - gains;  // b into a's stage
            into[j][i] = db_4pi_over_c + std::max(d2 + tx_db_hz_[a], db_c) - gains;
        }
}

// From positions, 10·log10(max(d²·f², c²)) at the product's f is the one
// at the transmitter's own frequency moved by 20·log10 of their ratio,
// while both stay above the one-wavelength floor; a given isolation holds
// at every frequency.
double Levels::out_coupling(std::uint32_t a, std::uint32_t rx, double hz, double db_hz, double own) const {
    // Filters, feeders and patterns change with the frequency: the path
    // model at the product's own.
    if (std::isnan(own) || iso_.tx_rx(a, rx) || !paths_.plain()) return coupling_tx_rx(a, rx, hz);
    const double floor = coupling_from_squares(0, 1, site_.tx[a].gain + site_.rx[rx].gain);
    if (!(own > floor + 1e-9)) return coupling_tx_rx(a, rx, hz);  // within a wavelength: d unknown here
    return std::max(floor, own + db_hz - tx_db_hz_[a]);
}

namespace {

// 20·log10 of the amplitude of the product (p-1)·A ± B against the
// balanced product's: the product a turn-around loss of order p is of.
double reference_mixing(int order) {
    return order <= 10 ? mixing_in_table((order - 1) * 100 + 10) : mixing_db(std::array<int, 2>{order - 1, 1});
}

}  // namespace

// A product made in the output stage of terms[stage]'s transmitter A, the
// other terms' signals injected: each reaches A through its coupling and
// A's isolator, I_j = power_j - L(j, A) - isolator_A.  With one injected
// signal of coefficient 1, (p-1)·A ± B, the product leaves A at
// I_B - TAL_p.  With more, q = Σ|k_j| injected in all, each one past the
// first enters as its level against A's carrier, as a power series in the
// small injected signals has it, and the term's amplitude as against that
// of (p-1)·A ± B:
//   Σ|k_j|·I_j - (q - 1)·P_A - TAL_p + 20·log10(M(k)/M(p-1, 1)),
// so A + B - C made in A is I_B + I_C - P_A - TAL_3 + 6.02 dB.  That needs
// P_A and every injected signal below A's carrier; NaN where it has them
// not, or a figure is missing.  The product reaches the receiver through
// L(A, rx) at its own frequency.
double Levels::tx_product_in(std::span<const Term> terms, std::size_t stage, std::uint32_t rx, int order,
                             double hz, double db_hz, double own, const PairCouplings& into) const {
    const std::uint32_t a = terms[stage].tx;
    const int injected = order - std::abs(terms[stage].k);
    if (injected == 1) {
        const std::size_t other = stage == 0 ? 1 : 0;
        const double in = power_[terms[other].tx] - into[stage][other] - isolator_[a];
        return in - turn_around(a, order) - out_coupling(a, rx, hz, db_hz, own);
    }
    const double carrier = power_[a];
    if (std::isnan(carrier)) return nan;
    double sum = 0, strongest = -inf;
    std::array<int, 16> k;
    for (std::size_t j = 0; j < terms.size(); ++j) {
        k[j] = terms[j].k;
        if (j == stage) continue;
        const std::uint32_t b = terms[j].tx;
        const double in = power_[b] - into[stage][j] - isolator_[a];
        if (!(in < carrier)) return nan;  // NaN, or no longer small against the carrier
        sum += std::abs(terms[j].k) * in;
        strongest = std::max(strongest, in);
    }
    const double mixing = mixing_of(std::span(k.data(), terms.size())) - reference_mixing(order);
    // Out of the stage it is never stronger than the strongest signal taken in.
    const double out = std::min(sum - (injected - 1) * carrier - turn_around(a, order) + mixing, strongest);
    return out - out_coupling(a, rx, hz, db_hz, own);
}

// A level as the receiver lets it stand: not valid where the receiver is
// overloaded.
Level Levels::judged(Level level, std::uint32_t rx) const {
    if (overloaded(rx)) level.valid = false;
    return level;
}

template <class LevelAt>
std::optional<Level> Levels::level_with(std::uint32_t rx, std::span<const Term> terms, const LevelAt& level_at,
                                        const std::vector<double>* own_coupling) const {
    int order = 0;
    double sum = 0;
    double strongest = -inf;  // of the carriers that make the product, at the receiver
    std::array<int, 16> k;
    if (terms.size() > k.size()) throw std::invalid_argument("Levels::level_of: more than 16 terms");
    const std::size_t count = terms.size();
    // The magnitudes as decimal digits, for mixing_of's table: only up to
    // three terms are ever looked up there, and more digits would overflow.
    int digits = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const int m = std::abs(terms[j].k);
        order += m;
        const double p = level_at(terms[j].tx);
        sum += m * p;
        if (p > strongest) strongest = p;
        k[j] = terms[j].k;
        if (j < 3 && m <= 9) digits = digits * 10 + m;
    }
    const bool in_table = count <= 3 && order <= 9;  // every magnitude a digit
    const double mixing = in_table ? mixing_in_table(digits * (count == 2 ? 10 : 1))
                                   : mixing_of(std::span(k.data(), count));
    const double in_rx = sum - (order - 1) * intercept(rx, order) + mixing;
    // Made in a transmitter: in each term's stage, the strongest counting;
    // a product of more than three terms has no rule there.
    double in_tx = nan;
    bool tx_unknown = count > 3;
    if (count <= 3) {
        const double hz = product_hz(terms);
        const double db_hz = hz > 0 ? 20 * std::log10(hz) : -inf;
        PairCouplings into;
        pair_couplings(terms, into);
        for (std::size_t stage = 0; stage < count; ++stage) {
            const double own = own_coupling ? (*own_coupling)[terms[stage].tx] : nan;
            const double v = tx_product_in(terms, stage, rx, order, hz, db_hz, own, into);
            if (std::isnan(v)) tx_unknown = true;
            else if (std::isnan(in_tx) || v > in_tx) in_tx = v;
        }
    }
    const bool rx_known = !std::isnan(in_rx), tx_known = !std::isnan(in_tx);
    if (!rx_known && !tx_known) return std::nullopt;
    const bool partial = !rx_known || tx_unknown;
    Level level = tx_known && (!rx_known || in_tx > in_rx) ? Level{in_tx, Origin::tx, partial}
                                                            : Level{in_rx, Origin::rx, partial};
    // No product made in the receiver is stronger than the carriers that
    // make it there: past that the power series has failed, and the level
    // stands at the strongest of them, not valid.
    if (level.origin == Origin::rx && level.level > strongest && strongest > -inf) {
        level.level = strongest;
        level.valid = false;
    }
    return judged(level, rx);
}

double Levels::work_out(AtReceiver& at, std::uint32_t tx) const {
    at.made[tx] = at.generation;
    at.coupling[tx] = coupling_tx_rx(tx, at.rx, tx_hz_[tx]);
    return at.level[tx] = power_[tx] - at.coupling[tx];
}

std::optional<Level> Levels::level_of(AtReceiver& at, std::span<const Term> terms) const {
    // level_at fills in each term's coupling at its own frequency, which
    // the products made in the terms' stages start from.
    return level_with(at.rx, terms, [&](std::uint32_t tx) { return level_at(at, tx); }, &at.coupling);
}

std::optional<Level> Levels::level_of(std::uint32_t rx, std::span<const Term> terms) const {
    return level_with(rx, terms,
                      [&](std::uint32_t tx) { return power_[tx] - coupling_tx_rx(tx, rx, tx_hz_[tx]); }, nullptr);
}

void Levels::prepare_bounds(Pool& pool) {
    if (prepared_) return;
    const std::size_t n = site_.tx.size();
    taken_in_.assign(n, nan);
    least_out_.assign(n, nan);
    nearest_.assign(n, inf);
    // Row a: what reaches a from every b; the least coupling out of b is a
    // column, so it is gathered from the rows' copies afterwards.
    const std::size_t pieces = std::min<std::size_t>(n, 4 * std::max(1u, pool.size()));
    std::vector<std::vector<double>> least_out_part(pieces, std::vector<double>(n, inf));
    pool.run(pieces, [&](std::size_t piece) {
        auto& least = least_out_part[piece];
        for (std::size_t a = piece; a < n; a += pieces) {
            double best = -inf, near = inf;
            const auto& given = iso_.at_tx[a];
            auto next_given = given.begin();
            for (std::uint32_t b = 0; b < n; ++b) {
                if (b == a) continue;
                while (next_given != given.end() && next_given->first < b) ++next_given;
                double loss = nan, d2 = nan;
                if (tx_at_[a].given && tx_at_[b].given) {
                    const Point &p = tx_at_[a], &q = tx_at_[b];
                    d2 = sq(p.x - q.x) + sq(p.y - q.y) + sq(p.z - q.z);
                    near = std::min(near, d2);
                }
                if (next_given != given.end() && next_given->first == b) {
                    loss = next_given->second;
                } else if (!std::isnan(d2)) {
                    loss = paths_.plain()
                               ? free_space_or_none(tx_at_[a], tx_at_[b], d2, tx_hz_[b], site_.tx[a].gain + site_.tx[b].gain)
                               : paths_.loss(paths_.tx(b), paths_.tx(a), tx_hz_[b]);
                }
                if (std::isnan(loss)) continue;
                least[b] = std::min(least[b], loss);
                if (!std::isnan(power_[b])) best = std::max(best, power_[b] - loss);
            }
            taken_in_[a] = best == -inf ? nan : best - isolator_[a];
            nearest_[a] = std::sqrt(near);
        }
    });
    // A product of two injected signals or more in a's stage is below one
    // of them by each other's margin under a's carrier (tx_product_in).
    injection_margin_.assign(n, 0);
    injection_margin_most_ = -inf;
    for (std::size_t a = 0; a < n; ++a) {
        const double m = taken_in_[a] - power_[a];
        injection_margin_[a] = std::isnan(m) ? 0 : std::min(0.0, m);
        injection_margin_most_ = std::max(injection_margin_most_, injection_margin_[a]);
    }
    if (n == 0) injection_margin_most_ = 0;
    most_gain_ = -inf;
    least_stage_ = inf;
    for (std::size_t b = 0; b < n; ++b) {
        double least = inf;
        for (const auto& part : least_out_part) least = std::min(least, part[b]);
        least_out_[b] = least == inf ? nan : least;
        if (tx_at_[b].given) {
            most_gain_ = std::max(most_gain_, paths_.tx(b).peak);
            least_stage_ = std::min(least_stage_, isolator_[b] + tal_[b]);
        }
    }
    prepared_ = true;
}

// A little room for the rounding of sums done in another order.
constexpr double bound_room = 1e-6;

namespace {

// The most that a product of order p made in a transmitter's stage gains
// over (p-1)·A ± B by its coefficients (tx_product_in's mixing term): its
// bound is that of one injected signal less the turn-around loss, plus
// this, less the margin under the stage's carrier of a further injected
// signal.
double stage_room(int order) {
    static const auto table = [] {
        std::array<double, max_order + 1> t{};
        for (int p = 2; p <= max_order; ++p)
            for (const Pattern& pat : patterns(p)) t[p] = std::max(t[p], pat.db - reference_mixing(p));
        return t;
    }();
    return table[order];
}

}  // namespace

double Levels::bound(const AtReceiver& at, int order) const {
    if (!at.bounds || order < 2 || order > max_order) throw std::logic_error("Levels::bound: no bounds for this");
    if (at.any_unknown) return inf;
    double best = -inf;
    for (const Pattern& pat : patterns(order)) {
        if (at.known < pat.terms) continue;
        double sum = 0;
        for (int j = 0; j < pat.terms; ++j) sum += pat.c[j] * at.top[j];
        best = std::max(best, sum + pat.db);
    }
    best -= (order - 1) * intercept(at.rx, order);
    const double made = std::max(at.made_in_best, at.made_of_best) - step(order) +
                        std::max(0.0, stage_room(order) + injection_margin_most_);
    return std::max(best, made) + bound_room;
}

namespace {

// The strongest the other terms of a product of `order` led by a
// coefficient k can add at a receiver, the larger coefficient on the
// stronger: of the strongest two (top[0], top[1]) when the lead is neither,
// else of the two after the lead (skip 0: the strongest, 1: the second).
double others_part(const Levels::AtReceiver& at, int order, int k, int skip) {
    const double first = skip == 0 ? at.top[1] : at.top[0];
    const double second = skip <= 1 ? at.top[2] : at.top[1];
    double best = -std::numeric_limits<double>::infinity();
    for (const Others& o : patterns_with(order, k)) {
        if (at.known < (o.c ? 3 : 2)) continue;
        best = std::max(best, o.b * first + (o.c ? o.c * second : 0.0) + o.db);
    }
    return best;
}

}  // namespace

double Levels::bound_with(const AtReceiver& at, int order, std::uint32_t tx, int k) const {
    if (!at.bounds || order < 2 || order > max_order || k < 1 || k >= order)
        throw std::logic_error("Levels::bound_with: no bounds for this");
    if (at.any_unknown) return inf;
    const int skip = at.top_tx[0] == tx ? 0 : at.top_tx[1] == tx && at.known > 1 ? 1 : 2;
    double best = others_part(at, order, k, skip);
    best += k * at.level[tx] - (order - 1) * intercept(at.rx, order);
    // Made in tx's stage or in another's with tx injected, whatever k.
    const double room = stage_room(order);
    if (!std::isnan(at.made_in[tx]))
        best = std::max(best, at.made_in[tx] - step(order) + std::max(0.0, room + injection_margin_[tx]));
    best = std::max(best, at.made_of[tx] - step(order) + std::max(0.0, room + injection_margin_most_));
    return best + bound_room;
}

void Levels::bounds_with(const AtReceiver& at, int order, int k, std::span<double> out) const {
    if (!at.bounds || order < 2 || order > max_order || k < 1 || k >= order || out.size() != site_.tx.size())
        throw std::logic_error("Levels::bounds_with: no bounds for this");
    if (at.any_unknown) {
        std::fill(out.begin(), out.end(), inf);
        return;
    }
    // The others' part as bound_with makes it, for each of the three
    // transmitters it may leave out: the strongest, the second, another.
    double others[3];
    for (int skip = 0; skip < 3; ++skip) others[skip] = others_part(at, order, k, skip);
    const double in_rx = (order - 1) * intercept(at.rx, order), room = stage_room(order), st = step(order);
    const double of_room = std::max(0.0, room + injection_margin_most_);
    for (std::uint32_t tx = 0; tx < out.size(); ++tx) {
        const int skip = at.top_tx[0] == tx ? 0 : at.top_tx[1] == tx && at.known > 1 ? 1 : 2;
        double best = others[skip];
        best += k * at.level[tx] - in_rx;
        if (!std::isnan(at.made_in[tx]))
            best = std::max(best, at.made_in[tx] - st + std::max(0.0, room + injection_margin_[tx]));
        best = std::max(best, at.made_of[tx] - st + of_room);
        out[tx] = best + bound_room;
    }
}

std::vector<bool> Levels::may_reach(double min_margin, Orders orders, Pool& pool) {
    prepare_bounds(pool);
    const std::size_t n = site_.tx.size(), rxs = site_.rx.size();
    std::vector<char> reach(n, 0);
    std::vector<AtReceiver> rows(pool.size());
    std::mutex merge;
    const std::size_t pieces = std::min<std::size_t>(rxs, 4 * pool.size());
    pool.run(pieces, [&](std::size_t piece) {
        AtReceiver& at = pool.mine(rows);
        std::vector<char> mine(n, 0);
        for (std::size_t r = piece; r < rxs; r += pieces) {
            fill(at, static_cast<std::uint32_t>(r), Row::bounds);
            const double cut = threshold_[r] + min_margin;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (mine[i]) continue;
                for (int p = 2; p <= max_order && !mine[i]; ++p) {
                    if (!orders.has(p)) continue;
                    for (int k = 1; k < p && !mine[i]; ++k) mine[i] = bound_with(at, p, i, k) >= cut;
                }
            }
        }
        std::lock_guard lock(merge);
        for (std::size_t i = 0; i < n; ++i) reach[i] |= mine[i];
    });
    return std::vector<bool>(reach.begin(), reach.end());
}

}  // namespace rf
