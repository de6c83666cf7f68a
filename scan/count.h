// Counting a site's hits exactly without listing them: the totals by order,
// by receiver and by transmitter, and the fix list (the transmitters whose
// removal takes away the most hits, chosen greedily), and the hits landing
// on a station they come from, which the counts may leave out.  The counts
// are those of find_hits, DC terms left out, at a cost that does not grow
// with the hits.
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

struct Summary {
    std::uint64_t hits = 0;
    std::array<std::uint64_t, 10> by_order{};               // index: the order
    std::vector<std::array<std::uint64_t, 10>> rx_by_order;  // by Site::rx index
    std::vector<std::uint64_t> by_rx;                        // hits on each receiver
    std::vector<std::uint64_t> by_tx;                        // hits each transmitter takes part in
    std::vector<FixLine> fix;
};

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

// The hits that land on a station they are made from (a receiver that is
// also one of the product's transmitters), as the search would list them,
// DC terms left out: at each such receiver, only the products of its own
// transmitter are tried, at a cost of the transmitters times those
// receivers, not of the hits there.  At most kept_at_most takers are kept.
LeftOut own_station_hits(const rf::Site& site, rf::Orders orders, rf::Pool& pool,
                         std::uint64_t kept_at_most = left_out_kept_at_most);

// The receivers with hits, the most first (ties in report order).
std::vector<std::uint32_t> ranked_receivers(const rf::Site& site, const Summary& s);

// The summary as text, for people: hits by order, the receivers ranked by
// hits (the first `receivers_shown`, saying how many more there are), the
// fix list.  Every line ends in a newline.
std::string summary_text(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals,
                         std::size_t receivers_shown = 10);

// The summary as one JSON object: {"hits": total, "by_order": {"2": n, ...},
// "receivers": [...], "fix": [...]}, all receivers with hits, in ASCII.
std::string summary_json(const rf::Site& site, const Summary& s, rf::Orders orders, int decimals);

}  // namespace scan
