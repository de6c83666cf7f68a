// Reference versions of the mechanisms besides intermodulation, each the
// rule as the manual states it tried on every station against every other:
// the tests compare the sweeps of scan/mechanisms.cpp with them finding for
// finding.
#pragma once

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "rf/site.h"
#include "scan/mechanisms.h"
#include "scan_reference.h"

namespace mech_ref {

using scan::Finding;
using scan::Kind;
using scan::no_station;
using scan::Site;
using scan::Station;

// What a finding is, without its numbers.
using Key = std::tuple<int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, int, int, bool>;

// Kind becomes an int so that the key is made of plain comparable values. Frequency and offset
// stay out because they carry rounding and are compared apart, with a tolerance.
inline Key key_of(const Finding& f) {
    return {int(f.kind), f.rx, f.tx[0], f.tx[1], f.source, f.order, f.stage, f.self};
}

// A negative id matches nothing, not even itself, so stations without ids never count as one
// station.
inline bool same(const Station& a, const Station& b) { return a.id >= 0 && a.id == b.id; }

// |signal - centre| within (bandwidth + order x signal bandwidth) / 2, with
// 1e-9 relative slack.
inline bool lands(double signal, double centre, double bandwidth, double signal_bw, int order) {
    const double limit = (bandwidth + order * signal_bw) / 2;
    // The slack grows with the frequencies, so a decimal sum rounded just past the edge still
    // lands: 3 x 154.3 against 462.925 with a limit of 0.025 gets about 4.6e-7, far below a 0.0001
    // step. The sign of the signal is dropped, that of the centre is not.
    return std::abs(std::abs(signal) - centre) <= limit + 1e-9 * (centre + limit);
}

struct Found {
    Key key;
    double freq, offset;
};

// The arguments follow the order of Key. Callers must fill the fields a kind doesn't use with
// no_station or 0 exactly as the sweeps do, since keys are compared whole.
inline Found make(Kind kind, std::uint32_t rx, std::uint32_t tx0, std::uint32_t tx1, std::uint32_t source, int order,
                  int stage, bool self, double freq, double offset) {
    return {{int(kind), rx, tx0, tx1, source, order, stage, self}, freq, offset};
}

// The transmitter's bandwidth is widened by the order k; a highest order below 2 gives nothing.
inline std::vector<Found> harmonics(const Site& site, int highest) {
    std::vector<Found> out;
    for (std::uint32_t t = 0; t < site.tx.size(); ++t)
        for (int k = 2; k <= highest; ++k)
            for (std::uint32_t r = 0; r < site.rx.size(); ++r) {
                const double f = k * site.tx[t].freq;
                if (lands(f, site.rx[r].freq, site.rx[r].bandwidth, site.tx[t].bandwidth, k))
                    out.push_back(make(Kind::harmonic, r, t, no_station, no_station, k, 0,
                                       same(site.tx[t], site.rx[r]), f, f - site.rx[r].freq));
            }
    return out;
}

// The responses of one receiver, stage by stage, followed through the
// conversions: the offset from the receiver's frequency of a frequency x
// at a stage's input is (x - input) times the turns of the high-side
// stages before it.
struct Response {
    Kind kind;
    int stage;
    double freq, bandwidth;
};
// Gives two entries a stage, image before half-IF, with stages numbered from 1. If los is given,
// each stage's oscillator is appended to it in the same order.
inline std::vector<Response> responses(const Station& r, std::vector<double>* los = nullptr) {
    std::vector<Response> out;
    double input = r.freq;
    int turns = 0;
    for (std::size_t s = 0; s < r.conversions.size(); ++s) {
        const double i = r.conversions[s].if_freq;
        const bool high = r.conversions[s].high_side;
        const double lo = high ? input + i : input - i;
        const double image = high ? input + 2 * i : input - 2 * i;  // the other side of lo
        // Halfway between input and oscillator, so that twice its distance from lo is the IF:
        // 200.7 with 10.7 low side has lo 190.0 and half 195.35, and 2 x 5.35 = 10.7.
        const double half = high ? input + i / 2 : input - i / 2;
        // An odd number of high-side stages before this one mirrors the offset. With 200.7 through
        // 10.7 high, then 0.455 low, half is 10.4725, which is -0.2275 from the input and so
        // 200.9275 at the antenna.
        const double sign = turns % 2 ? -1 : 1;
        if (los) los->push_back(lo);
        out.push_back({Kind::image, int(s) + 1, std::abs(r.freq + sign * (image - input)), r.bandwidth});
        // Half the width, because doubling also doubles the offset: a carrier 0.05 away arrives
        // 0.1 away, the edge of a 0.2 wide channel.
        out.push_back({Kind::half_if, int(s) + 1, std::abs(r.freq + sign * (half - input)), r.bandwidth / 2});
        // Counted only after this stage's responses are stored, since a stage doesn't mirror its
        // own input.
        turns += high;
        input = i;
    }
    return out;
}

// A window folded to exactly 0 is skipped. Order 1 in the test counts the transmitter's bandwidth
// once, while the finding itself carries order 0.
inline std::vector<Found> direct_responses(const Site& site) {
    std::vector<Found> out;
    for (std::uint32_t r = 0; r < site.rx.size(); ++r)
        for (const Response& w : responses(site.rx[r]))
            for (std::uint32_t t = 0; t < site.tx.size(); ++t)
                if (w.freq != 0 && lands(site.tx[t].freq, w.freq, w.bandwidth, site.tx[t].bandwidth, 1))
                    out.push_back(make(w.kind, r, t, no_station, no_station, 0, w.stage, same(site.tx[t], site.rx[r]),
                                       site.tx[t].freq, site.tx[t].freq - w.freq));
    return out;
}

inline std::vector<Found> oscillators(const Site& site) {
    std::vector<Found> out;
    for (std::uint32_t s = 0; s < site.rx.size(); ++s) {
        std::vector<double> los;
        // Called only for the oscillators; the responses it returns are dropped.
        responses(site.rx[s], &los);
        for (std::size_t k = 0; k < los.size(); ++k)
            for (std::uint32_t r = 0; r < site.rx.size(); ++r)
                if (r != s && lands(los[k], site.rx[r].freq, site.rx[r].bandwidth, 0, 1))
                    out.push_back(make(Kind::lo, r, no_station, no_station, s, 0, int(k) + 1, false, los[k],
                                       los[k] - site.rx[r].freq));
    }
    return out;
}

// The higher of two transmitters first, of equal ones the later.
inline bool higher(const Site& site, std::uint32_t a, std::uint32_t b) {
    // For two different indices exactly one order holds, and for a station with itself neither, so
    // loops over all a and b meet each pair once.
    return site.tx[a].freq > site.tx[b].freq || (site.tx[a].freq == site.tx[b].freq && a > b);
}

inline std::vector<Found> if_spacing(const Site& site) {
    std::vector<Found> out;
    for (std::uint32_t a = 0; a < site.tx.size(); ++a)
        for (std::uint32_t b = 0; b < site.tx.size(); ++b) {
            if (!higher(site, a, b)) continue;
            const double d = site.tx[a].freq - site.tx[b].freq;
            const double bw = std::max(site.tx[a].bandwidth, site.tx[b].bandwidth);
            for (std::uint32_t r = 0; r < site.rx.size(); ++r)
                for (std::size_t s = 0; s < site.rx[r].conversions.size(); ++s) {
                    const double i = site.rx[r].conversions[s].if_freq;
                    // Order 2 applies the wider bandwidth twice: for 98.7 - 88.1 = 10.6, all 0.2
                    // wide, the limit around 10.7 is (0.2 + 2 x 0.2) / 2 = 0.3.
                    if (lands(d, i, site.rx[r].bandwidth, bw, 2))
                        out.push_back(make(Kind::if_spacing, r, a, b, no_station, 0, int(s) + 1,
                                           same(site.tx[a], site.rx[r]) || same(site.tx[b], site.rx[r]), d, d - i));
                }
        }
    return out;
}

inline bool closer(double a, double b, double s) {
    // Here the slack is taken off the limit, so stations exactly s apart are not closer despite
    // rounding. With s = 0 nothing is, not even equal frequencies.
    return std::abs(a - b) < s - 1e-9 * (std::max(a, b) + s);
}

inline std::vector<Found> spacing(const Site& site, double s) {
    std::vector<Found> out;
    for (std::uint32_t a = 0; a < site.tx.size(); ++a)
        for (std::uint32_t b = 0; b < site.tx.size(); ++b)
            if (higher(site, a, b) && closer(site.tx[a].freq, site.tx[b].freq, s))
                out.push_back(make(Kind::spacing, no_station, a, b, no_station, 0, 0, false, site.tx[a].freq,
                                   site.tx[a].freq - site.tx[b].freq));
    // Receivers that also transmit were already met in the pairs above and would be reported
    // twice. A receiver without an id is never recognised as such and is compared with every
    // transmitter.
    for (std::uint32_t r = 0; r < site.rx.size(); ++r) {
        bool transmits = false;
        for (const auto& t : site.tx) transmits = transmits || same(t, site.rx[r]);
        if (transmits) continue;
        for (std::uint32_t t = 0; t < site.tx.size(); ++t)
            if (closer(site.tx[t].freq, site.rx[r].freq, s))
                out.push_back(make(Kind::spacing, r, t, no_station, no_station, 0, 0, false, site.tx[t].freq,
                                   site.tx[t].freq - site.rx[r].freq));
    }
    return out;
}

// Intermodulation with every transmitter a victim too, named by stations:
// (victim id, order, (tx id, coefficient) terms) and whether the victim is
// one of the terms.  Receivers and transmitters must all have ids.
using VictimKey = std::tuple<int, int, std::vector<std::pair<int, int>>, bool>;
inline std::set<VictimKey> every_victim(const Site& site, scan::Orders orders) {
    Site both = site;
    // Only transmitters not yet among the receivers are added, so a station in both lists is one
    // victim, not two.
    for (const auto& t : site.tx) {
        bool listed = false;
        for (const auto& r : site.rx) listed = listed || same(t, r);
        if (!listed) both.rx.push_back(t);
    }
    std::set<VictimKey> out;
    for (const auto& k : scan_ref::brute_force(both, orders)) {
        std::vector<std::pair<int, int>> terms;
        bool self = false;
        for (auto [t, c] : k.terms) {
            // Ids replace indices so that the result doesn't depend on where a station stands in
            // the lists.
            terms.emplace_back(both.tx[t].id, c);
            self = self || both.tx[t].id == both.rx[k.rx].id;
        }
        std::sort(terms.begin(), terms.end());
        // A product and its negative are the same hit, so the lowest id is given the positive
        // sign: -1, +1, +1 on ids 0, 1, 3 becomes +1, -1, -1. This needs the sort first and at
        // least one term.
        if (terms.front().second < 0)
            for (auto& t : terms) t.second = -t.second;
        out.insert({both.rx[k.rx].id, k.order, terms, self});
    }
    return out;
}

}  // namespace mech_ref
