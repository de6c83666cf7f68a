// The report: the head at once, the lines of each batch of hits made in
// parallel pieces and handed on in order, the findings of the other
// mechanisms after them, and the summary at the end.  This is the report
// without levels; a levelled report's rows are ordered, tallied and
// written in report_levelled.cpp.
#include "scan/report.h"

#include <algorithm>
#include <cmath>
#include <cassert>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "rf/format.h"
#include "scan/count.h"
#include "scan/findings.h"
#include "scan/lines.h"
#include "scan/report_state.h"
#include "scan/searched_site.h"
#include "scan/summary.h"

namespace scan {

namespace {

// The listed hits counted by order and transmitter, in stretches of at
// most 65,536 hits, a few for each thread.
ListingCounts survey(const Site& site, const std::vector<std::span<const Hit>>& lists, Pool& pool) {
    std::vector<std::span<const Hit>> stretches;
    for (const auto& l : lists)
        for (std::size_t b = 0; b < l.size(); b += 65536)
            stretches.push_back(l.subspan(b, std::min<std::size_t>(65536, l.size() - b)));
    const std::size_t parts = std::min<std::size_t>(stretches.size(), 4 * std::size_t{pool.size()});
    std::vector<ListingCounts> part(parts);
    pool.run(parts, [&](std::size_t p) {
        ListingCounts& s = part[p];
        s.per_tx.assign(site.tx.size(), 0);
        for (std::size_t k = stretches.size() * p / parts; k < stretches.size() * (p + 1) / parts; ++k) {
            for (const Hit& h : stretches[k]) {
                ++s.per_order[h.order];
                for (int t = 0; t < h.terms; ++t) ++s.per_tx[h.tx[t]];
            }
        }
    });
    ListingCounts all;
    all.per_tx.assign(site.tx.size(), 0);
    for (const ListingCounts& s : part) {
        for (int o = 0; o < 10; ++o) all.per_order[o] += s.per_order[o];
        for (std::size_t t = 0; t < s.per_tx.size(); ++t) all.per_tx[t] += s.per_tx[t];
    }
    return all;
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
        auto line = [&](const Hit& h) { w.line(lines, line_max, h, first); };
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

}  // namespace

void Report::State::count(const std::vector<std::span<const Hit>>& lists) {
    if (listing.counted_apart) return;
    const ListingCounts s = survey(site, lists, pool);
    for (int o = 0; o < 10; ++o) counts.per_order[o] += s.per_order[o];
    for (std::size_t t = 0; t < s.per_tx.size(); ++t) counts.per_tx[t] += s.per_tx[t];
}

Report::Report(const Site& site, Format format, std::optional<int> decimals, Orders orders, Pool& pool,
               std::function<void(std::string_view)> put, const Listing& listing, const Levelled& levelled)
    : s_(new State{site, format, orders, pool, std::move(put), listing,
                   LineWriter(site, format, decimals, rf::utf8_locale()), ListingCounts{}}) {
    TableWidths widths;
    s_->lines.fit_site(widths, orders, listing.max_offset);
    s_->levelled = levelled;
    if (levelled.levels) {
        // Every row says its kind: a receiver's list holds them all.
        std::vector<LineWriter::RowKind> kinds(site.rx.size());
        if (levelled.searched)
            for (std::size_t r = 0; r < kinds.size(); ++r) {
                const auto& of = levelled.searched->of[r];
                kinds[r] = {of.kind, of.stage, &s_->whole_site().rx[of.rx]};
            }
        s_->lines.set_kinds(kinds);
        if (levelled.findings) fit_findings(s_->whole_site(), *levelled.findings, rf::utf8_locale(), widths);
    }
    s_->lines.set_widths(widths);
    s_->counts.per_tx.assign(site.tx.size(), 0);
    s_->lines.set_sites(levelled.site_of_rx);
    if (levelled.levels) s_->prepare_findings();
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
    if (s_->levelled.levels) return s_->add_levelled(grouped);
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
    // The findings follow every hit: the last receiver's rows, held in
    // case the next batch went on with it, are written first.
    if (s.levelled.levels && !s.levelled.summary_only) {
        s.flush_levelled(false);
        s.flush_levelled(true);
    }
    if (s.format == Format::text) {
        s.put(findings_table(of, findings, decimals, rf::utf8_locale()));
    } else {
        std::string text;
        for (const Finding& f : findings) {
            std::string line =
                finding_line(of, f, s.format, decimals, nothing_written() && text.empty(), s.lines.sites());
            // A finding its mechanism levels carries its own figures.
            text += s.levelled.levels && std::isnan(f.level) ? s.lines.with_level(std::move(line), LevelCell{}) : line;
        }
        s.put(text);
    }
    s.findings += findings.size();
}

void Report::add_lines(std::string_view text, std::size_t lines) {
    if (!text.empty()) s_->put(text);
    s_->findings += lines;
}

bool Report::nothing_written() const { return s_->total == 0 && s_->findings == 0; }

void Report::prepare_levelled(Grouped& batch, Pool& pool) { s_->prepare_levelled(batch, pool); }

bool Report::has_summary() const { return s_->has_summary(); }

void Report::finish(const Summary* exact) {
    State& s = *s_;
    if (s.levelled.levels) return s.finish_levelled();
    const int decimals = std::max(s.site.tx_decimals, s.site.rx_decimals);
    const std::string notes = listing_notes(s.listing, decimals);
    if (s.format == Format::text) {
        if (s.total == 0 && (!exact || exact->hits == 0) && s.findings == 0)
            s.put(no_hits_line(s.orders));
        else if (exact)
            s.put("\n" + summary_text(s.site, *exact, s.orders, decimals) + s.kind_lines + notes);
        else
            s.put(listing_summary_text(s.site, s.counts.per_order, s.counts.per_tx, s.total, s.orders) + s.kind_lines +
                  notes);
    }
    if (s.format == Format::json) {
        std::string object = exact ? summary_json(s.site, *exact, s.orders, decimals)
                                   : json_counts(s.total, s.counts.per_order, s.orders);
        object.insert(object.size() - 1, s.kind_members);
        s.put(json_close(object));
    }
}

void Report::cut_short() {
    State& s = *s_;
    if (s.levelled.levels && !s.levelled.summary_only) {
        s.flush_levelled(false);
        s.flush_levelled(true);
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
