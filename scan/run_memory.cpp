// The memory settings of a run: the heap's, and the budget of hits held
// within a limit of the address space.
#include "scan/run_memory.h"

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

#include "rf/big_alloc.h"

namespace scan::command {

std::size_t address_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Memory within a run is handed back only where it must be.  Handing it
// back piece by piece (trimming, growing the heaps in small steps) stops
// every running thread for each change of the mappings, and each new
// mapping is touched afresh: at 300 stations that was a tenth of the
// time.  But the large blocks (a megabyte or more, see rf/big_alloc.h) are
// mapped and unmapped whole: the hits are searched and written in batches,
// and such blocks, kept in the threads' heaps, fragment them until the
// peak memory grows with the batches instead of staying at one batch's.
// Within a limit of the address space (ulimit -v), the threads share two
// heaps: each heap of its own reserves 64 MB of it, fifteen of them most
// of such a limit.
void keep_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (address_limit() != 0) mallopt(M_ARENA_MAX, 2);
#endif
    // The large blocks kept for reuse take a small share of such a limit.
    if (address_limit() != 0) rf::BlockCache::set_bound(address_limit() / 16);
}

// The hits held at once.  Within a limit of the address space (ulimit -v),
// a share of it: each hit held costs its 24 bytes, 4 of index, and up to
// as many again while its receiver's hits are put in order and written,
// and the limit must leave room for the search's tables and the threads.
// 0 when there is no such limit: the search chooses.
std::size_t hit_budget() {
    const std::size_t limit = address_limit();
    return limit == 0 ? 0 : std::max<std::size_t>(limit / 8 / 96, 1024);
}

// With their windows the receivers give some twice the hits, held with
// their rows while each receiver's lists are merged: batches of a few
// million keep the run within 1 GiB where the site's own budget (made for
// its tables' size) would let them take half as much again, at no cost in
// time (bench/README.md).
std::size_t levelled_budget(bool windows) {
    constexpr std::size_t windows_budget = std::size_t{4} << 20;  // hits
    const std::size_t budget = hit_budget();
    return budget == 0 && windows ? windows_budget : budget;
}

}  // namespace scan::command
