// The fix list: the transmitters whose removal takes away the most hits,
// chosen greedily, one transmitter at a time.  One choice for the exact
// count (all hits, from the counts) and for the levelled report (the hits
// above threshold, from a sample of them), and the list as text and JSON.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rf/pool.h"
#include "rf/site.h"

namespace scan {

// One line of the fix list: take transmitter `tx` (a Site::tx index) away,
// with those of the lines above, and `removed` more hits go; `remaining`
// are left.  `exact` is false for a line whose figures are an estimate.
struct FixLine {
    std::uint32_t tx = 0;
    std::uint64_t removed = 0;
    std::uint64_t remaining = 0;
    bool exact = true;
    bool operator==(const FixLine&) const = default;
};

struct Summary;
struct LeftOut;

// The exact count's fix list, into s.fix: up to `lines` lines from each
// transmitter's share of the hits (`part`, those of left_out among them,
// which are neither removed nor left).  take_away(best, gone, part) takes
// off the shares of the transmitters not gone the hits they had with best.
using TakeAway =
    std::function<void(std::uint32_t best, const std::vector<bool>& gone, std::vector<std::int64_t>& part)>;
void count_fix_list(Summary& s, std::vector<std::int64_t> part, std::size_t lines, const LeftOut* left_out,
                    const TakeAway& take_away);

// A hit's transmitters as the levelled fix list keeps them; no_tx is a
// two-tone hit's third term, and in tx[0] marks a hit taken away.
using HitTx = std::array<std::uint32_t, 3>;
constexpr std::uint32_t no_tx = 0xFFFFFFFF;
static_assert(rf::max_register_stations < no_tx, "no transmitter's index is no_tx");

// The hits above threshold that the levelled fix list is made of: the
// threads' lists of their transmitters, and the weight of each (whole
// counts when every hit is kept).
struct AboveLists {
    std::vector<std::vector<HitTx>*> lists;
    float weight = 1;
    std::uint64_t total = 0;  // every hit above threshold, kept or not
};
// The levelled report's fix list of up to `lines` lines: the transmitters
// chosen by the hits above threshold that retuning each (with those above
// it) removes; the lists' hits are marked taken away as it goes.  Exact
// when the weight is 1.
std::vector<FixLine> sampled_fix_list(const AboveLists& above, std::size_t transmitters, std::size_t lines,
                                      rf::Pool& pool);

// The fix list's rows for people, after `heading` (a line), the columns
// aligned; nothing for no lines.  And as a JSON list.
std::string fix_list_text(const rf::Site& site, const std::vector<FixLine>& fix, int decimals,
                          const std::string& heading);
std::string fix_list_json(const rf::Site& site, const std::vector<FixLine>& fix, int decimals);

}  // namespace scan
