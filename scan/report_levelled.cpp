// The levelled report: each batch's hits levelled and tallied, each
// receiver's rows put in margin order (made ahead on the search's threads
// when they can be), held while a receiver may go on in the next batch,
// written in parallel pieces, and the summary ranked by harm at the end.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "rf/levels.h"
#include "scan/fix_list.h"
#include "scan/hit_levels.h"
#include "scan/ranking.h"
#include "scan/report_state.h"
#include "scan/summary.h"
#include "scan/summary_levelled.h"

namespace scan {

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
        auto line = [&](const Hit& h, const LevelCell& cell) { w.line(lines, line_max, h, first, cell); };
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

}  // namespace

// A batch's rows: each hit's level and each receiver's margin order, made
// with `on` into `rows_out` (kept from batch to batch, it only grows: the
// pages of a buffer are written once) and `jobs`, the tallies into
// `tallies`.
void Report::State::level_batch(Grouped& batch, Pool& on, std::vector<LevelTally>& tallies,
                                std::vector<rf::Levels::AtReceiver>& scratch, BigVector<LevelledRow>& rows_out,
                                std::vector<LevelJob>& jobs) {
    if (rows_out.size() < batch.size()) rows_out.resize(batch.size());
    level_rows(batch, on, tallies, scratch, rows_out.data());
    order_rows(batch, on, rows_out.data(), jobs);
}

// First each hit's level, in stretches of equal size over the threads,
// into a row at its place in the batch (marked dropped when the margin
// filter leaves it out)...
void Report::State::level_rows(const Grouped& batch, Pool& on, std::vector<LevelTally>& tallies,
                               std::vector<rf::Levels::AtReceiver>& scratch, LevelledRow* rows) {
    const auto& start = batch.rx_start;
    constexpr std::size_t stretch = 1 << 15;
    on.run((batch.size() + stretch - 1) / stretch, [&](std::size_t piece) {
        LevelTally& t = on.mine(tallies);
        rf::Levels::AtReceiver& row = on.mine(scratch);
        t.size_for(site);
        const std::size_t from = piece * stretch, to = std::min(batch.size(), from + stretch);
        std::size_t r = std::upper_bound(start.begin(), start.end(), from) - start.begin() - 1;
        for (std::size_t b = from; b < to; ++r) {
            const std::size_t e = std::min(start[r + 1], to);
            if (e == b) continue;
            level_group(batch, b, e, row, t, rows);
            b = e;
        }
    });
}

// The rows [b, e) of the batch, hits of one receiver, and the tally of
// those that pass.
void Report::State::level_group(const Grouped& batch, std::size_t b, std::size_t e, rf::Levels::AtReceiver& row,
                                LevelTally& t, LevelledRow* rows) {
    const rf::Levels& levels = *levelled.levels;
    // Only a summary reads the tallies: CSV and JSON lines have none.
    const bool tallied = has_summary();
    const std::uint32_t rx = batch.hit(b).rx;
    // A receiver of many hits here takes every transmitter's level
    // at once; one of a few, only those its hits ask for.
    levels.fill(row, rx, e - b >= site.tx.size() ? rf::Levels::Row::whole : rf::Levels::Row::lazy);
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
            if (margin < levelled.min_margin) {
                out.cell.state = dropped;
                continue;
            }
            out.cell = {float(level->level), float(margin),
                        std::uint8_t(level->origin == rf::Origin::rx ? LevelCell::rx : LevelCell::tx), level->partial,
                        path_of(levels, h, level->origin)};
        }
        if (!tallied) continue;
        // On a station it comes from: listed, counted only with --self.
        if (!levelled.count_self && lines.is_self(h)) {
            ++t.self_left_out;
            continue;
        }
        t.add(h, level, margin, sample, levelled.above_kept);
        if (level) t.count_path(out.cell.path);
    }
}

// ... then each receiver's rows put in order where they lie.
void Report::State::order_rows(const Grouped& batch, Pool& on, LevelledRow* rows, std::vector<LevelJob>& jobs) {
    const std::size_t top = levelled.top;
    const auto& start = batch.rx_start;
    jobs.clear();
    for (std::size_t r = 0; r + 1 < start.size(); ++r)
        if (start[r + 1] > start[r]) jobs.push_back({start[r], start[r + 1]});
    on.run(jobs.size(), [&](std::size_t j) {
        LevelJob& job = jobs[j];
        const std::span<LevelledRow> of_rx(rows + job.b, job.e - job.b);
        if (levelled.summary_only) {
            // No lines: how many there would be is all that counts.
            const std::size_t passed = static_cast<std::size_t>(
                std::count_if(of_rx.begin(), of_rx.end(), [](const LevelledRow& r) { return r.cell.state != dropped; }));
            job.kept = top > 0 ? std::min(top, passed) : passed;
            return;
        }
        job.kept = margin_order(of_rx, [&](const LevelledRow& r) -> const Hit& { return hit_at(batch, r.at); }, top);
    });
}

void Report::State::prepare_levelled(Grouped& batch, Pool& on) {
    if (!levelled.levels || batch.size() == 0) return;
    if (tallies_ahead.size() < on.size()) {
        tallies_ahead.resize(on.size());
        rows_ahead.resize(on.size());
    }
    PreparedRows ahead;
    ahead.serial = batch.serial;
    {
        std::lock_guard lock(prepared_m);
        if (!spare_rows.empty()) {
            ahead.rows = std::move(spare_rows.back());
            spare_rows.pop_back();
        }
    }
    level_batch(batch, on, tallies_ahead, rows_ahead, ahead.rows, ahead.jobs);
    std::lock_guard lock(prepared_m);
    prepared.push_back(std::move(ahead));
}

void Report::State::add_levelled(Grouped& batch) {
    // The rows made ahead for this batch (prepare_levelled), or made here.
    std::optional<PreparedRows> made;
    {
        std::lock_guard lock(prepared_m);
        // Batches come in the order they were made: rows made for one
        // before this that never came are of no use.
        while (!prepared.empty() && prepared.front().serial < batch.serial) {
            spare_rows.push_back(std::move(prepared.front().rows));
            prepared.pop_front();
        }
        if (!prepared.empty() && prepared.front().serial == batch.serial) {
            made = std::move(prepared.front());
            prepared.pop_front();
        }
    }
    std::vector<LevelJob> own_jobs;
    if (!made) level_batch(batch, pool, tallies, rows, batch_rows, own_jobs);
    const std::vector<LevelJob>& jobs = made ? made->jobs : own_jobs;
    const LevelledRow* made_rows = made ? made->rows.data() : batch_rows.data();
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const LevelJob& job = jobs[j];
        const int rx = batch.hit(job.b).rx;
        const std::span<const LevelledRow> ordered(made_rows + job.b, job.kept);
        // The batch's last receiver may go on in the next one, and the one
        // held from the batch before may go on here: those rows are
        // copied, to be held; the others are written from the batch.
        const bool to_hold = rx == held_rx || j + 1 == jobs.size();
        if (rx != held_rx) flush_levelled(false);
        if (!to_hold) {
            ready.push_back({{}, ordered, &batch});
            continue;
        }
        hold(batch, rx, ordered);
    }
    // Every receiver but the last of the batch is complete: theirs are
    // written, before the batch goes.
    flush_levelled(true);
    if (made) {
        std::lock_guard lock(prepared_m);
        spare_rows.push_back(std::move(made->rows));
    }
}

// Rows of receiver rx, in margin order, copied to be held: the receiver
// may go on in the next batch.  Rows held already, from the batch before,
// are merged with them.
void Report::State::hold(const Grouped& batch, int rx, std::span<const LevelledRow> ordered) {
    const std::size_t top = levelled.top;
    held_rx = rx;
    std::vector<Ranked> copied(ordered.size());
    for (std::size_t k = 0; k < copied.size(); ++k) copied[k] = {hit_at(batch, ordered[k].at), ordered[k].cell};
    if (held.empty()) {
        held = std::move(copied);
    } else {
        // A receiver continued from the batch before: its runs merged.
        const std::size_t mid = held.size();
        held.insert(held.end(), copied.begin(), copied.end());
        std::inplace_merge(held.begin(), held.begin() + mid, held.end(), ranked_before);
        if (top > 0 && held.size() > top) held.resize(top);
    }
    if (top == 0 && held.size() >= levelled.hold) {
        if (split.empty() || split.back() != std::uint32_t(rx)) split.push_back(rx);
        flush_levelled(false);
        held_rx = rx;
    }
}

// Puts the held receiver's rows (in order) among those ready, unless
// keep_held, and writes the ready ones once there are enough of them or
// the held receiver stays.
void Report::State::flush_levelled(bool keep_held) {
    if (!keep_held) {
        if (!held.empty()) ready.push_back({std::move(held), {}, nullptr});
        held.clear();
        held_rx = -1;
    }
    // Rows of the batch cost no memory of their own: they wait for the
    // batch's end, and are written in one go.  Copies are written once a
    // million of them wait.
    std::size_t ready_hits = 0, copied = 0;
    for (const auto& l : ready) ready_hits += l.size(), copied += l.copied.size();
    if (ready.empty() || (!keep_held && copied < (std::size_t{1} << 20))) return;
    if (!levelled.summary_only) {
        start();
        write_ranked(ready, lines, total == 0, pool, put);
    }
    total += ready_hits;
    ready.clear();
}

void Report::State::finish_levelled() {
    flush_levelled(false);
    flush_levelled(true);
    LevelTally all;
    all.size_for(site);
    for (LevelTally& t : tallies_ahead) tallies.push_back(std::move(t));
    for (LevelTally& t : tallies)
        if (!t.per_tx.empty()) all.merge(t);
    if (!has_summary()) return;
    const std::string part = levelled.summary_part ? levelled.summary_part(all, format) : std::string();
    if (levelled.part_alone) {
        put(part);
        return;
    }
    const AboveLists above = fitted_sample(tallies, sample, all.above, levelled.above_kept, pool);
    const rf::Levels& levels = *levelled.levels;
    const int decimals = std::max(site.tx_decimals, site.rx_decimals);
    const LevelledFigures figures{all, all.hits_rx.empty() ? std::vector<std::uint32_t>{} : ranked_by_harm(site, all),
                                  sampled_fix_list(above, site.tx.size(), 10, pool),
                                  levelled.defaulted.value_or(levels.defaulted()), rf::levels_warning(levels.figures())};
    if (format == Format::text) {
        std::string out = levelled_summary_text(site, figures, orders, decimals);
        // The summary alone starts at the top, as the unlevelled one does.
        if (levelled.summary_only && out.starts_with('\n')) out.erase(0, 1);
        put(out + part + levelled_notes(all.hits - total));
    }
    if (format == Format::json) {
        std::string j = levelled_summary_json(site, figures, orders, decimals);
        if (!part.empty() && j.ends_with('}')) j.insert(j.size() - 1, part);
        put(levelled.summary_only ? json_summary_only(j) : json_close(j));
    }
}

// What the levelled listing left out, after its summary; `more`: the hits
// counted but not listed.
std::string Report::State::levelled_notes(std::uint64_t more) const {
    const int decimals = std::max(site.tx_decimals, site.rx_decimals);
    std::string notes = listing_notes(listing, decimals);
    if (levelled.top > 0) {
        // The generic note speaks of report order; a levelled list is cut by margin.
        notes = listing_notes(Listing{0, listing.max_offset}, decimals);
        notes += "at most the " + std::to_string(levelled.top) +
                 " hits of the highest margins of each receiver are listed (--top); " + std::to_string(more) +
                 " more are counted above\n";
    }
    if (levelled.min_margin > -std::numeric_limits<double>::infinity())
        notes += "only the hits of a margin of at least " + decimals_text(levelled.min_margin) +
                 " dB, and those of unknown level, are listed and counted (--min-margin)\n";
    for (std::uint32_t r : split)
        notes += "the rows of " + rf::escaped(site.rx[r].name) + " are in margin order only in parts of " +
                 std::to_string(levelled.hold) + " (too many to hold at once)\n";
    return notes;
}

}  // namespace scan
