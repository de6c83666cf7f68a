// The report's state and what its parts share: the text the lines are
// written into, the size of the pieces they are made in, and the rows that
// a levelled report holds, makes ahead and writes.  Inside the report only
// (report.cpp, the unlevelled listing; report_levelled.cpp).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/level_tally.h"
#include "scan/lines.h"
#include "scan/margin_order.h"
#include "scan/mechanisms.h"
#include "scan/report.h"
#include "scan/summary_parts.h"

namespace scan {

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
    // h's line, with its level for a levelled report: line_max is the
    // writer's LineWriter::line_max(); first, whether h is the output's
    // first hit (then no longer).
    template <class... Level>
    void line(const LineWriter& lines, std::size_t line_max, const Hit& h, bool& first, const Level&... level) {
        room(line_max);
        [[maybe_unused]] const char* const start = at;
        at = lines.write(at, h, first, level...);
        assert(std::size_t(at - start) + LineWriter::slack <= line_max);
        first = false;
    }
};

// Pieces of up to 16384 lines, a megabyte or so: each write of the output
// costs about the same however long it is.  Fewer lines when that leaves
// too few pieces to share among the threads.
inline std::size_t piece_hits_for(std::size_t hits, const Pool& pool) {
    return std::clamp<std::size_t>(hits / (4 * std::size_t{pool.size()}), 1024, 16384);
}

// What the summary of an unlevelled listing counts of the hits listed.
struct ListingCounts {
    OrderCounts per_order{};
    std::vector<std::uint64_t> per_tx;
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

inline const Hit& hit_at(const Grouped& batch, std::uint32_t at) {
    return batch.blocks[at >> Grouped::block_bits][at & ((1u << Grouped::block_bits) - 1)];
}

// Another mechanism's finding in its receiver's list: its line whole (the
// level columns and all; in JSON with the comma before it) and its level.
struct FindingRow {
    std::string line;
    LevelCell cell;
};

// One receiver's rows in order, ready to be written: copies of its hits
// (a receiver held from one batch to the next), or rows of the batch that
// is being reported, written before it is freed; and the findings ranked
// among them, each before the row of its place in finding_at (after the
// last at size()).
struct ReadyRows {
    std::vector<Ranked> copied;
    std::span<const LevelledRow> rows;
    const Grouped* batch = nullptr;
    std::span<const FindingRow> findings{};
    std::vector<std::uint32_t> finding_at{};
    std::size_t size() const { return batch ? rows.size() : copied.size(); }
    const LevelCell& cell(std::size_t k) const { return batch ? rows[k].cell : copied[k].cell; }
};

struct Report::State {
    const Site& site;
    Format format;
    Orders orders;
    Pool& pool;
    std::function<void(std::string_view)> put;
    Listing listing;
    LineWriter lines;
    ListingCounts counts;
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
    std::vector<std::uint32_t> split{};  // receivers written in parts (the whole site's)
    // The other mechanisms' findings, levelled, by the whole site's
    // receiver (and those at none), and how far the receivers have been
    // written, in rank order: a receiver without rows of its own still
    // has its findings written in its place.
    std::vector<std::vector<FindingRow>> findings_at{};
    std::vector<FindingRow> findings_after{};
    std::vector<std::uint32_t> whole_by_rank{}, whole_rank{};
    std::size_t next_whole = 0;
    LevelTally findings_tally{};
    std::uint64_t findings_self_left_out = 0;

    // The whole site (Levelled::whole) and its receiver, kind and
    // transmitters of what the search found.
    const Site& whole_site() const { return levelled.whole ? *levelled.whole : site; }
    std::uint32_t whole_rx(std::uint32_t rx) const;
    Kind kind_at(std::uint32_t rx) const;
    Hit in_whole(const Hit& h) const;

    // The table's head goes out with its first line: no hits give no table.
    void start() {
        if (started || format != Format::text) return;
        started = true;
        put(levelled.levels ? lines.head_with_levels() : lines.head());
    }
    // The listed hits counted for the summary, unless counted apart.
    void count(const std::vector<std::span<const Hit>>& lists);
    // Whether the format ends with a summary (the table and JSON do).
    bool has_summary() const { return format == Format::text || format == Format::json; }

    // The levelled report (report_levelled.cpp), Report's calls of the
    // same names.
    void prepare_levelled(Grouped& batch, Pool& on);
    void add_levelled(Grouped& batch);
    void flush_levelled(bool keep_held);
    void finish_levelled();
    // The findings levelled and their lines made, before the first batch
    // (the table's widths set).
    void prepare_findings();

private:
    void level_batch(Grouped& batch, Pool& on, std::vector<LevelTally>& tallies,
                     std::vector<rf::Levels::AtReceiver>& scratch, BigVector<LevelledRow>& rows_out,
                     std::vector<LevelJob>& jobs);
    void level_rows(const Grouped& batch, Pool& on, std::vector<LevelTally>& tallies,
                    std::vector<rf::Levels::AtReceiver>& scratch, LevelledRow* rows);
    void level_group(const Grouped& batch, std::size_t b, std::size_t e, rf::Levels::AtReceiver& row,
                     LevelTally& t, LevelledRow* rows);
    void order_rows(const Grouped& batch, Pool& on, LevelledRow* rows, std::vector<LevelJob>& jobs);
    void hold(const Grouped& batch, int rx, std::span<const LevelledRow> ordered);
    void to_ready(ReadyRows rows, std::uint32_t whole);
    void findings_before(std::size_t rank);
    void with_findings(ReadyRows& rows, std::span<const FindingRow> findings) const;
    FindingRow finding_row(const Finding& f, const LevelCell& cell) const;
    std::string levelled_notes(std::uint64_t more) const;
};

}  // namespace scan
