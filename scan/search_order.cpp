// The report order of one receiver's hits (report_before), found by keys
// of two words, or on a raster by buckets and a radix sort; the order of
// the receivers (receiver_ranks); the buffers that the ordering lends out.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "rf/big_alloc.h"
#include "scan/search.h"

namespace scan {

namespace {

// A key of two words that decides nearly every comparison of report_before:
// the order and the bits of |offset| (which rise with it), then the sign
// of the offset, two or three tones and the transmitters; the full
// comparison only where all of these are equal.
struct OrderKey {
    std::uint64_t hi, lo;
    std::uint32_t at;
};

OrderKey order_key(const Hit& h, std::uint32_t at) {
    assert(h.order < 32);  // five bits above the offset's
    std::uint64_t bits;
    const double a = std::abs(h.offset);
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t lo = (bits & 15) << 60 | std::uint64_t(!(h.offset < 0)) << 59 |
                             std::uint64_t(h.terms == 3) << 58 | std::uint64_t(h.tx[0]) << 42 |
                             std::uint64_t(h.tx[1]) << 26 | std::uint64_t(h.terms == 3 ? h.tx[2] : 0) << 10;
    return {std::uint64_t(h.order) << 59 | bits >> 4, lo, at};
}

// The distinct first words of the keys, rising, when there are at most
// `most` of them (an open table of twice as many places); else empty.
std::vector<std::uint64_t> few_distinct(std::span<const std::uint64_t> words, std::size_t most) {
    const std::size_t places = 2 * most;  // a power of two
    std::vector<std::uint64_t> table(places);
    std::vector<bool> used(places);
    std::vector<std::uint64_t> out;
    for (const std::uint64_t w : words) {
        std::size_t p = (w * 0x9e3779b97f4a7c15ull) >> 40 & (places - 1);
        while (used[p] && table[p] != w) p = (p + 1) & (places - 1);
        if (used[p]) continue;
        if (out.size() == most) return {};
        used[p] = true;
        table[p] = w;
        out.push_back(w);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A key of one bucket of hits that share the first word: the second word
// packed to the bits that the site's transmitter indices need, and the
// hit's place.  Half the bytes of an OrderKey to move, and fewer digits.
struct PackedKey {
    std::uint64_t lo;
    std::uint32_t at;
};

// The second word of order_key with each transmitter in `bits` bits
// instead of 16, in the same order of comparison.
std::uint64_t packed_lo(const OrderKey& k, unsigned bits) {
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t head = k.lo >> 58;  // offset's low bits, sign, three tones
    return head << (3 * bits) | ((k.lo >> 42) & mask) << (2 * bits) | ((k.lo >> 26) & mask) << bits |
           ((k.lo >> 10) & mask);
}

// Sorts keys[0, n) by their packed word, least significant digit first,
// over the bits in which some keys differ in as few passes of at most 12
// bits as cover them; stable.
void radix_by_lo(PackedKey* keys, std::size_t n, std::vector<PackedKey>& spare) {
    if (n < 2) return;
    std::uint64_t differ = 0;
    for (std::size_t i = 1; i < n; ++i) differ |= keys[i].lo ^ keys[0].lo;
    if (differ == 0) return;
    if (n <= 64) {
        std::stable_sort(keys, keys + n, [](const PackedKey& x, const PackedKey& y) { return x.lo < y.lo; });
        return;
    }
    const unsigned low = static_cast<unsigned>(std::countr_zero(differ));
    const unsigned span = static_cast<unsigned>(std::bit_width(differ)) - low;
    const unsigned passes = (span + 11) / 12, digit = (span + passes - 1) / passes;
    spare.resize(n);
    PackedKey* from = keys;
    PackedKey* to = spare.data();
    std::uint32_t count[1u << 12];
    const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = low + pass * digit;
        std::fill(count, count + (mask + 1), 0u);
        for (std::size_t i = 0; i < n; ++i) ++count[(from[i].lo >> shift) & mask];
        std::uint32_t sum = 0;
        for (std::uint64_t d = 0; d <= mask; ++d) {
            const std::uint32_t here = count[d];
            count[d] = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) to[count[(from[i].lo >> shift) & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + n, keys);
}


// The buffers for putting one receiver's hits in order, which grow to the
// largest receiver's.  They are lent out for each receiver and handed back
// after, not kept by each thread: the threads of two pools order hits, and
// all at once only rarely.
struct OrderSpace {
    BigVector<Hit> hits;
    std::vector<std::uint32_t> order;
    BigVector<std::uint64_t> first;
    BigVector<std::uint8_t> bucket;
    std::vector<PackedKey> packed, spare;
    std::vector<OrderKey> keys;
};

class OrderSpaces {
public:
    std::unique_ptr<OrderSpace> take() {
        std::lock_guard lock(m_);
        if (free_.empty()) return std::make_unique<OrderSpace>();
        auto s = std::move(free_.back());
        free_.pop_back();
        return s;
    }
    void give(std::unique_ptr<OrderSpace> s) {
        std::lock_guard lock(m_);
        free_.push_back(std::move(s));
    }

private:
    std::mutex m_;
    std::vector<std::unique_ptr<OrderSpace>> free_;
};

// One space lent for the scope of a receiver's ordering.
struct LentSpace {
    static OrderSpaces& spaces() {
        static OrderSpaces s;
        return s;
    }
    std::unique_ptr<OrderSpace> space = spaces().take();
    ~LentSpace() { spaces().give(std::move(space)); }
    OrderSpace* operator->() const { return space.get(); }
};

// On a site of channels on one raster, many hits share their offset and
// the first word of the sort key takes a few values only: the hits are
// then put in buckets by it, and each bucket in order of the second word
// by a radix sort, much quicker than comparing.  False, and nothing done,
// when the first word takes more than 256 values.
bool bucketed_order(std::span<const Hit> hits, std::vector<std::uint32_t>& order, OrderSpace& space) {
    const std::size_t n = hits.size();
    auto& first = space.first;
    first.resize(n);
    for (std::size_t i = 0; i < n; ++i) first[i] = order_key(hits[i], 0).hi;
    const std::vector<std::uint64_t> distinct = few_distinct(first, 256);
    if (distinct.empty()) return false;
    std::vector<std::uint32_t> start(distinct.size() + 1);
    auto& bucket = space.bucket;
    auto& packed = space.packed;
    bucket.resize(n);
    std::uint32_t tx_any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bucket[i] =
            static_cast<std::uint8_t>(std::lower_bound(distinct.begin(), distinct.end(), first[i]) - distinct.begin());
        ++start[bucket[i] + 1];
        tx_any |= hits[i].tx[0] | hits[i].tx[1] | hits[i].tx[2];
    }
    const unsigned bits = std::max(1u, static_cast<unsigned>(std::bit_width(tx_any)));
    for (std::size_t b = 0; b < distinct.size(); ++b) start[b + 1] += start[b];
    packed.resize(n);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::uint32_t>(i);
        packed[next[bucket[i]]++] = {packed_lo(order_key(hits[i], at), bits), at};
    }
    for (std::size_t b = 0; b < distinct.size(); ++b) {
        PackedKey* keys = packed.data() + start[b];
        const std::size_t m = start[b + 1] - start[b];
        radix_by_lo(keys, m, space.spare);
        // Keys alike in both words: the full comparison.
        for (std::size_t i = 0; i < m;) {
            std::size_t j = i + 1;
            while (j < m && keys[j].lo == keys[i].lo) ++j;
            if (j - i > 1)
                std::sort(keys + i, keys + j,
                          [&](const PackedKey& x, const PackedKey& y) { return report_before(hits[x.at], hits[y.at]); });
            i = j;
        }
    }
    for (std::size_t i = 0; i < n; ++i) order[i] = packed[i].at;
    return true;
}

void report_order_with(std::span<const Hit> hits, std::vector<std::uint32_t>& order, OrderSpace& space) {
    const std::size_t n = hits.size();
    order.resize(n);
    if (n < 2) {
        if (n == 1) order[0] = 0;
        return;
    }
    if (n >= 4096 && bucketed_order(hits, order, space)) return;
    auto& keys = space.keys;
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = order_key(hits[i], static_cast<std::uint32_t>(i));
    std::sort(keys.begin(), keys.end(), [&](const OrderKey& x, const OrderKey& y) {
        if (x.hi != y.hi) return x.hi < y.hi;
        if (x.lo != y.lo) return x.lo < y.lo;
        return report_before(hits[x.at], hits[y.at]);
    });
    for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].at;
}

}  // namespace

void report_order(std::span<const Hit> hits, std::vector<std::uint32_t>& order) {
    if (hits.size() < 4096) {
        // Small: the thread's own space, without a lock.
        thread_local OrderSpace space;
        return report_order_with(hits, order, space);
    }
    LentSpace space;
    report_order_with(hits, order, *space.space);
}

void put_groups_in_order(Grouped& grouped, Pool& pool, std::size_t from, const std::function<bool()>& enough) {
    const auto& start = grouped.rx_start;
    const std::size_t groups = start.empty() ? 0 : start.size() - 1;
    grouped.rx_in_order.resize(groups, 0);
    std::vector<std::size_t> which;
    for (std::size_t r = 0; r < groups; ++r)
        if (!grouped.rx_in_order[r] && start[r + 1] - start[r] > from) which.push_back(r);
    constexpr std::uint32_t place = (1u << Grouped::block_bits) - 1;
    // The largest first, so that the last tasks are short.
    std::sort(which.begin(), which.end(),
              [&](auto a, auto b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
    pool.run(which.size(), [&](std::size_t i) {
        if (enough && enough()) return;
        const std::size_t b = start[which[i]], n = start[which[i] + 1] - b;
        LentSpace space;
        auto& hits = space->hits;
        hits.resize(n);
        for (std::size_t k = 0; k < n; ++k) hits[k] = grouped.hit(b + k);
        report_order_with(hits, space->order, *space.space);
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t at = grouped.index[b + k];
            grouped.blocks[at >> Grouped::block_bits][at & place] = hits[space->order[k]];
        }
        grouped.rx_in_order[which[i]] = 1;
    });
}

void put_in_order(std::span<Hit> hits) {
    if (hits.size() < 2) return;
    thread_local std::vector<std::uint32_t> order;
    thread_local std::vector<Hit> sorted;
    report_order(hits, order);
    sorted.resize(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) sorted[i] = hits[order[i]];
    std::copy(sorted.begin(), sorted.end(), hits.begin());
}

std::vector<std::uint32_t> receiver_ranks(const Site& site) {
    std::vector<std::uint32_t> order(site.rx.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) {
        const auto &x = site.rx[a], &y = site.rx[b];
        if (x.freq != y.freq) return x.freq < y.freq;
        if (x.name != y.name) return x.name < y.name;
        return a < b;
    });
    std::vector<std::uint32_t> rank(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
    return rank;
}

bool report_before(const Hit& a, const Hit& b) {
    if (a.order != b.order) return a.order < b.order;
    const double da = std::abs(a.offset), db = std::abs(b.offset);
    if (da != db) return da < db;
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.terms != b.terms) return a.terms < b.terms;
    for (int i = 0; i < a.terms; ++i)
        if (a.tx[i] != b.tx[i]) return a.tx[i] < b.tx[i];
    for (int i = 0; i < a.terms; ++i)
        if (a.k[i] != b.k[i]) return a.k[i] < b.k[i];
    return false;
}

}  // namespace scan
