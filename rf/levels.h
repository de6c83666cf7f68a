// The levels of intermodulation products at their receivers' inputs: how
// strong each transmitter arrives, the level of a product made in a
// receiver's front end or in a transmitter's output stage, the margin over
// the receiver's threshold, and the bounds that let a search leave out the
// products that cannot reach a margin.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rf/isolation.h"
#include "rf/path.h"
#include "rf/pool.h"
#include "rf/products.h"
#include "rf/site.h"

namespace rf {

constexpr double speed_of_light = 299792458.0;  // m/s

// The factor from the site's frequency unit to Hz: "Hz", "kHz", "MHz" or
// "GHz" in any case; nothing for anything else.
std::optional<double> unit_factor(std::string_view unit);

// The figures taken where a station gives none.  No clause of a standard
// could be checked for any of them here, so each is an assumption, with
// its reasoning:
// - threshold -107 dBm: about the sensitivity asked of a land-mobile
//   receiver (+6 dBuV emf, -107 dBm into 50 ohm): a product that strong is
//   as strong as a wanted signal the receiver must still resolve.
// - iip3 -2 dBm: what a 70 dB intermodulation rejection R at that
//   sensitivity S means, two tones at S + R making a third-order product
//   at S when IIP3 = S + 1.5 R.
// - iip2 +33 dBm: the same 70 dB read as a second-order figure,
//   IIP2 = S + 2 R.
// - tal 10 dB: a transmitter intermodulation attenuation of 40 dB with the
//   interfering signal 30 dB below the carrier, no isolator: the product
//   leaves 10 dB below the signal taken in.
// - tal_step 10 dB: the turn-around loss grows by this for every two
//   orders above the third (a rule of thumb from measured output stages).
// - p1db: iip3 - 10 dB.  A pure third-order nonlinearity compresses by
//   1 dB 9.6 dB below its intercept; real front ends reach it a little
//   sooner, and 10 dB keeps the round figure on the safe side.
// - criterion -6 dB: the I/N of a threshold from a noise figure, the usual
//   protection criterion of interference studies (1 dB of desensitisation).
// - harmonics 60 dB: each harmonic that far below its carrier, as a
//   filtered transmitter's commonly are.
// - image_rejection, spurious_rejection, if_rejection, acs 70 dB: the
//   figure commonly met in a base-station receiver's data, taken for each
//   of its responses.
// - lo_leak -57 dBm: about the most that a receiver's oscillator is
//   commonly allowed at its antenna port.
struct Figures {
    double threshold = -107;
    double iip2 = 33;
    double iip3 = -2;
    double tal = 10;
    double tal_step = 10;
    double p1db_below_iip3 = 10;
    double criterion = -6;  // --criterion
    double harmonics = 60;
    double image_rejection = 70;
    double spurious_rejection = 70;
    double if_rejection = 70;
    double acs = 70;
    double lo_leak = -57;
};

// One default as the manual's table of defaults lists it: its column (or
// what it is), its value and unit, and where it comes from.
struct DefaultFigure {
    const char* key;
    double value;
    const char* unit;
    const char* source;
};
std::vector<DefaultFigure> default_figures(const Figures& figures);

// The noise floor of a receiver of `bandwidth_hz` and noise figure nf:
// -174 dBm/Hz (kT at 290 K) + 10·log10(B) + nf, in dBm.
double noise_floor(double bandwidth_hz, double nf);

// How a receiver's threshold was set: given, from its noise figure
// (noise floor + the I/N criterion), or the default.
enum class ThresholdSource : std::uint8_t { given, noise, assumed };
const char* threshold_source_name(ThresholdSource source);

// The warning for the summary of a levelled report, naming the defaults.
std::string levels_warning(const Figures& figures);

// Straight-line distance in metres between two antennas of one frame:
// local positions directly, geographic ones through their points on the
// WGS84 ellipsoid (earth-centred coordinates from GeographicLib), so that
// the line of sight between two masts counts the heights as well.  NaN for
// positions in two frames.
double distance(const Position& a, const Position& b);

// Free-space coupling loss in dB between two antennas `metres` apart at
// `hz`: 20·log10(4π·d·f/c) minus both gains, d at least one wavelength.
double free_space_coupling(double metres, double hz, double gain_a, double gain_b);

// 20·log10(M(k)/M_p) for a product of coefficients k of order p = Σ|k|:
// M(k) = p!/Π|k_i|! is the amplitude of that term of a power series, M_p
// the same for the balanced two-tone product (⌈p/2⌉, ⌊p/2⌋) on which the
// intercept is defined.  0 for 2A - B; 6.02 dB for A + B - C.
double mixing_db(std::span<const int> k);

// The turn-around loss of order p from a third-order loss: step more for
// every two orders above the third (half a step for an even order between
// them), never less than the third order's.
double turn_around_loss(double tal3, double step, int order);

// Where a product is made: in the receiver's front end or in a
// transmitter's output stage.
enum class Origin : std::uint8_t { rx, tx };

struct Level {
    double level;   // dBm at the receiver input: the stronger of the two places
    Origin origin;  // where the stronger one is made
    // One place could not be worked out (a power or a coupling missing):
    // the level is the other's alone, so the true one may be higher.
    bool partial;
    // False where the model behind the figure does not hold (an overloaded
    // receiver): the row is ranked by it but never shown as a figure.
    bool valid = true;
};

// One term of a product: a transmitter (index into Site::tx) and its
// coefficient, not 0.
struct Term {
    std::uint32_t tx;
    int k;
};

class Levels {
public:
    // Keeps a reference to the site and its own copy of the isolations.
    // hz_per_unit turns the site's frequencies into Hz (unit_factor).
    // `paths`: the filters (and what else the stations name) that their
    // antenna paths take, kept by the Levels; none for the plain model.
    Levels(const Site& site, Isolations isolations, double hz_per_unit, Figures figures = {},
           std::shared_ptr<const PathLibrary> paths = nullptr);
    Levels(const Site&& site, Isolations isolations, double hz_per_unit, Figures figures = {},
           std::shared_ptr<const PathLibrary> paths = nullptr) = delete;

    // Per station, with the defaults filled in.
    double threshold(std::uint32_t rx) const { return threshold_[rx]; }
    ThresholdSource threshold_source(std::uint32_t rx) const { return threshold_source_[rx]; }
    double intercept(std::uint32_t rx, int order) const { return order % 2 == 0 ? iip2_[rx] : iip3_[rx]; }
    double turn_around(std::uint32_t tx, int order) const;
    const Figures& figures() const { return figures_; }

    // Which figures (rf/path.h's PathFigure) the couplings of a product
    // at rx are made of: each term's path to the receiver and, for one
    // made in a transmitter, the path between its two (rf/levels_path.cpp).
    std::uint8_t path_figures(std::uint32_t rx, std::span<const Term> terms, Origin origin) const;

    // Coupling loss in dB for a signal at `hz`, NaN when neither an
    // isolation nor both positions are given.
    double coupling_tx_rx(std::uint32_t tx, std::uint32_t rx, double hz) const;
    double coupling_tx_tx(std::uint32_t from, std::uint32_t to, double hz) const;

    // What arrives at one receiver: every transmitter's coupling (at its own
    // frequency) and level P_i = power_i - coupling, NaN when unknown.  Made
    // for one receiver at a time by fill(), so that a thread needs a row of
    // the site's transmitters, not a table of all receivers.  A lazy row
    // works out each transmitter when a level first needs it: a receiver
    // with a few hits costs a few couplings, not one for every transmitter.
    enum class Row : std::uint8_t { lazy, whole, bounds };
    struct AtReceiver {
        std::uint32_t rx = 0;
        bool whole = false;  // coupling and level are filled in for every transmitter
        std::vector<double> coupling, level;
        std::vector<std::uint32_t> made;  // lazy: the generation in which each entry was filled in
        std::uint32_t generation = 0;
        // Whole rows:
        bool any_unknown = false;  // some transmitter's level is unknown here
        // The three strongest known levels, strongest first, and whose.
        std::array<double, 3> top{};
        std::array<std::uint32_t, 3> top_tx{};
        int known = 0;
        // Bounds (fill with bounds), for the products made in transmitters
        // at the third order (a higher order is the same less the steps):
        bool bounds = false;
        std::vector<double> low_coupling;  // each one's least coupling over the window's frequencies
        std::vector<double> made_in;       // most that each one's stage can send here, as A
        std::vector<double> made_of;       // most that a product of each one, as B, made in another can reach
        double nearest = 0;                // metres to the receiver from the nearest transmitter with a position
        double made_in_best = -std::numeric_limits<double>::infinity();
        double made_of_best = -std::numeric_limits<double>::infinity();
    };
    // Bounds need prepare_bounds() first.
    void fill(AtReceiver& at, std::uint32_t rx, Row how = Row::lazy) const;
    // Transmitter tx's level at the row's receiver (worked out if need be).
    double level_at(AtReceiver& at, std::uint32_t tx) const {
        if (at.whole || at.made[tx] == at.generation) return at.level[tx];
        return work_out(at, tx);
    }

    // The level of the product Σ k_i·f(tx_i) at a receiver; nothing when
    // neither place can be worked out.  The terms are distinct transmitters.
    std::optional<Level> level_of(AtReceiver& at, std::span<const Term> terms) const;
    std::optional<Level> level_of(std::uint32_t rx, std::span<const Term> terms) const;

    // Bounds for a search that leaves out what cannot reach a margin.
    // prepare_bounds() works out, once, what each transmitter's output
    // stage can take in from the others and send out (N² couplings, on the
    // pool), before fill(..., Row::bounds).  A bound is at least the level
    // (as level_of gives it) of every product it covers: two or three
    // distinct transmitters whose product falls into the receiver's window
    // (of any order up to 9, with the site's widest transmitter).  It is
    // +infinity where such a product may have an unknown level, so that a
    // search keeps those.
    void prepare_bounds(Pool& pool);
    // Any product of order p at the receiver.
    double bound(const AtReceiver& at, int order) const;
    // Any product of order p at the receiver in which transmitter tx takes
    // part with a coefficient of magnitude k.
    double bound_with(const AtReceiver& at, int order, std::uint32_t tx, int k) const;
    // bound_with for every transmitter at once, the very same numbers:
    // out[tx] for each tx of the site.
    void bounds_with(const AtReceiver& at, int order, int k, std::span<double> out) const;
    // For each transmitter: whether it may take part in a product of the
    // wanted orders that reaches min_margin at some receiver, or whose level
    // is unknown there.  The others can be left out of the search.
    std::vector<bool> may_reach(double min_margin, Orders orders, Pool& pool);

    // The other mechanisms' levels at a receiver (rf/levels_mechanisms.cpp);
    // nothing where a figure they need is missing.
    // Transmitter tx's harmonic of `order` arriving at the row's receiver.
    std::optional<Level> harmonic_level(AtReceiver& at, std::uint32_t tx, int order) const;
    // A carrier or product arriving in the image (or half-IF) window, less
    // the receiver's rejection of that response.
    std::optional<Level> response_level(AtReceiver& at, std::optional<Level> arriving, bool image) const;
    // Receiver source_rx's local oscillator of `stage` leaking into rx.
    std::optional<Level> lo_level(std::uint32_t source_rx, int stage, std::uint32_t rx) const;
    // The difference product of a and b made in the receiver's front end
    // falling into its IF, less its IF rejection.
    std::optional<Level> if_spacing_level(AtReceiver& at, std::uint32_t a, std::uint32_t b) const;
    // A neighbour carrier close to the receiver's channel, less its
    // adjacent-channel selectivity.
    std::optional<Level> spacing_level(AtReceiver& at, std::uint32_t tx) const;

    // Overload: the carriers at a receiver's input, strongest first, their
    // power sum, and the input 1 dB compression point it is judged by.
    struct Carrier {
        std::uint32_t tx;
        double level;  // dBm at the receiver input
    };
    // The carriers are every transmitter whose level there is known; the
    // total is NaN when none is.  A receiver is overloaded when the total
    // is above its p1db: the power series behind every level made in it no
    // longer holds, and its levels are not valid.
    std::vector<Carrier> carriers_at(std::uint32_t rx) const;
    double input_total(std::uint32_t rx) const;
    double p1db(std::uint32_t rx) const { return p1db_[rx]; }
    bool overloaded(std::uint32_t rx) const { return input_total(rx) > p1db_[rx]; }

    // How many stations take each default, for the summary; threshold counts
    // the receivers that take the default one, from_noise those whose
    // threshold comes from their noise figure.
    struct Defaulted {
        std::size_t threshold = 0, iip2 = 0, iip3 = 0, tal = 0;
        std::size_t from_noise = 0, p1db = 0, harmonics = 0, image_rejection = 0, spurious_rejection = 0,
                    if_rejection = 0, acs = 0, lo_leak = 0;
    };
    Defaulted defaulted() const { return defaulted_; }

private:
    double work_out(AtReceiver& at, std::uint32_t tx) const;  // a lazy row's entry, first asked for
    // fill()'s steps: a whole row's couplings, levels and strongest three,
    // then a row's bounds, with the bound of the products of one B made in
    // another's stage, given the least paths out of the stages to the
    // receiver (through a given isolation, and through any).
    struct Paths {
        double given = std::numeric_limits<double>::infinity();
        double any = std::numeric_limits<double>::infinity();
    };
    void fill_whole(AtReceiver& at, std::uint32_t rx) const;
    void fill_bounds(AtReceiver& at, std::uint32_t rx) const;
    double made_of_bound(const AtReceiver& at, std::uint32_t b, const Paths& paths) const;
    double product_hz(std::span<const Term> terms) const;
    template <class LevelAt>
    std::optional<Level> level_with(std::uint32_t rx, std::span<const Term> terms, const LevelAt& level_at,
                                    const std::vector<double>* own_coupling) const;
    // L(j, i) at j's frequency between the terms of a product of up to
    // three: what a signal injected into term i's stage passes.  One
    // distance serves both ways.
    using PairCouplings = std::array<std::array<double, 3>, 3>;
    void pair_couplings(std::span<const Term> terms, PairCouplings& into) const;
    // The coupling of a stage's transmitter to rx at a product's `hz`
    // (db_hz its 20·log10), from `own` (the coupling at its own frequency,
    // NaN: not known) where it can be.
    double out_coupling(std::uint32_t a, std::uint32_t rx, double hz, double db_hz, double own) const;
    double tx_product_in(std::span<const Term> terms, std::size_t stage, std::uint32_t rx, int order, double hz,
                         double db_hz, double own, const PairCouplings& into) const;

    double coupling_rx_rx(std::uint32_t from, std::uint32_t to, double hz) const;
    double rx_figure(const std::optional<double> Station::*field, double fallback, std::uint32_t rx) const;
    Level judged(Level level, std::uint32_t rx) const;

    struct Point {
        double x, y, z;
        bool given;
        double height = 0;  // above the ground, for the reach (rf/reach.h)
    };
    double coupling(std::optional<double> given, const Point& a, const Point& b, double hz, double gains) const;
    // Free space between two points d2 square metres apart, or +infinity
    // (nothing couples) where they are out of each other's reach.
    double free_space_or_none(const Point& a, const Point& b, double d2, double hz, double gains) const;
    // With filters or feeders on the site, each path's loss is its model's
    // (rf/path.h) wherever no isolation is given.
    std::shared_ptr<const PathLibrary> library_;
    PathModel paths_;
    const Site& site_;
    Isolations iso_;
    double hz_per_unit_;
    Figures figures_;
    Defaulted defaulted_;
    std::vector<Point> tx_at_, rx_at_;
    std::vector<double> tx_hz_, tx_db_hz_;          // frequency and 20·log10 of it
    std::vector<double> power_;                      // NaN when not given
    std::vector<double> threshold_, iip2_, iip3_;
    std::vector<ThresholdSource> threshold_source_;
    // Overload: the compression point, and the power sum of the carriers,
    // worked out for each receiver when first asked (N couplings).
    std::vector<double> p1db_;
    mutable std::unique_ptr<std::atomic<double>[]> input_total_;
    mutable std::unique_ptr<std::atomic<bool>[]> input_total_ready_;
    template <class Each>
    void each_carrier(std::uint32_t rx, const Each& each) const;
    // The transmitters by cells of the site's widest reach, where the site
    // spreads over many: a receiver's carriers are then looked for in the
    // cells around it and among the transmitters isolated from it, since
    // the others couple nothing (a register's receiver would otherwise
    // work out a coupling from every transmitter of the country).
    struct TxCells {
        double side = 0;
        std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> at;
    };
    std::optional<TxCells> tx_cells_;
    void make_tx_cells();
    // The transmitters that may reach receiver rx, by index; all of them
    // where the site has no cells.
    std::vector<std::uint32_t> may_carry_to(std::uint32_t rx) const;
    std::vector<double> rx_low_hz_, rx_low_db_hz_;  // the lowest frequency of the window of the highest order
    std::vector<double> tal_, isolator_;
    // prepare_bounds: the strongest signal reaching each transmitter's output
    // stage from another, and the least coupling from each to any other.
    bool prepared_ = false;
    std::vector<double> taken_in_, least_out_;
    // Each stage's strongest injection against its own carrier, at most 0
    // (0 where unknown), and the most of them: what a product of two
    // injected signals or more loses against one.
    std::vector<double> injection_margin_;
    double injection_margin_most_ = 0;
    std::vector<double> nearest_;  // metres from each transmitter with a position to the next such
    double most_gain_ = 0;    // of any transmitter with a position
    double least_stage_ = 0;  // least isolator + third-order tal of any transmitter with a position
    double step(int order) const { return turn_around_loss(0, figures_.tal_step, order); }
};

}  // namespace rf
