// The report: numbers in fixed point with std::to_chars, lines made in
// parallel pieces and handed on in order.
#include "scan/report.h"

#include "rf/format.h"
#include "scan/count.h"
#include "scan/fix_list.h"
#include "scan/findings.h"
#include "scan/hit_levels.h"
#include "scan/lines.h"

#include <algorithm>
#include <optional>
#include <mutex>
#include <deque>
#include <atomic>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace scan {

namespace {


constexpr std::array<std::uint64_t, max_decimals + 1> pow10_u = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull};


// A growing text written through a raw pointer: room() makes sure that
// `need` more bytes fit, done() trims the buffer to what was written.
struct Writer {
    Text& s;
    char* at;
    explicit Writer(Text& text) : s(text), at(text.data() + text.size()) {}
    void room(std::size_t need) {
        std::size_t used = at - s.data();
        if (used + need > s.size()) {
            // The room reserved first: growing past it copies byte by byte.
            s.resize(used + need <= s.capacity() ? s.capacity() : std::max(2 * s.capacity(), used + need + 4096));
            at = s.data() + used;
        }
    }
    void put(std::string_view t) {
        std::memcpy(at, t.data(), t.size());
        at += t.size();
    }
    void put(char c) { *at++ = c; }
    void spaces(std::size_t n) {
        std::memset(at, ' ', n);
        at += n;
    }
    void done() { s.resize(at - s.data()); }
};

// The names as the summary shows them, and their widths.
struct Names {
    std::vector<std::string> plain;
    std::vector<std::size_t> width;
    explicit Names(const std::vector<Station>& list) {
        for (const auto& s : list) {
            plain.push_back(s.name);
            width.push_back(display_width(s.name));
        }
    }
};

// What the table and the summary need to know of all hits.
struct Survey {
    TableWidths widths;
    std::array<std::size_t, 10> per_order{};
    std::vector<std::size_t> per_tx;
};

Survey survey(const Site& site, const std::vector<std::span<const Hit>>& lists, const LineWriter&,
              Pool& pool) {
    // Stretches of at most 65,536 hits, a few for each thread.
    std::vector<std::span<const Hit>> stretches;
    for (const auto& l : lists)
        for (std::size_t b = 0; b < l.size(); b += 65536)
            stretches.push_back(l.subspan(b, std::min<std::size_t>(65536, l.size() - b)));
    const std::size_t parts = std::min<std::size_t>(stretches.size(), 4 * std::size_t{pool.size()});
    std::vector<Survey> part(parts);
    pool.run(parts, [&](std::size_t p) {
        Survey& s = part[p];
        s.per_tx.assign(site.tx.size(), 0);
        for (std::size_t k = stretches.size() * p / parts; k < stretches.size() * (p + 1) / parts; ++k) {
            for (const Hit& h : stretches[k]) {
                ++s.per_order[h.order];
                for (int t = 0; t < h.terms; ++t) ++s.per_tx[h.tx[t]];
            }
        }
    });
    Survey all;
    all.per_tx.assign(site.tx.size(), 0);
    for (const Survey& s : part) {
        all.widths.merge(s.widths);
        for (int o = 0; o < 10; ++o) all.per_order[o] += s.per_order[o];
        for (std::size_t t = 0; t < s.per_tx.size(); ++t) all.per_tx[t] += s.per_tx[t];
    }
    return all;
}

std::string summary(const Site& site, const Survey& s, Orders orders, std::size_t total, const Names& tx) {
    std::string out = "\nhits by order:";
    const char* sep = " ";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + std::to_string(p) + ": " + std::to_string(s.per_order[p]);
        sep = ", ";
    }
    out += " (" + std::to_string(total) + " in all)\ntransmitters by the hits they take part in:\n";
    std::vector<std::size_t> ranked;
    std::size_t name_width = 0;
    for (std::size_t t = 0; t < site.tx.size(); ++t) {
        if (s.per_tx[t] == 0) continue;
        ranked.push_back(t);
        name_width = std::max(name_width, tx.width[t]);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [&](auto a, auto b) { return s.per_tx[a] > s.per_tx[b]; });
    const std::size_t count_width = std::to_string(ranked.empty() ? 0 : s.per_tx[ranked.front()]).size();
    for (auto t : ranked) {
        std::string count = std::to_string(s.per_tx[t]);
        out += "  " + tx.plain[t] + std::string(name_width - tx.width[t] + 2 + count_width - count.size(), ' ') +
               count + "\n";
    }
    return out;
}

}  // namespace



namespace {

// Pieces of up to 16384 lines, a megabyte or so: each write of the output
// costs about the same however long it is.  Fewer lines when that leaves
// too few pieces to share among the threads.
std::size_t piece_hits_for(std::size_t hits, const Pool& pool) {
    return std::clamp<std::size_t>(hits / (4 * std::size_t{pool.size()}), 1024, 16384);
}

// Where the lines' hits come from: a list in report order...
struct InOrder {
    std::span<const Hit> hits;
    std::size_t size() const { return hits.size(); }
    const std::vector<std::size_t>* groups() const { return nullptr; }
    bool in_order(std::size_t) const { return true; }
    std::span<const Hit> range(std::size_t b, std::size_t e) const { return hits.subspan(b, e - b); }
    template <class F>
    void each(std::size_t b, std::size_t e, const F& f) const {
        for (std::size_t k = b; k < e; ++k) f(hits[k]);
    }
    std::vector<std::span<const Hit>> lists() const { return {hits}; }
};

// ... or the hits grouped by receiver through their index, each range
// gathered on the thread that writes it.
struct ByIndex {
    const Grouped& g;
    std::size_t size() const { return g.size(); }
    const std::vector<std::size_t>* groups() const { return &g.rx_start; }
    bool in_order(std::size_t r) const { return g.group_in_order(r); }
    std::span<const Hit> range(std::size_t b, std::size_t e) const {
        thread_local BigVector<Hit> gathered;
        gathered.resize(e - b);
        for (std::size_t k = b; k < e; ++k) gathered[k - b] = g.hit(k);
        return gathered;
    }
    // The hits in [b, e) read where they are.
    template <class F>
    void each(std::size_t b, std::size_t e, const F& f) const {
        for (std::size_t k = b; k < e; ++k) f(g.hit(k));
    }
    std::vector<std::span<const Hit>> lists() const {
        std::vector<std::span<const Hit>> out;
        for (const auto& b : g.blocks) out.emplace_back(b.data(), b.size());
        return out;
    }
};


// The lines of the source's hits, in pieces made in parallel and handed
// on in order.  The source's groups, when it has them, are its receivers'
// hits, not yet in order: the pieces then hold whole groups of up to
// piece_hits hits, which they put in order themselves, and larger groups
// (in order already) cut into pieces of piece_hits.  first_line: the
// source's first hit is the output's first line.
template <class Source>
void write_lines(const Source& source, const LineWriter& lines, bool first_line, Pool& pool,
                 const std::function<void(std::string_view)>& put) {
    if (source.size() == 0) return;
    const std::vector<std::size_t>* rx_start = source.groups();
    const TableWidths& widths = lines.widths();
    // The longest line any hit can give, in bytes.
    const std::size_t line_max = lines.line_max();
    const std::size_t piece_hits = piece_hits_for(source.size(), pool);
    // The first pieces are small, so that the writing starts at once, and
    // each of the next twice as large up to piece_hits.
    std::size_t most = std::min<std::size_t>(piece_hits, 1024);
    std::vector<std::size_t> cuts{0};
    auto cut_at = [&](std::size_t k) {
        cuts.push_back(k);
        most = std::min(2 * most, piece_hits);
    };
    if (rx_start) {
        for (std::size_t r = 0; r + 1 < rx_start->size(); ++r) {
            const std::size_t b = (*rx_start)[r], e = (*rx_start)[r + 1];
            if (e - cuts.back() > most && b > cuts.back()) cut_at(b);
            if (e - b > piece_hits) {
                for (std::size_t k = b + piece_hits; k < e; k += piece_hits) cut_at(k);
                cut_at(e);
            }
        }
    } else {
        for (std::size_t k = most; k < source.size(); k += most) cut_at(k);
    }
    if (cuts.back() != source.size()) cuts.push_back(source.size());
    // About the bytes of a line, so that a piece's text is allocated once.
    const std::size_t line_guess = lines.line_guess() + widths.freq + widths.offset;
    auto make = [&](std::size_t piece, Text& text) {
        text.reserve((cuts[piece + 1] - cuts[piece]) * line_guess + line_max);
        Writer w(text);
        bool first = first_line && piece == 0;
        auto line = [&](const Hit& h) {
            w.room(line_max);
            [[maybe_unused]] const char* const line = w.at;
            w.at = lines.write(w.at, h, first);
            assert(std::size_t(w.at - line) + LineWriter::slack <= line_max);
            first = false;
        };
        const std::size_t begin = cuts[piece], end = cuts[piece + 1];
        if (!rx_start) {
            source.each(begin, end, line);
        } else {
            thread_local std::vector<std::uint32_t> order;
            const auto& start = *rx_start;
            std::size_t r = std::upper_bound(start.begin(), start.end(), begin) - start.begin() - 1;
            for (std::size_t at = begin; at < end; ++r) {
                const std::size_t b = start[r], e = start[r + 1], to = std::min(e, end);
                if (b >= begin && e <= end && e - b <= piece_hits && !source.in_order(r)) {
                    const auto group = source.range(b, e);
                    report_order(group, order);
                    for (std::size_t k = 0; k < e - b; ++k) line(group[order[k]]);
                } else {
                    source.each(at, to, line);
                }
                at = std::max(at, to);
            }
        }
        w.done();
    };
    ordered_output(cuts.size() - 1, pool, make, put);
}

// What a listing left out, said after its summary: an engineer must never
// take a cut list for the whole.
std::string listing_notes(const Listing& listing, int decimals) {
    std::string out;
    if (listing.max_offset < std::numeric_limits<double>::infinity()) {
        char buf[number_room];
        const int shown = std::max(decimals, rf::decimals_of_value(listing.max_offset));
        out += "only the hits within " + std::string(buf, write_fixed(buf, listing.max_offset, shown)) +
               " of their receiver's frequency are listed (--max-offset)\n";
    }
    if (listing.top > 0)
        out += "at most the " + std::to_string(listing.top) +
               " most serious hits of each receiver are listed (--top): lowest order, then smallest |offset|\n";
    return out;
}

}  // namespace

// A hit with its level, as a levelled report holds it.
struct Ranked {
    Hit h;
    LevelCell cell;
};

// A receiver's rows: with levels before those without, by decreasing
// margin, ties in report order.
// (A lambda, so that the sorts inline it.)
const auto ranked_before = [](const Ranked& a, const Ranked& b) {
    // Unknown levels sort as the lowest margin.
    const float ma = a.cell.state != LevelCell::unknown ? a.cell.margin : -std::numeric_limits<float>::infinity();
    const float mb = b.cell.state != LevelCell::unknown ? b.cell.margin : -std::numeric_limits<float>::infinity();
    if (ma != mb) return ma > mb;
    const bool ka = a.cell.state != LevelCell::unknown, kb = b.cell.state != LevelCell::unknown;
    if (ka != kb) return ka;
    return report_before(a.h, b.h);
};

// A row of a levelled report whose hit stays in the search's blocks: its
// entry of the batch's index (block and place) and its level.  16 bytes
// where a copy of the hit with its level takes 40.
struct LevelledRow {
    std::uint32_t at;
    LevelCell cell;
};

// A receiver's rows in a batch's rows [b, e), of which the first `kept`
// pass, in margin order.
struct LevelJob {
    std::size_t b, e, kept = 0;
};

// A batch's rows and receivers made ahead, known by the batch's serial.
struct PreparedRows {
    std::uint64_t serial = 0;
    BigVector<LevelledRow> rows;
    std::vector<LevelJob> jobs;
};

const Hit& hit_at(const Grouped& batch, std::uint32_t at) {
    return batch.blocks[at >> Grouped::block_bits][at & ((1u << Grouped::block_bits) - 1)];
}

// A row's place in margin order as one word that rises as ranked_before
// goes: the float's bits made to rise with the margin, then turned over so
// that they fall with it; an unknown level after every margin.
std::uint32_t margin_rank(const LevelCell& c) {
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

// One receiver's rows in order, ready to be written: copies of its hits
// (a receiver held from one batch to the next), or rows of the batch that
// is being reported, written before it is freed.
struct ReadyRows {
    std::vector<Ranked> copied;
    std::span<const LevelledRow> rows;
    const Grouped* batch = nullptr;
    std::size_t size() const { return batch ? rows.size() : copied.size(); }
};

// The hits above threshold that a levelled fix list is made of: every one
// while they fit `most`, else those whose transmitters hash to a number
// with its lowest `shift` bits clear, each standing for 2^shift hits, the
// least shift that fits.  Which hits are kept depends on the hits alone,
// not on which thread met them first or when, so that a run gives the
// same fix list every time.
//
// While the hits come, each thread keeps those of the shift it last saw,
// and all count together, in one word changed in one atomic step, the
// shift and the hits counted at it.  A thread that finds the shift raised
// drops what it no longer keeps and counts what is left anew, at the new
// shift.  So the count never exceeds the hits that the shift keeps, and a
// shift is left only once it cannot fit; the threads' hits hold every one
// of the last shift, and the least shift that fits is found from them at
// the end (fitting_shift).
struct AboveSample {
    std::atomic<std::uint64_t> state{0};  // shift << count_bits | hits counted at it
    static constexpr unsigned count_bits = 58;
    // The hash has 24 bits: past them a sparser sample keeps the same hits.
    static constexpr unsigned max_shift = 24;
    static unsigned shift_of(std::uint64_t state) { return static_cast<unsigned>(state >> count_bits); }
    static std::uint64_t count_of(std::uint64_t state) { return state & ((std::uint64_t{1} << count_bits) - 1); }
    static std::uint64_t state_of(unsigned shift, std::uint64_t count) { return std::uint64_t{shift} << count_bits | count; }
    // The largest shift that keeps the hit of these transmitters (64 for
    // every one): the number of low bits clear in their hash.
    static unsigned level(const std::array<std::uint16_t, 3>& tx) {
        const std::uint64_t h =
            (std::uint64_t(tx[0]) << 32 | std::uint64_t(tx[1]) << 16 | tx[2]) * 0x9e3779b97f4a7c15ull;
        return static_cast<unsigned>(std::countr_zero((h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull >> 40));
    }
    static bool keeps(const std::array<std::uint16_t, 3>& tx, unsigned shift) { return level(tx) >= shift; }
};


// What one thread tallies of the hits of a levelled report that pass: on
// cache lines of its own, since it counts every hit.
struct alignas(64) LevelTally {
    std::array<std::uint64_t, 10> per_order{};
    std::vector<std::uint64_t> per_tx, hits_rx, above_rx, unknown_rx;
    std::vector<double> worst_rx;
    std::uint64_t hits = 0, unknown = 0, partial = 0, above = 0;
    std::uint64_t self_left_out = 0;  // rows on a station they come from, not counted
    // The transmitters of each hit above threshold in the sample (see
    // AboveSample), at the sample's level `shift` as this thread saw it last.
    std::vector<std::array<std::uint16_t, 3>> above_tx;
    unsigned shift = 0;
    std::uint64_t unpublished = 0;  // kept, not yet added to the sample's count
    void add_above(std::array<std::uint16_t, 3> tx, AboveSample& sample, std::size_t most);
    void publish(AboveSample& sample, std::size_t most);
    void size_for(const Site& site) {
        if (!per_tx.empty() || site.tx.empty()) return;
        per_tx.assign(site.tx.size(), 0);
        hits_rx.assign(site.rx.size(), 0);
        above_rx.assign(site.rx.size(), 0);
        unknown_rx.assign(site.rx.size(), 0);
        worst_rx.assign(site.rx.size(), -std::numeric_limits<double>::infinity());
    }
};

void LevelTally::add_above(std::array<std::uint16_t, 3> tx, AboveSample& sample, std::size_t most) {
    if (AboveSample::shift_of(sample.state.load(std::memory_order_relaxed)) != shift) publish(sample, most);
    if (!AboveSample::keeps(tx, shift)) return;
    above_tx.push_back(tx);
    // The count is shared in steps, so that the threads seldom meet on it.
    if (++unpublished < 4096) return;
    publish(sample, most);
}

// Adds the hits not yet counted to the count at the sample's shift, read
// in the same step; the shift raised when they are more than `most`.  At
// a shift raised since, by this thread or another, what it no longer
// keeps goes first, and all that is left is counted there.
void LevelTally::publish(AboveSample& sample, std::size_t most) {
    std::uint64_t state = sample.state.load();
    for (;;) {
        const unsigned now = AboveSample::shift_of(state);
        if (now != shift) {
            std::erase_if(above_tx, [&](const auto& e) { return !AboveSample::keeps(e, now); });
            shift = now;
            unpublished = above_tx.size();
        }
        if (unpublished == 0) return;
        const std::uint64_t count = AboveSample::count_of(state) + unpublished;
        const bool raise = count > most && now < AboveSample::max_shift;
        const std::uint64_t next = raise ? AboveSample::state_of(now + 1, 0) : AboveSample::state_of(now, count);
        if (!sample.state.compare_exchange_weak(state, next)) continue;
        unpublished = 0;
        if (!raise) return;
        state = next;
    }
}

// The least shift that keeps at most `most` of the hits in `lists`, from
// `least` up: the lists hold every hit that `least` keeps.
unsigned fitting_shift(const std::vector<std::vector<std::array<std::uint16_t, 3>>*>& lists, unsigned least,
                       std::size_t most) {
    std::array<std::uint64_t, 65> at_level{};  // hits whose largest keeping shift is the index
    for (const auto* list : lists)
        for (const auto& e : *list) ++at_level[AboveSample::level(e)];
    std::uint64_t kept = 0;  // the hits that a shift of `shift` keeps
    for (unsigned l = least; l < at_level.size(); ++l) kept += at_level[l];
    unsigned shift = least;
    for (; shift < AboveSample::max_shift && kept > most; ++shift) kept -= at_level[shift];
    return shift;
}

struct Report::State {
    const Site& site;
    Format format;
    Orders orders;
    Pool& pool;
    std::function<void(std::string_view)> put;
    Listing listing;
    LineWriter lines;
    Survey counts;
    std::size_t total = 0;
    bool started = false;
    std::size_t findings = 0;
    std::string kind_lines{}, kind_members{};  // the summary's counts by kind
    Levelled levelled{};
    // Levelled: the hits of the receiver whose rows are held, and those of
    // finished receivers, to be put in order and written.
    std::vector<Ranked> held{};
    int held_rx = -1;
    std::vector<ReadyRows> ready{};
    BigVector<LevelledRow> batch_rows{};  // the batch's rows, kept from batch to batch
    // Rows made on the search's threads (prepare_levelled), with their own
    // tallies and scratch, waiting for their batches in order.
    std::vector<LevelTally> tallies_ahead{};
    std::vector<rf::Levels::AtReceiver> rows_ahead{};
    std::mutex prepared_m{};
    std::deque<PreparedRows> prepared{};
    // The rows of batches written, for the next batches to fill: their
    // pages touched once, not for every batch.
    std::vector<BigVector<LevelledRow>> spare_rows{};
    std::vector<LevelTally> tallies{};  // one for each thread
    AboveSample sample{};
    std::vector<rf::Levels::AtReceiver> rows{};
    std::vector<std::uint32_t> split{};  // receivers written in parts

    // The table's head goes out with its first line: no hits give no table.
    void start() {
        if (started || format != Format::text) return;
        started = true;
        put(levelled.levels ? lines.head_with_levels() : lines.head());
    }
    void count(const std::vector<std::span<const Hit>>& lists) {
        if (listing.counted_apart) return;
        const Survey s = survey(site, lists, lines, pool);
        for (int o = 0; o < 10; ++o) counts.per_order[o] += s.per_order[o];
        for (std::size_t t = 0; t < s.per_tx.size(); ++t) counts.per_tx[t] += s.per_tx[t];
    }
};

Report::Report(const Site& site, Format format, std::optional<int> decimals, Orders orders, Pool& pool,
               std::function<void(std::string_view)> put, const Listing& listing, const Levelled& levelled)
    : s_(new State{site, format, orders, pool, std::move(put), listing,
                   LineWriter(site, format, decimals, rf::utf8_locale()), Survey{}}) {
    TableWidths widths;
    s_->lines.fit_site(widths, orders, listing.max_offset);
    s_->lines.set_widths(widths);
    s_->counts.per_tx.assign(site.tx.size(), 0);
    s_->levelled = levelled;
    if (levelled.summary_only) s_->started = true;  // no table's head
    if (levelled.levels) s_->tallies.resize(pool.size());
    if (levelled.levels) s_->rows.resize(pool.size());
    // CSV's header and the JSON document's opening at once, whatever comes.
    if (levelled.summary_only) return;
    if (format == Format::csv || format == Format::json)
        s_->put(levelled.levels ? s_->lines.head_with_levels() : s_->lines.head());
}

Report::~Report() = default;

void Report::add(std::span<const Hit> hits) {
    if (hits.empty()) return;
    if (s_->levelled.levels) throw std::logic_error("Report: a levelled report takes its hits grouped");
    const InOrder source{hits};
    s_->count(source.lists());
    s_->start();
    write_lines(source, s_->lines, s_->total == 0, s_->pool, s_->put);
    s_->total += hits.size();
}

void Report::add(Grouped& grouped) {
    if (grouped.size() == 0) return;
    if (s_->levelled.levels) return add_levelled(grouped);
    const ByIndex source{grouped};
    s_->count(source.lists());
    s_->start();
    // Receivers of more hits than a piece holds are put in order first,
    // and written in several pieces.
    put_groups_in_order(grouped, s_->pool, piece_hits_for(grouped.size(), s_->pool));
    write_lines(source, s_->lines, s_->total == 0, s_->pool, s_->put);
    s_->total += grouped.size();
}

void Report::add_findings(const Site& of, const std::vector<Finding>& findings, int decimals,
                          std::string kind_lines, std::string kind_members) {
    State& s = *s_;
    s.kind_lines = std::move(kind_lines);
    s.kind_members = std::move(kind_members);
    if (findings.empty()) return;
    if (s.format == Format::text) {
        s.put(findings_table(of, findings, decimals, rf::utf8_locale()));
    } else {
        std::string text;
        for (const Finding& f : findings)
            text += finding_line(of, f, s.format, decimals, nothing_written() && text.empty());
        s.put(text);
    }
    s.findings += findings.size();
}

void Report::add_lines(std::string_view text, std::size_t lines) {
    if (!text.empty()) s_->put(text);
    s_->findings += lines;
}

bool Report::nothing_written() const { return s_->total == 0 && s_->findings == 0; }

namespace {

// The lines of rows in order, in pieces made in parallel.  The rows of a
// batch are read where the search left their hits, a few ahead.
void write_ranked(const std::vector<ReadyRows>& lists, const LineWriter& lines, bool first_line, Pool& pool,
                  const std::function<void(std::string_view)>& put) {
    struct Piece {
        const ReadyRows* list;
        std::size_t b, e;
    };
    std::vector<Piece> pieces;
    std::size_t all = 0;
    for (const auto& l : lists) all += l.size();
    const std::size_t piece_hits = piece_hits_for(all, pool);
    for (const auto& l : lists)
        for (std::size_t b = 0; b < l.size(); b += piece_hits) pieces.push_back({&l, b, std::min(b + piece_hits, l.size())});
    if (pieces.empty()) return;
    const std::size_t line_max = lines.line_max(), line_guess = lines.line_guess() + 64;
    ordered_output(pieces.size(), pool, [&](std::size_t p, Text& text) {
        const Piece& piece = pieces[p];
        text.reserve((piece.e - piece.b) * line_guess + line_max);
        Writer w(text);
        bool first = first_line && p == 0;
        auto line = [&](const Hit& h, const LevelCell& cell) {
            w.room(line_max);
            [[maybe_unused]] const char* const line = w.at;
            w.at = lines.write(w.at, h, first, cell);
            assert(std::size_t(w.at - line) + LineWriter::slack <= line_max);
            first = false;
        };
        if (const Grouped* batch = piece.list->batch) {
            const LevelledRow* rows = piece.list->rows.data();
            for (std::size_t k = piece.b; k < piece.e; ++k) {
                if (k + 8 < piece.e) __builtin_prefetch(&hit_at(*batch, rows[k + 8].at));
                line(hit_at(*batch, rows[k].at), rows[k].cell);
            }
        } else {
            for (std::size_t k = piece.b; k < piece.e; ++k) line(piece.list->copied[k].h, piece.list->copied[k].cell);
        }
        w.done();
    }, put);
}

std::string decibels(double v) {
    char buf[number_room];
    return std::string(buf, write_fixed(buf, v, 1));
}

std::string fixed_text(double v, int decimals) {
    char buf[number_room];
    return std::string(buf, write_fixed(buf, v, std::clamp(decimals, 0, max_decimals)));
}

// Rows of columns, the first left-aligned, the others right-aligned.
std::string aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (width.size() <= k) width.push_back(0);
            width[k] = std::max(width[k], display_width(row[k]));
        }
    std::string out;
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t k = 0; k < row.size(); ++k) {
            const std::string pad(width[k] - display_width(row[k]), ' ');
            line += k == 0 ? row[k] + pad : "  " + pad + row[k];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Receivers with hits, by harm: the worst margin, then the most hits above
// threshold; those without a known level last, by their hits.
std::vector<std::uint32_t> by_harm(const Site& site, const LevelTally& all) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < site.rx.size(); ++r)
        if (all.hits_rx[r] > 0) out.push_back(r);
    const auto rank = receiver_ranks(site);
    std::sort(out.begin(), out.end(), [&](auto a, auto b) {
        if (all.worst_rx[a] != all.worst_rx[b]) return all.worst_rx[a] > all.worst_rx[b];
        if (all.above_rx[a] != all.above_rx[b]) return all.above_rx[a] > all.above_rx[b];
        if (all.hits_rx[a] != all.hits_rx[b]) return all.hits_rx[a] > all.hits_rx[b];
        return rank[a] < rank[b];
    });
    return out;
}

std::string decimals_text(double v) {
    char buf[number_room];
    return std::string(buf, write_fixed(buf, v, std::max(1, rf::decimals_of_value(v))));
}

// Words in lines of at most `width` characters.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line + "\n";
}

std::string worst_text(double worst) {
    return worst == -std::numeric_limits<double>::infinity() ? "unknown" : decibels(worst) + " dB";
}

}  // namespace

void Report::level_batch(Grouped& batch, Pool& pool, std::vector<LevelTally>& tallies,
                         std::vector<rf::Levels::AtReceiver>& scratch, BigVector<LevelledRow>& rows_out,
                         std::vector<LevelJob>& jobs) {
    State& s = *s_;
    const rf::Levels& levels = *s.levelled.levels;
    const std::size_t top = s.levelled.top;
    const auto& start = batch.rx_start;
    // First each hit's level, in stretches of equal size over the threads,
    // into a row at its place in the batch (marked dropped when the margin
    // filter leaves it out)...
    // Rows kept from batch to batch only grow: the pages of a buffer are
    // written once.
    if (rows_out.size() < batch.size()) rows_out.resize(batch.size());
    LevelledRow* rows = rows_out.data();
    constexpr std::size_t stretch = 1 << 15;
    // Only a summary reads the tallies: CSV and JSON lines have none.
    const bool tallied = has_summary();
    pool.run((batch.size() + stretch - 1) / stretch, [&](std::size_t piece) {
        LevelTally& t = pool.mine(tallies);
        rf::Levels::AtReceiver& row = pool.mine(scratch);
        t.size_for(s.site);
        const std::size_t from = piece * stretch, to = std::min(batch.size(), from + stretch);
        std::size_t r = std::upper_bound(start.begin(), start.end(), from) - start.begin() - 1;
        for (std::size_t b = from; b < to; ++r) {
            const std::size_t e = std::min(start[r + 1], to);
            if (e == b) continue;
            const std::uint32_t rx = batch.hit(b).rx;
            // A receiver of many hits here takes every transmitter's level
            // at once; one of a few, only those its hits ask for.
            levels.fill(row, rx, e - b >= s.site.tx.size() ? rf::Levels::Row::whole : rf::Levels::Row::lazy);
            const double threshold = levels.threshold(rx);
            for (std::size_t k = b; k < e; ++k) {
                // The hits of a group lie scattered over the search's blocks.
                if (k + 16 < e) __builtin_prefetch(&batch.hit(k + 16));
                const std::uint32_t at = batch.index[k];
                const Hit& h = hit_at(batch, at);
                LevelledRow& out = rows[k];
                out = {at, {}};
                const auto level = level_of(levels, row, h);
                const double margin = level ? level->level - threshold : 0;
                if (level) {
                    if (margin < s.levelled.min_margin) {
                        out.cell.state = dropped;
                        continue;
                    }
                    out.cell = {float(level->level), float(margin),
                                std::uint8_t(level->origin == rf::Origin::rx ? LevelCell::rx : LevelCell::tx),
                                level->partial};
                }
                if (!tallied) continue;
                // On a station it comes from: listed, counted only with --self.
                if (!s.levelled.count_self && s.lines.is_self(h)) {
                    ++t.self_left_out;
                    continue;
                }
                if (level) {
                    t.worst_rx[rx] = std::max(t.worst_rx[rx], margin);
                    t.partial += level->partial;
                    if (margin > 0) {
                        ++t.above;
                        ++t.above_rx[rx];
                        t.add_above({h.tx[0], h.tx[1], h.terms == 3 ? h.tx[2] : no_tx}, s.sample,
                                    s.levelled.above_kept);
                    }
                } else {
                    ++t.unknown;
                    ++t.unknown_rx[rx];
                }
                ++t.hits;
                ++t.hits_rx[rx];
                ++t.per_order[h.order];
                for (int i = 0; i < h.terms; ++i) ++t.per_tx[h.tx[i]];
            }
            b = e;
        }
    });
    // ... then each receiver's rows put in order where they lie.
    jobs.clear();
    for (std::size_t r = 0; r + 1 < start.size(); ++r)
        if (start[r + 1] > start[r]) jobs.push_back({start[r], start[r + 1]});
    pool.run(jobs.size(), [&](std::size_t j) {
        LevelJob& job = jobs[j];
        const std::span<LevelledRow> of_rx(rows + job.b, job.e - job.b);
        if (s.levelled.summary_only) {
            // No lines: how many there would be is all that counts.
            const std::size_t passed = static_cast<std::size_t>(
                std::count_if(of_rx.begin(), of_rx.end(), [](const LevelledRow& r) { return r.cell.state != dropped; }));
            job.kept = top > 0 ? std::min(top, passed) : passed;
            return;
        }
        job.kept = margin_order(of_rx, [&](const LevelledRow& r) -> const Hit& { return hit_at(batch, r.at); }, top);
    });
}

void Report::prepare_levelled(Grouped& batch, Pool& pool) {
    State& s = *s_;
    if (!s.levelled.levels || batch.size() == 0) return;
    if (s.tallies_ahead.size() < pool.size()) {
        s.tallies_ahead.resize(pool.size());
        s.rows_ahead.resize(pool.size());
    }
    PreparedRows ready;
    ready.serial = batch.serial;
    {
        std::lock_guard lock(s.prepared_m);
        if (!s.spare_rows.empty()) {
            ready.rows = std::move(s.spare_rows.back());
            s.spare_rows.pop_back();
        }
    }
    level_batch(batch, pool, s.tallies_ahead, s.rows_ahead, ready.rows, ready.jobs);
    std::lock_guard lock(s.prepared_m);
    s.prepared.push_back(std::move(ready));
}

void Report::add_levelled(Grouped& batch) {
    State& s = *s_;
    const std::size_t top = s.levelled.top;
    // The rows made ahead for this batch (prepare_levelled), or made here.
    std::optional<PreparedRows> made;
    {
        std::lock_guard lock(s.prepared_m);
        // Batches come in the order they were made: rows made for one
        // before this that never came are of no use.
        while (!s.prepared.empty() && s.prepared.front().serial < batch.serial) {
            s.spare_rows.push_back(std::move(s.prepared.front().rows));
            s.prepared.pop_front();
        }
        if (!s.prepared.empty() && s.prepared.front().serial == batch.serial) {
            made = std::move(s.prepared.front());
            s.prepared.pop_front();
        }
    }
    std::vector<LevelJob> own_jobs;
    if (!made) level_batch(batch, s.pool, s.tallies, s.rows, s.batch_rows, own_jobs);
    const std::vector<LevelJob>& jobs = made ? made->jobs : own_jobs;
    const LevelledRow* rows = made ? made->rows.data() : s.batch_rows.data();
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const LevelJob& job = jobs[j];
        const int rx = batch.hit(job.b).rx;
        const std::span<const LevelledRow> ordered(rows + job.b, job.kept);
        // The batch's last receiver may go on in the next one, and the one
        // held from the batch before may go on here: those rows are
        // copied, to be held; the others are written from the batch.
        const bool held = rx == s.held_rx || j + 1 == jobs.size();
        if (rx != s.held_rx) flush_levelled(false);
        if (!held) {
            s.ready.push_back({{}, ordered, &batch});
            continue;
        }
        s.held_rx = rx;
        std::vector<Ranked> copied(ordered.size());
        for (std::size_t k = 0; k < copied.size(); ++k) copied[k] = {hit_at(batch, ordered[k].at), ordered[k].cell};
        if (s.held.empty()) {
            s.held = std::move(copied);
        } else {
            // A receiver continued from the batch before: its runs merged.
            const std::size_t mid = s.held.size();
            s.held.insert(s.held.end(), copied.begin(), copied.end());
            std::inplace_merge(s.held.begin(), s.held.begin() + mid, s.held.end(), ranked_before);
            if (top > 0 && s.held.size() > top) s.held.resize(top);
        }
        if (top == 0 && s.held.size() >= s.levelled.hold) {
            if (s.split.empty() || s.split.back() != std::uint32_t(rx)) s.split.push_back(rx);
            flush_levelled(false);
            s.held_rx = rx;
        }
    }
    // Every receiver but the last of the batch is complete: theirs are
    // written, before the batch goes.
    flush_levelled(true);
    if (made) {
        std::lock_guard lock(s.prepared_m);
        s.spare_rows.push_back(std::move(made->rows));
    }
}

// Puts the held receiver's rows (in order) among those ready, unless
// keep_held, and writes the ready ones once there are enough of them or
// the held receiver stays.
void Report::flush_levelled(bool keep_held) {
    State& s = *s_;
    if (!keep_held) {
        if (!s.held.empty()) s.ready.push_back({std::move(s.held), {}, nullptr});
        s.held.clear();
        s.held_rx = -1;
    }
    // Rows of the batch cost no memory of their own: they wait for the
    // batch's end, and are written in one go.  Copies are written once a
    // million of them wait.
    std::size_t ready_hits = 0, copied = 0;
    for (const auto& l : s.ready) ready_hits += l.size(), copied += l.copied.size();
    if (s.ready.empty() || (!keep_held && copied < (std::size_t{1} << 20))) return;
    if (!s.levelled.summary_only) {
        s.start();
        write_ranked(s.ready, s.lines, s.total == 0, s.pool, s.put);
    }
    s.total += ready_hits;
    s.ready.clear();
}

void Report::finish_levelled() {
    State& s = *s_;
    flush_levelled(false);
    flush_levelled(true);
    const Site& site = s.site;
    LevelTally all;
    all.size_for(site);
    for (LevelTally& t : s.tallies_ahead) s.tallies.push_back(std::move(t));
    for (LevelTally& t : s.tallies) {
        if (t.per_tx.empty()) continue;
        for (int o = 0; o < 10; ++o) all.per_order[o] += t.per_order[o];
        for (std::size_t i = 0; i < t.per_tx.size(); ++i) all.per_tx[i] += t.per_tx[i];
        for (std::size_t r = 0; r < site.rx.size(); ++r) {
            all.hits_rx[r] += t.hits_rx[r];
            all.above_rx[r] += t.above_rx[r];
            all.unknown_rx[r] += t.unknown_rx[r];
            all.worst_rx[r] = std::max(all.worst_rx[r], t.worst_rx[r]);
        }
        all.hits += t.hits;
        all.self_left_out += t.self_left_out;
        all.unknown += t.unknown;
        all.partial += t.partial;
        all.above += t.above;
    }
    if (!has_summary()) return;
    // Each thread's sample at the least level that fits.
    AboveLists above{{}, 1, all.above};
    for (LevelTally& t : s.tallies)
        if (!t.above_tx.empty()) above.lists.push_back(&t.above_tx);
    const unsigned shift =
        fitting_shift(above.lists, AboveSample::shift_of(s.sample.state.load()), s.levelled.above_kept);
    const bool exact = shift == 0;  // every hit above threshold kept
    above.weight = float(std::uint64_t{1} << shift);
    if (shift > 0)
        s.pool.run(above.lists.size(), [&](std::size_t k) {
            auto& list = *above.lists[k];
            std::erase_if(list, [&](const auto& e) { return !AboveSample::keeps(e, shift); });
        });
    const rf::Levels& levels = *s.levelled.levels;
    const int decimals = std::max(site.tx_decimals, site.rx_decimals);
    const auto ranked = all.hits_rx.empty() ? std::vector<std::uint32_t>{} : by_harm(site, all);
    const auto fix = sampled_fix_list(above, site.tx.size(), 10, s.pool);
    const auto d = s.levelled.defaulted.value_or(levels.defaulted());
    const std::string warning = rf::levels_warning(levels.figures());
    std::string notes = listing_notes(s.listing, decimals);
    if (s.levelled.top > 0) {
        // The generic note speaks of report order; a levelled list is cut by margin.
        notes = listing_notes(Listing{0, s.listing.max_offset}, decimals);
        notes += "at most the " + std::to_string(s.levelled.top) +
                 " hits of the highest margins of each receiver are listed (--top); " +
                 std::to_string(all.hits - s.total) + " more are counted above\n";
    }
    if (s.levelled.min_margin > -std::numeric_limits<double>::infinity())
        notes += "only the hits of a margin of at least " + decimals_text(s.levelled.min_margin) +
                 " dB, and those of unknown level, are listed and counted (--min-margin)\n";
    for (std::uint32_t r : s.split)
        notes += "the rows of " + site.rx[r].name + " are in margin order only in parts of " +
                 std::to_string(s.levelled.hold) + " (too many to hold at once)\n";
    if (s.format == Format::text) {
        std::string out;
        if (all.hits == 0) {
            out = no_hits_line(s.orders);
        } else {
            out = "\nhits by order:";
            const char* sep = " ";
            for (int p = 2; p <= 9; ++p) {
                if (!s.orders.has(p)) continue;
                out += sep + std::to_string(p) + ": " + std::to_string(all.per_order[p]);
                sep = ", ";
            }
            out += " (" + std::to_string(all.hits) + " in all)\n";
            out += "levels: " + std::to_string(all.above) + " above threshold, " +
                   std::to_string(all.hits - all.unknown) + " worked out (" + std::to_string(all.partial) +
                   " in one place only), " + std::to_string(all.unknown) + " unknown\n";
            if (all.self_left_out > 0)
                out += "on a station they come from, listed but not counted (--self counts them): " +
                       std::to_string(all.self_left_out) + " hits\n";
            out += "receivers by harm (worst margin, hits above threshold):\n";
            std::vector<std::vector<std::string>> rows;
            for (std::size_t k = 0; k < ranked.size() && k < 10; ++k) {
                const std::uint32_t r = ranked[k];
                rows.push_back({site.rx[r].name, fixed_text(site.rx[r].freq, decimals), worst_text(all.worst_rx[r]),
                                std::to_string(all.above_rx[r]) + " of " + std::to_string(all.hits_rx[r]) + " above"});
            }
            out += aligned(rows);
            if (ranked.size() > 10) out += "  and " + std::to_string(ranked.size() - 10) + " more receivers with hits\n";
            if (!fix.empty()) {
                out += "fix list (hits above threshold that retuning each, with those above it, removes):\n";
                rows.clear();
                for (const FixLine& f : fix)
                    rows.push_back({site.tx[f.tx].name, fixed_text(site.tx[f.tx].freq, decimals),
                                    std::to_string(f.removed) + " fewer",
                                    std::to_string(f.remaining) + " left" + (exact ? "" : " (estimate)")});
                out += aligned(rows);
            }
        }
        out += wrapped(warning, 79);
        out += wrapped("stations taking the defaults: threshold " + std::to_string(d.threshold) + ", IIP3 " +
                           std::to_string(d.iip3) + ", IIP2 " + std::to_string(d.iip2) +
                           " (receivers); turn-around loss " + std::to_string(d.tal) + " (transmitters)",
                       79);
        // The summary alone starts at the top, as the unlevelled one does.
        if (s.levelled.summary_only && out.starts_with('\n')) out.erase(0, 1);
        s.put(out + notes);
    }
    if (s.format == Format::json) {
        std::string j = "{\"hits\":" + std::to_string(all.hits) + ",\"by_order\":{";
        const char* sep = "";
        for (int p = 2; p <= 9; ++p) {
            if (!s.orders.has(p)) continue;
            j += sep + ("\"" + std::to_string(p) + "\":") + std::to_string(all.per_order[p]);
            sep = ",";
        }
        j += "},\"above_threshold\":" + std::to_string(all.above) + ",\"unknown_level\":" + std::to_string(all.unknown) +
             ",\"partial_level\":" + std::to_string(all.partial) +
             ",\"self_left_out\":{\"hits\":" + std::to_string(all.self_left_out) + "},\"receivers\":[";
        sep = "";
        for (std::uint32_t r : ranked) {
            j += sep + std::string("{\"rx\":") + json_string(site.rx[r].name) +
                 ",\"rx_freq\":" + fixed_text(site.rx[r].freq, decimals) + ",\"hits\":" + std::to_string(all.hits_rx[r]) +
                 ",\"above_threshold\":" + std::to_string(all.above_rx[r]) +
                 ",\"unknown_level\":" + std::to_string(all.unknown_rx[r]) + ",\"worst_margin\":" +
                 (all.worst_rx[r] == -std::numeric_limits<double>::infinity() ? "null" : decibels(all.worst_rx[r])) +
                 "}";
            sep = ",";
        }
        j += "],\"fix\":[";
        sep = "";
        for (const FixLine& f : fix) {
            j += sep + std::string("{\"tx\":") + json_string(site.tx[f.tx].name) +
                 ",\"tx_freq\":" + fixed_text(site.tx[f.tx].freq, decimals) + ",\"removed\":" +
                 std::to_string(f.removed) + ",\"remaining\":" + std::to_string(f.remaining) +
                 ",\"exact\":" + (exact ? "true" : "false") + "}";
            sep = ",";
        }
        j += "],\"defaults\":{\"threshold\":" + std::to_string(d.threshold) + ",\"iip2\":" + std::to_string(d.iip2) +
             ",\"iip3\":" + std::to_string(d.iip3) + ",\"tal\":" + std::to_string(d.tal) +
             "},\"warning\":" + json_string(warning) + "}";
        s.put(s.levelled.summary_only ? json_summary_only(j) : json_close(j));
    }
}

bool Report::has_summary() const { return s_->format == Format::text || s_->format == Format::json; }

void Report::finish(const Summary* exact) {
    State& s = *s_;
    if (s.levelled.levels) return finish_levelled();
    const int decimals = std::max(s.site.tx_decimals, s.site.rx_decimals);
    const std::string notes = listing_notes(s.listing, decimals);
    if (s.format == Format::text) {
        if (s.total == 0 && (!exact || exact->hits == 0) && s.findings == 0)
            s.put(no_hits_line(s.orders));
        else if (exact)
            s.put("\n" + summary_text(s.site, *exact, s.orders, decimals) + s.kind_lines + notes);
        else
            s.put(summary(s.site, s.counts, s.orders, s.total, Names(s.site.tx)) + s.kind_lines + notes);
    }
    if (s.format == Format::json) {
        std::string object = exact ? summary_json(s.site, *exact, s.orders, decimals)
                                   : json_counts(s.total, s.counts.per_order.data(), s.orders);
        object.insert(object.size() - 1, s.kind_members);
        s.put(json_close(object));
    }
}

void Report::cut_short() {
    State& s = *s_;
    if (s.levelled.levels && !s.levelled.summary_only) {
        flush_levelled(false);
        flush_levelled(true);
    }
    if (s.format == Format::json) s.put(json_cut_short(!s.levelled.summary_only));
}

void write_report(const Site& site, std::span<const Hit> hits, Format format, std::optional<int> decimals,
                  Orders orders, Pool& pool, const std::function<void(std::string_view)>& put) {
    Report report(site, format, decimals, orders, pool, put);
    report.add(hits);
    report.finish(nullptr);
}

void write_report(const Site& site, Grouped& grouped, Format format, std::optional<int> decimals, Orders orders,
                  Pool& pool, const std::function<void(std::string_view)>& put) {
    Report report(site, format, decimals, orders, pool, put);
    report.add(grouped);
    report.finish(nullptr);
}

}  // namespace scan
