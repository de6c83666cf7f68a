// The sort of one bucket of a list, and the small sorts it falls back on.
#include "scan/search_sort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace scan::search {

namespace {

// Sorting by value alone: entries of equal value may come in any order,
// as the hits are put in their final order at the end anyway.
void insertion_sort(Entry* a, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const Entry e = a[i];
        std::size_t j = i;
        for (; j > 0 && e.v < a[j - 1].v; --j) a[j] = a[j - 1];
        a[j] = e;
    }
}

void sort_small(Entry* a, std::size_t n) {
    if (n <= 32)
        insertion_sort(a, n);
    else
        std::sort(a, a + n, [](const Entry& x, const Entry& y) { return x.v < y.v; });
}

}  // namespace

void BucketSorter::sort(double lo, double hi, double* v, std::uint32_t* id, std::uint8_t* mix) {
    const std::size_t m = in.size();
    const std::size_t places = 2 * m;
    const double scale = double(places - 1) / (hi - lo);
    const Entry* sorted = in.data();
    if (m <= 32 || !(hi > lo) || !std::isfinite(scale)) {
        sort_small(in.data(), m);
    } else {
        count.assign(places + 1, 0);
        place.resize(m);
        for (std::size_t i = 0; i < m; ++i) {
            const double k = (in[i].v - lo) * scale;
            place[i] = k < double(places - 1) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(k))
                                              : static_cast<std::uint32_t>(places - 1);
            ++count[place[i] + 1];
        }
        for (std::size_t k = 0; k < places; ++k) count[k + 1] += count[k];
        out.resize(m);
        for (std::size_t i = 0; i < m; ++i) out[count[place[i]]++] = in[i];
        // count[k] is now the end of place k.
        for (std::size_t k = 0, b = 0; k < places; b = count[k++])
            if (count[k] - b > 1) sort_small(&out[b], count[k] - b);
        sorted = out.data();
    }
    for (std::size_t i = 0; i < m; ++i) {
        v[i] = sorted[i].v;
        id[i] = sorted[i].id;
        if (mix) mix[i] = static_cast<std::uint8_t>(sorted[i].mix);
    }
}

}  // namespace scan::search
