// The planning problem in whole ticks of the frequency unit: the groups of
// equipment with their candidates and rules, the fixed stations of the site.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace plan {

using Tick = std::int64_t;

// The product rules of one group, in ticks.  A guard of 0 checks nothing; a
// product conflicts with a member when it lies closer than the guard.
struct Rules {
    Tick tx_tx = 0;
    Tick im3 = 0, im5 = 0, im7 = 0, im9 = 0;  // two-tone (k+1)·a − k·b, k = 1..4
    Tick im3x3 = 0;                           // three-tone a + b − c
    Tick two_tone(int k) const { return k == 1 ? im3 : k == 2 ? im5 : k == 3 ? im7 : im9; }
};

struct Interval {
    Tick lo = 0, hi = 0;  // both ends included
};

struct Group {
    std::string name;
    long want = -1;  // -1: as many as possible
    long min = 0;        // at least this many before any group grows past its own minimum
    int priority = 0;    // the order the groups are served in
    double weight = 1;   // a channel's worth against other groups'
    long spares = 0;     // frequencies kept apart, each compatible with the whole plan
    std::vector<Interval> ranges;
    Tick step = 0;
    Rules rules;
    double bandwidth = 0;  // written to the site file and used in receivers' windows
    std::vector<Tick> candidates;  // sorted, after the exclusions
    Tick edge_guard = 0;   // kept free between a channel's band and an exclusion
    int zone = 0;          // of Problem::zones
    Rules across;          // the guards of products between zones; tx_tx 0 (never equal only)
    std::string profile;   // the equipment profile the group is built on, if any
    std::vector<std::string> channel_names;  // the crew's names, in the order of frequency
};

// A channel on air that stays: it makes products with the set and is
// protected under its group's rules.
struct ExistingChannel {
    std::string name;
    int group = 0;
    Tick freq = 0;
    double exact = 0;  // as read, in the unit
};

// A point of a measured trace, in the unit and dBm.
struct TracePoint {
    double freq = 0, level = 0;
};

struct FixedStation {
    std::string name;
    Tick freq = 0;     // rounded to the tick
    double exact = 0;  // as read
    double bandwidth = 0;
};

struct Problem {
    int decimals = 0;     // a tick is 10^-decimals of the unit
    double scale = 1;     // ticks per unit
    std::vector<Group> groups;
    std::vector<Interval> excluded;
    std::vector<FixedStation> fixed_tx, fixed_rx;
    std::string unit_name = "MHz";             // the unit of every frequency
    std::vector<std::string> exclusion_names;  // where each of excluded comes from ("TV us:15")
    std::vector<ExistingChannel> existing;
    std::vector<std::string> zones{""};        // the groups' zones by name
    double zone_isolation = 0;                 // dB between zones
    std::vector<TracePoint> trace;             // the measured trace, for the picture
    double trace_threshold = 0;                // its level of occupied, in dBm

    // Whether parties of these zones (-1: a fixed station's, every zone's)
    // are not all in one zone.
    bool across(std::initializer_list<int> zones_of) const {
        int one = -1;
        for (int z : zones_of) {
            if (z < 0) continue;
            if (one >= 0 && z != one) return true;
            one = z;
        }
        return false;
    }

    double unit(Tick t) const { return static_cast<double>(t) / scale; }
};

// The most decimals a tick can stand for, and the bound that keeps the
// rules' arithmetic exact: every number of the problem in ticks (a range's
// end, a candidate, a step, a spacing, a guard, a fixed station's frequency
// and bandwidth, an exclusion's end) is below max_ticks = 2^58, which the
// problem's builder makes sure of.  Then the most that the rules compute
// stays below 2^62, and every double that becomes a tick fits in one:
//   a two-tone product (k+1)·a - k·b, k up to 4:             |.| < 5·2^58
//   a three-tone a + b - c, or the sum of two members:        |.| < 2·2^58
//   a product against a member and its guard, |p - c| ± g:   |.| < 7·2^58
//   a fixed receiver's window about a product in ticks,
//   (bw_rx + 9·bw_tx) / 2 either side of (target - b) / a:    |.| < 11·2^58
constexpr int max_tick_decimals = 9;
constexpr Tick max_ticks = Tick(1) << 58;

}  // namespace plan
