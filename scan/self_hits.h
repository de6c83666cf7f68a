// The hits that land on a station they are made from (a receiver that is
// also one of the product's transmitters): counted apart, since the counts
// leave them out unless --self counts them, and what the exact count's fix
// list needs of them to leave them out too.
#pragma once

#include <cstdint>
#include <vector>

#include "rf/pool.h"
#include "rf/products.h"
#include "rf/site.h"
#include "scan/summary.h"

namespace scan {

// Who takes part in a hit, as the fix list keeps it (8 bytes): its
// transmitters (Site::tx indices), and whether it is still there.
struct Takers {
    std::uint16_t tx[3];
    std::uint8_t terms;
    bool live;
};

// Hits that the counts leave out (those landing on a station they are made
// from), as the fix list needs them: their figures, and who takes part in
// each while they are at most left_out_kept_at_most (8 bytes a hit).  Past
// that `takers` is empty and `all_kept` false: the fix list's first line is
// still exact, the lines below it estimates.
struct LeftOut {
    Summary figures;
    std::vector<Takers> takers;
    bool all_kept = true;
};
constexpr std::uint64_t left_out_kept_at_most = std::uint64_t{1} << 24;  // 128 MiB of takers

// The intermodulation hits that land on a station they are made from, as
// the search would list them, DC terms left out: figures to take from the
// exact count (leave_out) and takers for its fix list.  At each receiver
// that is also a transmitter only the products of its own transmitter are
// tried, at a cost of the transmitters times those receivers, not of the
// hits there.  At most kept_at_most takers are kept.
LeftOut self_hits(const rf::Site& site, rf::Orders orders, rf::Pool& pool,
                  std::uint64_t kept_at_most = left_out_kept_at_most);
// The exact count less those figures (its fix list is made without them
// when count_summary is given them).
void leave_out(Summary& exact, const Summary& self);

// The left-out hits that each transmitter still takes part in, as the fix
// list takes transmitters away: exact while their takers are all kept;
// past that, each transmitter's figure shrinks with its share of the hits
// (an estimate, exact only before the first is taken away).
class LeftOutShares {
public:
    LeftOutShares(const LeftOut* left_out, const std::vector<std::int64_t>& part);
    std::int64_t of(std::uint32_t t, std::int64_t part) const;
    // `tx` goes, and with it the left-out hits it takes part in.
    void take_away(std::uint32_t tx);
    bool exact() const { return exact_; }

private:
    const LeftOut* left_out_;
    std::vector<std::int64_t> own_, first_part_;
    std::vector<bool> live_;
    bool exact_ = true;
};

}  // namespace scan
