// The report: numbers in fixed point with std::to_chars, lines made in
// parallel pieces and handed on in order.
#include "scan/report.h"

#include "rf/format.h"
#include "scan/count.h"
#include "scan/findings.h"
#include "scan/lines.h"

#include <algorithm>
#include <array>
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
    std::span<const Hit> range(std::size_t b, std::size_t e) const { return hits.subspan(b, e - b); }
    std::vector<std::span<const Hit>> lists() const { return {hits}; }
};

// ... or the hits grouped by receiver through their index, each range
// gathered on the thread that writes it.
struct ByIndex {
    const Grouped& g;
    std::size_t size() const { return g.size(); }
    const std::vector<std::size_t>* groups() const { return &g.rx_start; }
    std::span<const Hit> range(std::size_t b, std::size_t e) const {
        thread_local std::vector<Hit> gathered;
        gathered.resize(e - b);
        for (std::size_t k = b; k < e; ++k) gathered[k - b] = g.hit(k);
        return gathered;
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
            w.at = lines.write(w.at, h, first);
            first = false;
        };
        const std::size_t begin = cuts[piece], end = cuts[piece + 1];
        if (!rx_start) {
            for (const Hit& h : source.range(begin, end)) line(h);
        } else {
            thread_local std::vector<std::uint32_t> order;
            const auto& start = *rx_start;
            std::size_t r = std::upper_bound(start.begin(), start.end(), begin) - start.begin() - 1;
            for (std::size_t at = begin; at < end; ++r) {
                const std::size_t b = start[r], e = start[r + 1], to = std::min(e, end);
                if (b >= begin && e <= end && e - b <= piece_hits) {
                    const auto group = source.range(b, e);
                    report_order(group, order);
                    for (std::size_t k = 0; k < e - b; ++k) line(group[order[k]]);
                } else {
                    for (const Hit& h : source.range(at, to)) line(h);
                }
                at = std::max(at, to);
            }
        }
        w.done();
    };
    ordered_output(cuts.size() - 1, pool, make, put);
}

// Receivers of more hits than a piece holds are put in order first, their
// index entries permuted, and written in several pieces.
void order_large_groups(Grouped& grouped, Pool& pool) {
    const auto& start = grouped.rx_start;
    const std::size_t piece_hits = piece_hits_for(grouped.size(), pool);
    std::vector<std::size_t> large;
    for (std::size_t r = 0; r + 1 < start.size(); ++r)
        if (start[r + 1] - start[r] > piece_hits) large.push_back(r);
    const ByIndex source{grouped};
    pool.run(large.size(), [&](std::size_t i) {
        const std::size_t b = start[large[i]], e = start[large[i] + 1];
        thread_local std::vector<std::uint32_t> order, index;
        report_order(source.range(b, e), order);
        index.assign(grouped.index.begin() + b, grouped.index.begin() + e);
        for (std::size_t k = 0; k < e - b; ++k) grouped.index[b + k] = index[order[k]];
    });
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

    // The table's head goes out with its first line: no hits give no table.
    void start() {
        if (started || format != Format::text) return;
        started = true;
        put(lines.head());
    }
    void count(const std::vector<std::span<const Hit>>& lists) {
        const Survey s = survey(site, lists, lines, pool);
        for (int o = 0; o < 10; ++o) counts.per_order[o] += s.per_order[o];
        for (std::size_t t = 0; t < s.per_tx.size(); ++t) counts.per_tx[t] += s.per_tx[t];
    }
};

Report::Report(const Site& site, Format format, std::optional<int> decimals, Orders orders, Pool& pool,
               std::function<void(std::string_view)> put, const Listing& listing)
    : s_(new State{site, format, orders, pool, std::move(put), listing,
                   LineWriter(site, format, decimals, rf::utf8_locale()), Survey{}}) {
    TableWidths widths;
    s_->lines.fit_site(widths, orders, listing.max_offset);
    s_->lines.set_widths(widths);
    s_->counts.per_tx.assign(site.tx.size(), 0);
    // CSV's header and the JSON document's opening at once, whatever comes.
    if (format == Format::csv || format == Format::json) s_->put(s_->lines.head());
}

Report::~Report() = default;

void Report::add(std::span<const Hit> hits) {
    if (hits.empty()) return;
    const InOrder source{hits};
    s_->count(source.lists());
    s_->start();
    write_lines(source, s_->lines, s_->total == 0, s_->pool, s_->put);
    s_->total += hits.size();
}

void Report::add(Grouped& grouped) {
    if (grouped.size() == 0) return;
    const ByIndex source{grouped};
    s_->count(source.lists());
    s_->start();
    order_large_groups(grouped, s_->pool);
    write_lines(source, s_->lines, s_->total == 0, s_->pool, s_->put);
    s_->total += grouped.size();
}

void Report::add_findings(const std::vector<Finding>& findings, int decimals, std::string kind_lines,
                          std::string kind_members) {
    State& s = *s_;
    s.kind_lines = std::move(kind_lines);
    s.kind_members = std::move(kind_members);
    if (findings.empty()) return;
    if (s.format == Format::text) {
        s.put(findings_table(s.site, findings, decimals, rf::utf8_locale()));
    } else {
        std::string text;
        for (const Finding& f : findings)
            text += finding_line(s.site, f, s.format, decimals, nothing_written() && text.empty());
        s.put(text);
    }
    s.findings += findings.size();
}

void Report::add_lines(std::string_view text, std::size_t lines) {
    if (!text.empty()) s_->put(text);
    s_->findings += lines;
}

bool Report::nothing_written() const { return s_->total == 0 && s_->findings == 0; }

bool Report::has_summary() const { return s_->format == Format::text || s_->format == Format::json; }

void Report::finish(const Summary* exact) {
    State& s = *s_;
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
