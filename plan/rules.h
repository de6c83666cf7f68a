// The product rules applied to a growing set: every member added marks the
// candidates that can no longer join it, so a candidate is free exactly when
// the set with it breaks no rule.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "plan/problem.h"

namespace plan {

// A product's value in the unit, computed the same way wherever a fixed
// receiver's window is judged.
inline double two_tone_value(int k, double a, double b) { return (k + 1) * a - k * b; }
inline double three_tone_value(double a, double b, double c) { return a + b - c; }

// The product orders that some group checks: two-tone k = 1..4 and the
// three-tone third order.  Fixed receivers are judged on these.
struct CheckedTypes {
    bool two_tone[5] = {};
    bool three_tone = false;
};
CheckedTypes checked_types(const Problem& p);
// The orders judged at fixed receivers: the third (2a - b and a + b - c)
// whatever the guards, since a receiver's window is the scan's rule and no
// guard of the plan's own, and the higher ones that some group checks.
CheckedTypes receiver_types(const Problem& p);

// Whether a carrier of the given bandwidth at f falls into a fixed receiver's
// window, or a product of that order does (the scan's window).
bool hits_receiver(const FixedStation& rx, double value, int order, double widest_tx_bw);

// The first exclusion that a channel of group g at f reaches into with its
// whole band and the group's edge guard (touching is reaching), or -1.
int excluding(const Problem& p, const Group& g, Tick f);
// Where exclusion e comes from, as messages name it ("TV us:15").
std::string exclusion_name(const Problem& p, std::size_t e);

class Blocker {
public:
    explicit Blocker(const Problem& p);

    // Back to the fixed transmitters and the existing channels alone.
    void reset();
    // Adds candidate i (which must be free) to the set.
    void add(std::size_t i);
    // Takes the last member added away again, with the marks saved before.
    void undo(const std::vector<std::uint64_t>& saved) {
        std::copy(saved.begin(), saved.end(), bits_.begin());
        members_.pop_back();
    }

    std::size_t size() const { return group_of_.size(); }
    bool free(std::size_t i) const { return !(bits_[i >> 6] >> (i & 63) & 1u); }
    const std::vector<std::uint64_t>& bits() const { return bits_; }
    std::vector<std::uint64_t>& bits() { return bits_; }
    std::size_t members() const { return members_.size() - fixed_count_; }

    int group(std::size_t i) const { return group_of_[i]; }
    Tick freq(std::size_t i) const { return freq_[i]; }
    std::size_t first(int g) const { return offset_[g]; }
    std::size_t end(int g) const { return offset_[g + 1]; }

    struct Member {
        Tick f;
        int group;  // -1 for a fixed transmitter
        double bandwidth;
        double exact;  // in the unit
    };

private:
    void place(const Member& x);
    template <bool zoned>
    void place_in(const Member& x);
    void block(int h, Tick lo, Tick hi);
    // |a·c + b| < g for candidates c of group h
    void block_near(int h, Tick a, Tick b, Tick g);
    void block_receivers(const Member& x);
    // A group's guards, those between zones when `across`; none for a
    // fixed transmitter (-1), which is never a victim.
    Tick guard3x3(int g, bool across = false) const;
    Tick guard(int k, int g, bool across = false) const;
    Tick tx_tx(int g) const;
    int zone(int g) const { return g < 0 ? -1 : p_.groups[g].zone; }

    const Problem& p_;
    CheckedTypes types_, rx_types_;
    bool any3x3_;
    bool zoned_;  // more than one zone
    std::vector<int> group_of_;
    std::vector<Tick> freq_;
    std::vector<std::size_t> offset_;
    std::vector<char> dense_;  // the group's candidates are first + k·step, every k
    std::vector<std::uint64_t> bits_, initial_;
    std::vector<Member> members_;
    std::size_t fixed_count_ = 0;
};

// floor(n / d) for d > 0
inline Tick floor_div(Tick n, Tick d) { return n / d - ((n % d != 0) && (n < 0)); }

}  // namespace plan
