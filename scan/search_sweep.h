// The sweeps of the search: each y entry's window met with the x list (or,
// for two tones alone, each receiver with the a·f(i)), and every product
// met that is in the unique form and in the window added to the hits
// found.  Within scan/ only: the search's files share it.
#pragma once

#include <vector>

#include "scan/search_found.h"
#include "scan/search_mixes.h"
#include "scan/search_sort.h"
#include "scan/search_tables.h"

namespace scan::search {

// All products of one group of mixes that share the lead's coefficient c:
// the y list in stretches over the threads.
void sweep_group(const List& x, const std::vector<Mix>& mixes, int c, const List& y, int order, double eps,
                 const Tables& t, const Cut& cut, Found& found);

// Products a·f(i) + c·f(l) when c meets no three-tone mix: for each lead l
// the receivers against the sorted a·f(i), in the order in which the low
// ends of their windows rise.  No y lists needed.  The target a·f(i) of
// receiver r is sa·(R - c·f) or -sa·(R + c·f), that is s·R - sa·c·f with
// s = ±1; its window's low end, s·R - rx_part(r) - sa·c·f - lead_part, is
// a receiver's key plus a constant of the lead, so with the receivers in
// order of their key for that s, the low ends rise (sums keep the order
// of their terms) and one cursor walks the a·f(i) forward.
void two_tones(const std::vector<Mix>& mixes, int c, const Tables& t, const Cut& cut, Found& found);

}  // namespace scan::search
