// Counting a site's hits exactly without listing them: the totals by order,
// by receiver and by transmitter, and the fix list (the transmitters whose
// removal takes away the most hits, chosen greedily: fix_list.h); the hits
// landing on a station they come from, which the counts may leave out, in
// self_hits.h.  The counts are those of find_hits, DC terms left out, at a
// cost that does not grow with the hits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rf/pool.h"
#include "rf/products.h"
#include "rf/site.h"
#include "scan/search.h"
#include "scan/self_hits.h"
#include "scan/summary.h"

namespace scan {

// How the hits are counted: from sorted sums, at a cost that grows with the
// pair sums and with the number of distinct transmitter bandwidths, not with
// the hits; or from the search's list of them, streamed in batches, of
// which 8 bytes a hit are kept for the fix list.  `best` lists them when
// the site has more than three distinct bandwidths and at most
// listed_at_most hits, 512 MiB kept at the most; past that the listing
// stops and the sums count.  The figures are the same; the tests try each.
enum class CountMethod { best, by_sums, by_list };
constexpr std::uint64_t listed_at_most = std::uint64_t{1} << 26;

// The summary made from the hits as they stream past, for a listing that
// meets every hit anyway: each count, and who takes part in each hit
// (8 bytes a hit) for the fix list.  add() is false, and the count spent,
// once more than `most` hits have come.
class ListedCount {
public:
    explicit ListedCount(const rf::Site& site, std::uint64_t most = listed_at_most);
    bool add(const Grouped& batch, rf::Pool& pool);
    // The fix list leaves out the hits of `left_out`, when given, as
    // count_summary's does.
    Summary finish(std::size_t fix_lines = 10, const LeftOut* left_out = nullptr);

private:
    const rf::Site& site_;
    std::uint64_t most_;
    Summary s_;
    std::vector<Takers> takers_;
    bool spent_ = false;
};

// Whether count_summary counts this site from the list of its hits (more
// than three distinct transmitter bandwidths), so that a listing of them
// may count them on the way.
bool counted_from_list(const rf::Site& site);

// Counts every hit of the wanted orders, and makes a fix list of up to
// fix_lines lines (fewer when no transmitter left takes part in a hit).
// With `left_out`, the fix list neither removes nor leaves those hits: its
// lines are as if they were not there.  The other figures still count
// them (leave_out takes them off).  An interrupt ends the count with
// rf::Interrupted (rf/interrupt.h).
Summary count_summary(const rf::Site& site, rf::Orders orders, rf::Pool& pool, std::size_t fix_lines = 10,
                      CountMethod method = CountMethod::best, const LeftOut* left_out = nullptr);

}  // namespace scan
