// The ways a site interferes with itself besides intermodulation: the
// harmonics of a transmitter, the image and half-IF responses and the local
// oscillators of receivers with an IF, transmitter pairs spaced by an IF,
// carriers closer than a minimum spacing, and every carrier as a victim.
// Each mechanism is a sweep over sorted frequencies, its work growing as
// (N + R) log(N + R) plus what it finds.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/search.h"

namespace scan {

// What a finding is: an intermodulation product (a Hit) or one of the others.
// tx_noise, blocking: a transmitter's noise in a receiver's channel and a
// carrier less the receiver's selectivity (with levels only, scan/noise_rows.h);
// overload: a receiver whose input the carriers drive past its 1 dB
// compression point (with levels only: rf::Levels::overloaded).
enum class Kind : std::uint8_t { im, harmonic, image, half_if, lo, if_spacing, spacing, tx_noise, blocking, overload };

// The name of a kind as the output writes it: "im", "harmonic", "image",
// "half-if", "lo", "if-spacing", "spacing", "tx-noise", "blocking", "overload".
const char* kind_name(Kind kind);

constexpr std::uint32_t no_station = 0xFFFFFFFFu;

// One finding of a mechanism other than intermodulation.  By kind:
//   harmonic     tx[0]'s order-th harmonic, freq = order·f(tx[0]), in the
//                window of receiver rx;
//   image,       transmitter tx[0], freq = its frequency, in the image or
//   half_if      half-IF response of conversion `stage` of receiver rx;
//   lo           the oscillator of conversion `stage` of receiver `source`,
//                freq = its frequency, in the window of receiver rx;
//   if_spacing   freq = f(tx[0]) − f(tx[1]) (tx[0] the higher) in the IF
//                passband of conversion `stage` of receiver rx;
//   spacing      tx[0] closer than the minimum spacing to tx[1] (tx/tx,
//                tx[0] the higher, rx no_station) or to receiver rx
//                (tx/rx, tx[1] no_station); freq = f(tx[0]).
//   tx_noise     tx[0]'s noise in receiver rx's channel, and
//   blocking     tx[0]'s carrier at receiver rx's input less its
//                selectivity, each with its level (scan/noise_rows.h);
//                freq = f(tx[0]).
// offset = freq − the centre it is measured from: the receiver, the
// response, the IF, or for spacing the other station's frequency.
struct Finding {
    double freq = 0;
    double offset = 0;
    std::uint32_t rx = no_station;                   // Site::rx index
    std::uint32_t tx[2] = {no_station, no_station};  // Site::tx indices
    std::uint32_t source = no_station;               // lo: the receiver whose oscillator it is
    Kind kind = Kind::harmonic;
    std::uint8_t order = 0;  // harmonic number; 0 for the kinds without an order
    std::uint8_t stage = 0;  // image, half_if, lo, if_spacing: 1 for the first conversion
    bool self = false;       // lands on a station that it is made from
    // tx_noise and blocking: dBm at the receiver input and over its
    // threshold; NaN for the kinds without one.
    double level = std::numeric_limits<double>::quiet_NaN();
    double margin = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t path = 0;  // the figures of its coupling (rf/path.h)
};

using FindingSink = std::function<void(const Finding&)>;

// The highest of the wanted orders (0 when none): harmonics go up to it.
int highest_order(Orders orders);

// k·f of each transmitter, k from 2 to highest_order, in each receiver's
// window: |k·f − R| within window_slack(R, rx bandwidth, tx bandwidth, k).
void find_harmonics(const Site& site, int highest_order, const FindingSink& sink);

// A receiver response of one conversion, as a window that any signal or
// product can fall in: centred on `freq`, `bandwidth` wide, under the
// receiver window rule.  Stage k converts its input F (the receiver's
// frequency for k = 1, the IF before it otherwise) with an oscillator at
// F − IF (low side) or F + IF (high side).  Its image lies 2·IF from F
// beyond the oscillator, its half-IF response IF/2 from F toward it (where
// the second harmonics of the signal and of the oscillator differ by the
// IF, so the response is half the receiver's bandwidth wide).  Offsets at a
// later stage's input come back to the receiver's frequency turned over by
// each high-side stage before it: a high-side oscillator inverts the
// spectrum.  A centre below 0 is the mirror image, taken as its magnitude.
struct ResponseWindow {
    double freq = 0;
    double bandwidth = 0;
    std::uint32_t rx = 0;  // the receiver it belongs to
    Kind kind = Kind::image;  // image or half_if
    std::uint8_t stage = 1;
};
std::vector<ResponseWindow> response_windows(const Site& site);

// Each conversion's oscillator: F ∓ IF as above.
struct Oscillator {
    double freq = 0;
    std::uint32_t rx = 0;
    std::uint8_t stage = 1;
};
std::vector<Oscillator> oscillators(const Site& site);

// Transmitters in the image and half-IF windows (order 1: a carrier of
// its own bandwidth).
void find_responses(const Site& site, const FindingSink& sink);

// Each oscillator, of bandwidth 0, in the windows of the other receivers.
void find_oscillators(const Site& site, const FindingSink& sink);

// Two transmitters whose difference |A − B| falls in the IF passband of a
// conversion of a receiver: the difference is a product of order 2 and the
// IF its receiver, |(|A − B|) − IF| within window_slack(IF, rx bandwidth,
// the wider tx bandwidth, 2).  Every conversion's IF is checked.  One
// sweep over the transmitters for each cluster of overlapping passbands
// (receivers of equal IF share one): N for each cluster, plus the pairs.
void find_if_spacing(const Site& site, const FindingSink& sink);

// Pairs of stations closer than `min_spacing`, at least one of them a
// transmitter, each pair once: every two transmitters, and each
// transmitter with each receiver that is not itself a transmitter (the
// receiver of a txrx station is met as its transmitter).  Closer than S
// means |A − B| < S less 1e-9 of max(A, B) + S, so that decimal input
// exactly S apart is not listed.
void find_spacing(const Site& site, double min_spacing, const FindingSink& sink);

// What the mechanisms are asked for: harmonics up to highest_order (none
// below 2), the spacing check only with a min_spacing.
struct Mechanisms {
    int highest_order = 5;
    std::optional<double> min_spacing;
};
// Every mechanism in turn: harmonics, responses, oscillators, IF spacing,
// spacing.
void find_mechanisms(const Site& site, const Mechanisms& which, const FindingSink& sink);
std::vector<Finding> find_mechanisms(const Site& site, const Mechanisms& which);

// A hit lands on a station it is made from: its receiver is one of its
// transmitters (a txrx station, or every transmitter a victim).
bool is_self(const Site& site, const Hit& hit);

// The site with every transmitter also a receiver of its own bandwidth
// (those of txrx stations are receivers already), so that any search or
// mechanism treats every carrier as a victim.  Stations without an id get
// one, so that same_station knows the copies.  Throws std::length_error
// when the receivers would be more than max_stations.
Site with_transmitters_as_receivers(const Site& site);

// The site with the response windows as its receivers (named after their
// receivers, and sharing their ids), so that find_hits finds the products
// in them: hit.rx then indexes `windows`.  At most max_stations windows
// at a time (std::length_error otherwise): run larger lists in pieces.
Site response_site(const Site& site, std::span<const ResponseWindow> windows);

// What lands, as the report writes it: "3·TX1" (harmonic), "TX1" (image,
// half-if, spacing), "LO1 RX2" (the first oscillator of RX2), "TX1 − TX2"
// (if-spacing); with ascii, "*" and "-" for "·" and "−".
std::string finding_source(const Site& site, const Finding& f, bool ascii = false);

// Findings in the order of the report: by receiver rank (tx/tx spacing
// after every receiver, by their lower transmitter), then kind, order,
// |offset|, and the stations.
void sort_findings(const Site& site, std::vector<Finding>& findings);

}  // namespace scan
