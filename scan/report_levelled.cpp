// The levelled report: each batch's hits levelled and tallied, each
// receiver's rows put in margin order (made ahead on the search's threads
// when they can be), held while a receiver may go on in the next batch,
// written in parallel pieces, and the summary ranked by harm at the end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "rf/levels.h"
#include "scan/findings.h"
#include "scan/fix_list.h"
#include "scan/hit_levels.h"
#include "scan/ranking.h"
#include "scan/report_state.h"
#include "scan/searched_site.h"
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
        bool last;  // the list's last piece: the findings ranked after its rows too
    };
    std::vector<Piece> pieces;
    std::size_t all = 0;
    for (const auto& l : lists) all += l.size();
    const std::size_t piece_hits = piece_hits_for(all, pool);
    for (const auto& l : lists) {
        if (l.size() == 0 && !l.findings.empty()) pieces.push_back({&l, 0, 0, true});
        for (std::size_t b = 0; b < l.size(); b += piece_hits) {
            const std::size_t e = std::min(b + piece_hits, l.size());
            pieces.push_back({&l, b, e, e == l.size()});
        }
    }
    if (pieces.empty()) return;
    const bool json = lines.format() == Format::json;
    const std::size_t line_max = lines.line_max(), line_guess = lines.line_guess() + 64;
    ordered_output(pieces.size(), pool, [&](std::size_t p, Text& text) {
        const Piece& piece = pieces[p];
        const ReadyRows& list = *piece.list;
        text.reserve((piece.e - piece.b) * line_guess + line_max);
        Writer w(text);
        bool first = first_line && p == 0;
        auto line = [&](const Hit& h, const LevelCell& cell) { w.line(lines, line_max, h, first, cell); };
        // The findings ranked before row k (the first of them at or past the piece's first row).
        std::size_t f = static_cast<std::size_t>(
            std::lower_bound(list.finding_at.begin(), list.finding_at.end(), piece.b) - list.finding_at.begin());
        auto findings_to = [&](std::size_t k) {
            for (; f < list.findings.size() && list.finding_at[f] <= k; ++f) {
                std::string_view t = list.findings[f].line;
                if (first && json) t.remove_prefix(1);  // the document's first object has no comma
                w.room(t.size());
                w.put(t);
                first = false;
            }
        };
        if (const Grouped* batch = list.batch) {
            const LevelledRow* rows = list.rows.data();
            for (std::size_t k = piece.b; k < piece.e; ++k) {
                if (k + 8 < piece.e) __builtin_prefetch(&hit_at(*batch, rows[k + 8].at));
                findings_to(k);
                line(hit_at(*batch, rows[k].at), rows[k].cell);
            }
        } else {
            for (std::size_t k = piece.b; k < piece.e; ++k) {
                findings_to(k);
                line(list.copied[k].h, list.copied[k].cell);
            }
        }
        if (piece.last) findings_to(list.size());
        w.done();
    }, put);
}

// Whether a row of `a` comes before a finding of `b` in one receiver's
// list: by decreasing margin, unknown levels last, the hits first at a tie.
bool row_before(const LevelCell& a, const LevelCell& b) {
    if (b.state == LevelCell::unknown) return true;
    if (a.state == LevelCell::unknown) return false;
    return a.margin >= b.margin;
}

// A finding's level at its receiver, by its mechanism's rule (at: the
// receiver's row); nothing where the rule lacks a figure.
std::optional<rf::Level> finding_level(const rf::Levels& levels, rf::Levels::AtReceiver& at, const Finding& f) {
    switch (f.kind) {
        case Kind::harmonic: return levels.harmonic_level(at, f.tx[0], f.order);
        case Kind::image:
        case Kind::half_if: {
            // The carrier itself arrives in the window.
            const double arriving = levels.level_at(at, f.tx[0]);
            std::optional<rf::Level> carrier;
            if (!std::isnan(arriving)) carrier = rf::Level{arriving, rf::Origin::tx, false};
            return levels.response_level(at, carrier, f.kind == Kind::image);
        }
        case Kind::lo: return levels.lo_level(f.source, f.stage, f.rx);
        case Kind::if_spacing: return levels.if_spacing_level(at, f.tx[0], f.tx[1]);
        case Kind::spacing: return f.tx[0] != no_station ? levels.spacing_level(at, f.tx[0]) : std::nullopt;
        // Their own rules levelled them where they were found.
        case Kind::tx_noise: return rf::Level{f.level, rf::Origin::tx, false};
        case Kind::blocking: return rf::Level{f.level, rf::Origin::rx, false};
        case Kind::overload: {
            const double total = levels.input_total(f.rx);
            if (std::isnan(total)) return std::nullopt;
            return rf::Level{total, rf::Origin::rx, false};
        }
        case Kind::im: break;
    }
    return std::nullopt;
}

// A row's cell, with the figures its couplings used (`path`);
// `overloaded`: its receiver's input is past compression, where no level
// of the model holds.
LevelCell cell_of(const std::optional<rf::Level>& level, double margin, std::uint8_t path, bool overloaded) {
    if (!level) return {};
    return {float(level->level), float(margin),
            std::uint8_t(level->origin == rf::Origin::rx ? LevelCell::rx : LevelCell::tx), level->partial, path,
            level->valid && !overloaded};
}

HitTx finding_tx(const Finding& f) {
    auto tx = [](std::uint32_t t) { return t == no_station ? no_tx : t; };
    return {tx(f.tx[0]), tx(f.tx[1]), no_tx};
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
        t.size_for(whole_site());  // the tallies count by the whole site's stations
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
    const std::uint32_t rx = batch.hit(b).rx, whole = whole_rx(rx);
    const Kind kind = kind_at(rx);
    // A transmitter taken as a victim without receive figures has no level.
    const bool levelled_here = levelled.unlevelled.empty() || !levelled.unlevelled[whole];
    // A receiver of many hits here takes every transmitter's level
    // at once; one of a few, only those its hits ask for.
    if (levelled_here) levels.fill(row, rx, e - b >= site.tx.size() ? rf::Levels::Row::whole : rf::Levels::Row::lazy);
    const double threshold = levels.threshold(rx);
    const bool overloaded = levelled_here && levels.overloaded(rx);
    for (std::size_t k = b; k < e; ++k) {
        // The hits of a group lie scattered over the search's blocks.
        if (k + 16 < e) __builtin_prefetch(&batch.hit(k + 16));
        const std::uint32_t at = batch.index[k];
        const Hit& h = hit_at(batch, at);
        LevelledRow& out = rows[k];
        out = {at, {}};
        std::optional<rf::Level> level;
        if (levelled_here) {
            level = level_of(levels, row, h);
            // In a response window: what arrives, less the receiver's rejection.
            if (kind != Kind::im) level = levels.response_level(row, level, kind == Kind::image);
        }
        const double margin = level ? level->level - threshold : 0;
        if (level) {
            if (margin < levelled.min_margin) {
                out.cell.state = dropped;
                continue;
            }
            out.cell = cell_of(level, margin, path_of(levels, h, level->origin), overloaded);
        }
        if (!tallied) continue;
        // On a station it comes from: listed, counted only with --self (a
        // response window's, as the unlevelled listing does, not at all).
        if (!levelled.count_self && lines.is_self(h)) {
            if (kind == Kind::im) ++t.self_left_out;
            continue;
        }
        const Hit w = in_whole(h);
        if (kind == Kind::im)
            t.add(w, level, margin, sample, levelled.above_kept);
        else
            t.add_other(static_cast<int>(kind), w.rx, {w.tx[0], w.tx[1], w.terms == 3 ? w.tx[2] : no_tx}, level,
                        margin, sample, levelled.above_kept);
        if (level) t.count_path(out.cell.path);
    }
}

std::uint32_t Report::State::whole_rx(std::uint32_t rx) const {
    return levelled.searched ? levelled.searched->of[rx].rx : rx;
}

Kind Report::State::kind_at(std::uint32_t rx) const {
    return levelled.searched ? levelled.searched->of[rx].kind : Kind::im;
}

Hit Report::State::in_whole(const Hit& h) const {
    Hit w = h;
    w.rx = whole_rx(h.rx);
    if (!levelled.tx_of.empty())
        for (int i = 0; i < 3; ++i) w.tx[i] = levelled.tx_of[h.tx[i]];
    return w;
}

// ... then each receiver's rows put in order where they lie.
void Report::State::order_rows(const Grouped& batch, Pool& on, LevelledRow* rows, std::vector<LevelJob>& jobs) {
    const std::size_t top = levelled.top;
    const auto& start = batch.rx_start;
    jobs.clear();
    for (std::size_t r = 0; r + 1 < start.size(); ++r)
        if (start[r + 1] > start[r]) jobs.push_back({start[r], start[r + 1]});
    // A batch's groups come by frequency; a receiver's windows follow it
    // in the search's rank, which the batches keep.
    if (levelled.searched) {
        const auto& rank = levelled.searched->rank;
        std::sort(jobs.begin(), jobs.end(), [&](const LevelJob& a, const LevelJob& b) {
            return rank[batch.hit(a.b).rx] < rank[batch.hit(b.b).rx];
        });
    }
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
    auto whole_of = [&](std::size_t j) { return static_cast<int>(whole_rx(batch.hit(jobs[j].b).rx)); };
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const LevelJob& job = jobs[j];
        const int rx = whole_of(j);
        const std::span<const LevelledRow> ordered(made_rows + job.b, job.kept);
        // The batch's last receiver may go on in the next one, and the one
        // held from the batch before may go on here; a receiver whose
        // windows follow it has several lists to merge: those rows are
        // copied, to be held; the others are written from the batch.
        const bool to_hold = rx == held_rx || j + 1 == jobs.size() || whole_of(j + 1) == rx;
        if (rx != held_rx) flush_levelled(false);
        if (!to_hold) {
            to_ready({{}, ordered, &batch}, static_cast<std::uint32_t>(rx));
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
        if (!held.empty()) to_ready({std::move(held), {}, nullptr}, static_cast<std::uint32_t>(held_rx));
        held.clear();
        held_rx = -1;
    }
    // Rows of the batch cost no memory of their own: they wait for the
    // batch's end, and are written in one go.  Copies are written once a
    // million of them wait.
    std::size_t ready_hits = 0, copied = 0;
    for (const auto& l : ready) ready_hits += l.size() + l.findings.size(), copied += l.copied.size();
    if (ready.empty() || (!keep_held && copied < (std::size_t{1} << 20))) return;
    if (!levelled.summary_only) {
        start();
        write_ranked(ready, lines, total == 0, pool, put);
    }
    total += ready_hits;
    ready.clear();
}

// A receiver's rows ready to be written, with its findings ranked among
// them, after the findings of the receivers ranked before it that have no
// rows of their own.
void Report::State::to_ready(ReadyRows rows, std::uint32_t whole) {
    if (whole_rank.empty()) {  // no findings to place
        ready.push_back(std::move(rows));
        return;
    }
    findings_before(whole_rank[whole]);
    // Its findings go with its first part (a receiver written in parts).
    if (next_whole == whole_rank[whole]) {
        with_findings(rows, findings_at[whole]);
        ++next_whole;
    }
    ready.push_back(std::move(rows));
}

// The findings of the receivers before rank `rank` not yet written.
void Report::State::findings_before(std::size_t rank) {
    for (; next_whole < rank && next_whole < whole_by_rank.size(); ++next_whole) {
        const auto& list = findings_at[whole_by_rank[next_whole]];
        if (list.empty()) continue;
        ReadyRows only;
        with_findings(only, list);
        ready.push_back(std::move(only));
    }
}

// Each finding's place among the rows (in margin order), and the list cut
// to --top of every kind together.
void Report::State::with_findings(ReadyRows& rows, std::span<const FindingRow> findings) const {
    if (findings.empty()) return;
    std::size_t n = rows.size();
    std::vector<std::uint32_t> at;
    for (const FindingRow& f : findings) {
        std::size_t lo = 0, hi = n;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (row_before(rows.cell(mid), f.cell))
                lo = mid + 1;
            else
                hi = mid;
        }
        at.push_back(static_cast<std::uint32_t>(lo));
    }
    std::size_t kept = findings.size();
    if (const std::size_t top = levelled.top; top > 0 && n + kept > top) {
        kept = 0;
        while (kept < findings.size() && at[kept] + kept < top) ++kept;
        n = std::min(n, top - kept);
        if (rows.batch)
            rows.rows = rows.rows.first(n);
        else
            rows.copied.resize(n);
    }
    at.resize(kept);
    rows.findings = findings.first(kept);
    rows.finding_at = std::move(at);
}

FindingRow Report::State::finding_row(const Finding& f, const LevelCell& cell) const {
    const Site& whole = whole_site();
    const int d = levelled.finding_decimals;
    // The finding's own columns, its levels and path as the report found them.
    Finding bare = f;
    bare.level = bare.margin = std::numeric_limits<double>::quiet_NaN();
    std::string line = format == Format::text
                           ? finding_table_line(whole, f, d, rf::utf8_locale(), lines.widths(), LineWriter::kind_width)
                           : finding_line(whole, bare, format, d, false);
    line = lines.with_level(std::move(line), cell);
    const bool has_tx = f.tx[0] != no_station, has_rx = f.rx != no_station;
    line = lines.ended_with_path(std::move(line),
                                 has_rx && cell.state != LevelCell::unknown
                                     ? path_text(whole, std::span(f.tx, has_tx ? 1 : 0), f.rx, cell.path)
                                     : std::string());
    if (levelled.site_of_rx)
        line = lines.ended_with_site(std::move(line),
                                     f.rx != no_station ? (*levelled.site_of_rx)[f.rx]
                                     : (*levelled.site_of_tx)[f.tx[1] != no_station ? f.tx[1] : f.tx[0]]);
    return {std::move(line), cell};
}

void Report::State::prepare_findings() {
    const Site& whole = whole_site();
    if (levelled.rx_order.empty()) {
        whole_rank = receiver_ranks(whole);
        whole_by_rank.assign(whole_rank.size(), 0);
        for (std::uint32_t r = 0; r < whole_rank.size(); ++r) whole_by_rank[whole_rank[r]] = r;
    } else {
        whole_by_rank = levelled.rx_order;
        whole_rank.assign(whole.rx.size(), static_cast<std::uint32_t>(whole_by_rank.size()));
        for (std::uint32_t k = 0; k < whole_by_rank.size(); ++k) whole_rank[whole_by_rank[k]] = k;
    }
    findings_at.assign(whole.rx.size(), {});
    findings_tally.size_for(whole);
    if (!levelled.findings) return;
    const rf::Levels& levels = levelled.whole_levels ? *levelled.whole_levels : *levelled.levels;
    rf::Levels::AtReceiver row;
    // A receiver overloaded is a finding of its own: its input's total
    // over its compression point, ranked with the rest.
    std::vector<Finding> all = *levelled.findings;
    for (std::uint32_t r = 0; r < whole.rx.size(); ++r)
        if ((levelled.unlevelled.empty() || !levelled.unlevelled[r]) && levels.overloaded(r)) {
            Finding f;
            f.kind = Kind::overload;
            f.rx = r;
            f.freq = whole.rx[r].freq;
            all.push_back(f);
        }
    for (const Finding& f : all) {
        std::optional<rf::Level> level;
        double margin = 0;
        std::uint8_t path = f.path;
        const bool at_rx = f.rx != no_station;
        bool overloaded = false;
        if (at_rx && (levelled.unlevelled.empty() || !levelled.unlevelled[f.rx])) {
            levels.fill(row, f.rx);
            level = finding_level(levels, row, f);
            overloaded = f.kind != Kind::overload && levels.overloaded(f.rx);
            if (level)
                margin = level->level - (f.kind == Kind::overload ? levels.p1db(f.rx) : levels.threshold(f.rx));
            if (level && f.kind != Kind::tx_noise && f.kind != Kind::blocking && f.tx[0] != no_station) {
                const rf::Term term{f.tx[0], 1};
                path = levels.path_figures(f.rx, std::span(&term, 1), level->origin);
            }
        }
        if (level && margin < levelled.min_margin) continue;
        const LevelCell cell = cell_of(level, margin, level ? path : std::uint8_t{0}, overloaded);
        if (f.self && !levelled.count_self) {
            ++findings_self_left_out;
        } else {
            const int kind = static_cast<int>(f.kind);
            if (at_rx) {
                findings_tally.add_other(kind, f.rx, finding_tx(f), level, margin, sample,
                                         levelled.above_kept);
            } else {
                ++findings_tally.by_kind[kind];
                ++findings_tally.others;
            }
            if (f.kind == Kind::harmonic && f.order < 10) ++findings_tally.harmonic_by_order[f.order];
        }
        if (levelled.summary_only) continue;
        (at_rx ? findings_at[f.rx] : findings_after).push_back(finding_row(f, cell));
    }
    // In margin order, each receiver's; those of one margin as sorted.
    for (auto& list : findings_at)
        std::stable_sort(list.begin(), list.end(), [](const FindingRow& a, const FindingRow& b) {
            return row_before(a.cell, b.cell) && !row_before(b.cell, a.cell);
        });
}

void Report::State::finish_levelled() {
    flush_levelled(false);
    // The findings of the receivers after the last with rows, and those
    // at no receiver, after every receiver.
    findings_before(whole_by_rank.size());
    if (!findings_after.empty()) {
        ReadyRows after;
        after.findings = findings_after;
        after.finding_at.assign(findings_after.size(), 0);
        ready.push_back(std::move(after));
    }
    flush_levelled(true);
    const Site& site = whole_site();
    LevelTally all;
    all.size_for(site);
    tallies.push_back(std::move(findings_tally));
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
    // The rows by kind, as the unlevelled summary counts them.
    FindingCounts kinds;
    for (std::size_t k = 0; k < kinds.by_kind.size(); ++k) kinds.by_kind[k] = all.by_kind[k];
    kinds.harmonic_by_order = all.harmonic_by_order;
    kinds.self_left_out = findings_self_left_out;
    const bool by_kind = levelled.kind_counts || all.self_left_out > 0 || findings_self_left_out > 0;
    if (format == Format::text) {
        std::string out = levelled_summary_text(site, figures, orders, decimals);
        // The summary alone starts at the top, as the unlevelled one does.
        if (levelled.summary_only && out.starts_with('\n')) out.erase(0, 1);
        if (by_kind) out += kind_counts_text(kinds, all.hits, all.self_left_out, orders);
        put(out + part + levelled_notes(all.rows() - total));
    }
    if (format == Format::json) {
        std::string j = levelled_summary_json(site, figures, orders, decimals);
        if (by_kind) {
            // The self findings join the self hits' object that the summary has.
            const std::string hits = "\"self_left_out\":{\"hits\":" + std::to_string(all.self_left_out) + "}";
            const std::size_t at = j.find(hits);
            if (at != std::string::npos)
                j.replace(at, hits.size(), "\"self_left_out\":{\"hits\":" + std::to_string(all.self_left_out) +
                                               ",\"findings\":" + std::to_string(findings_self_left_out) + "}");
            std::string members = kind_counts_json(kinds, all.hits, all.self_left_out, orders);
            members.erase(members.find(",\"self_left_out\":"));
            j.insert(j.size() - 1, members);
        }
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
        notes += "the rows of " + rf::escaped(whole_site().rx[r].name) + " are in margin order only in parts of " +
                 std::to_string(levelled.hold) + " (too many to hold at once)\n";
    return notes;
}

}  // namespace scan
