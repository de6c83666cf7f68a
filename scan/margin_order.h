// A levelled report's rows in margin order: each receiver's rows by
// decreasing margin, those of unknown level after them, ties in report
// order; sorted by a radix sort on their margin, or, for a --top well
// below the rows, the first chosen and only they sorted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "scan/lines.h"
#include "scan/search.h"

namespace scan {

// A hit with its level, as a levelled report holds it.
struct Ranked {
    Hit h;
    LevelCell cell;
};

// A receiver's rows: with levels before those without, by decreasing
// margin, ties in report order.
// (A lambda, so that the sorts inline it.)
inline constexpr auto ranked_before = [](const Ranked& a, const Ranked& b) {
    // Unknown levels sort as the lowest margin.
    const float ma = a.cell.state != LevelCell::unknown ? a.cell.margin : -std::numeric_limits<float>::infinity();
    const float mb = b.cell.state != LevelCell::unknown ? b.cell.margin : -std::numeric_limits<float>::infinity();
    if (ma != mb) return ma > mb;
    const bool ka = a.cell.state != LevelCell::unknown, kb = b.cell.state != LevelCell::unknown;
    if (ka != kb) return ka;
    return report_before(a.h, b.h);
};

// A row's place in margin order as one word that rises as ranked_before
// goes: the float's bits made to rise with the margin, then turned over so
// that they fall with it; an unknown level after every margin.
inline std::uint32_t margin_rank(const LevelCell& c) {
    if (c.state == LevelCell::unknown) return ~0u;
    const float m = c.margin == 0 ? 0.0f : c.margin;  // -0 ties with 0, as they compare
    std::uint32_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    const std::uint32_t rising = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
    return ~rising;
}

// A row that the margin filter leaves out, kept in its place until the
// rows are put in order.
constexpr std::uint8_t dropped = 0xFF;

// The first `top` rows in margin order, ties in report order, put at the
// front of `rows` (the others left in any order): for a `top` much below
// the rows, chosen (nth_element) instead of sorted.  `top` at least 1.
template <class Row, class HitOf>
std::size_t margin_top(std::span<Row> rows, const HitOf& hit_of, std::size_t top) {
    thread_local std::vector<std::uint64_t> keys;
    keys.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].cell.state != dropped) keys.push_back(std::uint64_t{margin_rank(rows[i].cell)} << 32 | i);
    const std::size_t kept = std::min(top, keys.size());
    if (kept == 0) return 0;
    auto rank = [](std::uint64_t k) { return static_cast<std::uint32_t>(k >> 32); };
    auto place = [](std::uint64_t k) { return static_cast<std::uint32_t>(k); };
    std::nth_element(keys.begin(), keys.begin() + (kept - 1), keys.end());
    // Every row of a rank below the edge's is kept; of those at the edge,
    // the first in report order.
    const std::uint32_t edge = rank(keys[kept - 1]);
    const auto at_edge = std::partition(keys.begin(), keys.end(), [&](std::uint64_t k) { return rank(k) < edge; });
    const auto edge_end = std::partition(at_edge, keys.end(), [&](std::uint64_t k) { return rank(k) == edge; });
    auto by_report = [&](std::uint64_t a, std::uint64_t b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return report_before(hit_of(rows[place(a)]), hit_of(rows[place(b)]));
    };
    std::sort(keys.begin(), at_edge, by_report);
    const std::size_t from_edge = kept - static_cast<std::size_t>(at_edge - keys.begin());
    std::partial_sort(at_edge, at_edge + from_edge, edge_end, by_report);
    thread_local std::vector<Row> moved;
    moved.resize(kept);
    for (std::size_t i = 0; i < kept; ++i) moved[i] = rows[place(keys[i])];
    std::copy(moved.begin(), moved.end(), rows.begin());
    return kept;
}

// Puts one receiver's rows in margin order, ties in report order, leaving
// out the dropped ones, and keeps the first `top` of them (0: all) at the
// front of `rows`; returns how many.  The rows themselves are sorted by a
// radix sort on their margin_rank (11 bits a pass, the passes counted
// while the dropped rows are taken out, and those in which every rank has
// the same digit skipped), which keeps rows of equal rank as they were;
// the few runs of equal margins are then ordered by report_before.  A
// `top` of less than a sixteenth of the rows is chosen instead (margin_top).
template <class Row, class HitOf>
std::size_t margin_order(std::span<Row> rows, const HitOf& hit_of, std::size_t top) {
    if (top > 0 && top < rows.size() / 16) return margin_top(rows, hit_of, top);
    constexpr unsigned digit = 11;
    constexpr std::uint32_t mask = (1u << digit) - 1;
    std::uint32_t count[3][1u << digit] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].cell.state == dropped) continue;
        const std::uint32_t rank = margin_rank(rows[i].cell);
        ++count[0][rank & mask];
        ++count[1][rank >> digit & mask];
        ++count[2][rank >> 2 * digit];
        if (n != i) rows[n] = rows[i];
        ++n;
    }
    thread_local std::vector<Row> spare;
    spare.resize(n);
    Row* from = rows.data();
    Row* to = spare.data();
    for (unsigned pass = 0; pass < 3; ++pass) {
        std::uint32_t* c = count[pass];
        if (std::find(c, c + mask + 1, n) != c + mask + 1) continue;  // one digit for all
        std::uint32_t sum = 0;
        for (std::uint32_t d = 0; d <= mask; ++d) sum += std::exchange(c[d], sum);
        const unsigned shift = pass * digit;
        for (std::size_t i = 0; i < n; ++i) to[c[margin_rank(from[i].cell) >> shift & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != rows.data()) std::copy(from, from + n, rows.data());
    const std::size_t kept = top > 0 ? std::min(top, n) : n;
    for (std::size_t i = 0; i < kept;) {
        const std::uint32_t rank = margin_rank(rows[i].cell);
        std::size_t j = i + 1;
        while (j < n && margin_rank(rows[j].cell) == rank) ++j;
        if (j - i > 1)
            std::sort(rows.begin() + i, rows.begin() + j,
                      [&](const Row& a, const Row& b) { return report_before(hit_of(a), hit_of(b)); });
        i = j;
    }
    return kept;
}

}  // namespace scan
