// The report: numbers in fixed point with std::to_chars, lines made in
// parallel pieces and handed on in order.
#include "scan/report.h"

#include "rf/format.h"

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


const char* const middle_dot = "\xC2\xB7";  // ·
const char* const minus_sign = "\xE2\x88\x92";  // −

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

// Per-name texts made once: as they are, as JSON strings, their width.
struct Names {
    std::vector<std::string> plain, json, csv;
    std::vector<std::size_t> width;
    std::vector<bool> needs_quotes;  // in a CSV field
    std::size_t longest = 0;
    explicit Names(const std::vector<Station>& list) {
        for (const auto& s : list) {
            plain.push_back(s.name);
            json.push_back(json_string(s.name));
            csv.push_back(csv_field(s.name));
            needs_quotes.push_back(csv.back() != s.name);
            width.push_back(display_width(s.name));
            longest = std::max(longest, json.back().size());
        }
    }
};

struct Shown {
    int n = 0;
    int tx[3];
    int k[3];
};

Shown shown(const Hit& h, double product) {
    // Positive terms first, then input order: each term's place as one
    // number (negative?, transmitter, slot), sorted with min and max.
    const int sign = product < 0 ? -1 : 1;
    auto key = [&](int i) {
        return (std::uint32_t(sign * h.k[i] < 0) << 20 | std::uint32_t(h.tx[i]) << 2) | std::uint32_t(i);
    };
    std::uint32_t a = key(0), b = key(1), c = h.terms == 3 ? key(2) : ~0u;
    const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    a = std::min(lo, c);
    const std::uint32_t mid = std::max(lo, c);
    b = std::min(mid, hi);
    c = std::max(mid, hi);
    Shown s;
    s.n = h.terms;
    const std::uint32_t slots[3] = {a & 3, b & 3, c & 3};
    for (int i = 0; i < s.n; ++i) s.tx[i] = h.tx[slots[i]], s.k[i] = sign * h.k[slots[i]];
    return s;
}

std::size_t formula_width(const Hit& h, const Names& tx) {
    std::size_t w = 3 * (h.terms - 1);
    for (int i = 0; i < h.terms; ++i) w += tx.width[h.tx[i]] + (std::abs(h.k[i]) > 1 ? 2 : 0);
    return w;
}

void put_formula(Writer& w, const Shown& s, const Names& tx) {
    for (int i = 0; i < s.n; ++i) {
        if (i > 0) {
            w.put(' ');
            w.put(s.k[i] < 0 ? std::string_view(minus_sign) : std::string_view("+"));
            w.put(' ');
        }
        const int k = std::abs(s.k[i]);
        if (k > 1) {
            w.put(static_cast<char>('0' + k));
            w.put(middle_dot);
        }
        w.put(tx.plain[s.tx[i]]);
    }
}

void put_number(Writer& w, double v, int decimals) { w.at = write_fixed(w.at, v, decimals); }

void put_right(Writer& w, double v, int decimals, std::size_t width) {
    char buf[number_room];
    std::size_t n = write_fixed(buf, v, decimals) - buf;
    if (n < width) w.spaces(width - n);
    w.put(std::string_view(buf, n));
}

void put_int_right(Writer& w, long long v, std::size_t width) {
    char buf[24];
    std::size_t n = std::to_chars(buf, buf + sizeof buf, v).ptr - buf;
    if (n < width) w.spaces(width - n);
    w.put(std::string_view(buf, n));
}

std::size_t fixed_width(double v, int decimals) {
    char buf[number_room];
    return write_fixed(buf, v, decimals) - buf;
}

// What the table and the summary need to know of all hits.
struct Survey {
    std::size_t rx_width = 0, formula_width = 0;
    double freq_max = 0, offset_max = 0, offset_min = 0;
    std::array<std::size_t, 10> per_order{};
    std::vector<std::size_t> per_tx;
};

Survey survey(const Site& site, const std::vector<std::span<const Hit>>& lists, const Names& tx, const Names& rx,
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
                s.rx_width = std::max(s.rx_width, rx.width[h.rx]);
                s.formula_width = std::max(s.formula_width, formula_width(h, tx));
                s.freq_max = std::max(s.freq_max, std::abs(product_of(site, h)));
                s.offset_max = std::max(s.offset_max, h.offset);
                s.offset_min = std::min(s.offset_min, h.offset);
                ++s.per_order[h.order];
                for (int t = 0; t < h.terms; ++t) ++s.per_tx[h.tx[t]];
            }
        }
    });
    Survey all;
    all.per_tx.assign(site.tx.size(), 0);
    for (const Survey& s : part) {
        all.rx_width = std::max(all.rx_width, s.rx_width);
        all.formula_width = std::max(all.formula_width, s.formula_width);
        all.freq_max = std::max(all.freq_max, s.freq_max);
        all.offset_max = std::max(all.offset_max, s.offset_max);
        all.offset_min = std::min(all.offset_min, s.offset_min);
        for (int o = 0; o < 10; ++o) all.per_order[o] += s.per_order[o];
        for (std::size_t t = 0; t < s.per_tx.size(); ++t) all.per_tx[t] += s.per_tx[t];
    }
    return all;
}

std::string summary(const Site& site, const Survey& s, Orders orders, std::size_t total, const Names& tx,
                    const Listing& listing, int decimals) {
    std::string out = "\nhits by order:";
    const char* sep = " ";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + std::to_string(p) + ": " + std::to_string(s.per_order[p]);
        sep = ", ";
    }
    out += " (" + std::to_string(total) + " in all)\n";
    if (listing.max_offset < std::numeric_limits<double>::infinity()) {
        char buf[number_room];
        out += "only the hits within " + std::string(buf, write_fixed(buf, listing.max_offset, decimals)) +
               " of their receiver's frequency (--max-offset)\n";
    }
    if (listing.top > 0)
        out += "at most the " + std::to_string(listing.top) +
               " most serious hits of each receiver (--top): lowest order, then smallest |offset|\n";
    out += "transmitters by the hits they take part in:\n";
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



std::vector<std::pair<int, int>> shown_terms(const Site& site, const Hit& h) {
    Shown s = shown(h, product_of(site, h));
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < s.n; ++i) out.emplace_back(s.tx[i], s.k[i]);
    return out;
}

std::string formula(const Site& site, const Hit& h) {
    Names tx(site.tx);
    Text out;
    Writer w(out);
    w.room(formula_width(h, tx) * 4 + 64);
    put_formula(w, shown(h, product_of(site, h)), tx);
    w.done();
    return std::string(out.data(), out.size());
}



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

// How the lines are laid out: the table's columns as wide as any hit of
// the site can need, known before the first hit is found, so that the
// lines can go out as the hits come.
struct Layout {
    Format format;
    int decimals;
    Names tx, rx;
    std::size_t rx_w = 8, f_w = 7, freq_w = 4, off_w = 6, line_max = 0;
};

// The widest formula of the wanted orders from the site's widest names:
// two or three terms, and "k·" before each coefficient above 1.
std::size_t widest_formula(const Names& tx, Orders orders) {
    std::vector<std::size_t> w = tx.width;
    std::sort(w.rbegin(), w.rend());
    w.resize(3, 0);
    std::size_t most = 0;
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        if (tx.width.size() >= 2) most = std::max(most, 3 + w[0] + w[1] + 2 * std::size_t(std::min(2, p - 2)));
        if (tx.width.size() >= 3 && p >= 3)
            most = std::max(most, 6 + w[0] + w[1] + w[2] + 2 * std::size_t(std::min(3, p - 3)));
    }
    return most;
}

Layout layout_of(const Site& site, Format format, int decimals, Orders orders, double max_offset) {
    Layout l{format, std::clamp(decimals, 0, max_decimals), Names(site.tx), Names(site.rx)};
    int top = 2;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    double bw_max = 0;
    for (const auto& t : site.tx) bw_max = std::max(bw_max, t.bandwidth);
    for (std::size_t r = 0; r < site.rx.size(); ++r) {
        const Station& rx = site.rx[r];
        const double reach = std::min(max_offset, window_slack(rx.freq, rx.bandwidth, bw_max, top));
        l.rx_w = std::max(l.rx_w, l.rx.width[r]);
        l.freq_w = std::max(l.freq_w, fixed_width(rx.freq + reach, l.decimals));
        l.off_w = std::max({l.off_w, fixed_width(reach, l.decimals), fixed_width(-reach, l.decimals)});
    }
    l.f_w = std::max(l.f_w, widest_formula(l.tx, orders));
    // The longest line any hit can give, in bytes.
    l.line_max = 2 * l.rx.longest + 2 * (3 * l.tx.longest + 30) + l.rx_w + l.f_w + 3 * number_room + 200;
    return l;
}

std::string table_head(const Layout& l) {
    return "receiver" + std::string(l.rx_w - 8 + 2, ' ') + "product" + std::string(l.f_w - 7 + 2, ' ') + "order" +
           std::string(l.freq_w - 4 + 2, ' ') + "freq" + std::string(l.off_w - 6 + 2, ' ') + "offset\n";
}

// The lines of the source's hits.  Its groups, when it has them, are its
// receivers' hits, not yet in order: the pieces then hold whole groups of
// up to piece_hits hits, which they put in order themselves, and larger
// groups (in order already) cut into pieces of piece_hits.
template <class Source>
void write_lines(const Site& site, const Source& source, const Layout& layout, Pool& pool,
                 const std::function<void(std::string_view)>& put) {
    if (source.size() == 0) return;
    const std::vector<std::size_t>* rx_start = source.groups();
    const Format format = layout.format;
    const int decimals = layout.decimals;
    const Names &tx = layout.tx, &rx = layout.rx;
    const std::size_t rx_w = layout.rx_w, f_w = layout.f_w, freq_w = layout.freq_w, off_w = layout.off_w;
    const std::size_t line_max = layout.line_max;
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
    const std::size_t line_guess = rx.longest + 3 * tx.longest + freq_w + off_w + 40 +
                                   (format == Format::json ? 3 * tx.longest + 120 : 0);
    auto make = [&](std::size_t piece, Text& text) {
        text.reserve((cuts[piece + 1] - cuts[piece]) * line_guess + line_max);
        Writer w(text);
        auto line = [&](const Hit& h) {
            w.room(line_max);
            const double product = product_of(site, h);
            const Shown terms = shown(h, product);
            if (format == Format::json) {
                w.put("{\"rx\":");
                w.put(rx.json[h.rx]);
                w.put(",\"rx_freq\":");
                put_number(w, site.rx[h.rx].freq, decimals);
                w.put(",\"order\":");
                w.put(static_cast<char>('0' + h.order));
                w.put(",\"freq\":");
                put_number(w, std::abs(product), decimals);
                w.put(",\"offset\":");
                put_number(w, h.offset, decimals);
                w.put(",\"terms\":[");
                for (int t = 0; t < terms.n; ++t) {
                    w.put(t ? ",{\"tx\":" : "{\"tx\":");
                    w.put(tx.json[terms.tx[t]]);
                    w.put(",\"k\":");
                    w.at = std::to_chars(w.at, w.at + 4, terms.k[t]).ptr;
                    w.put('}');
                }
                w.put("]}\n");
            } else if (format == Format::csv) {
                w.put(rx.csv[h.rx]);
                w.put(',');
                char* start = w.at;
                put_formula(w, terms, tx);
                bool quote = false;
                for (int t = 0; t < terms.n; ++t) quote = quote || tx.needs_quotes[terms.tx[t]];
                if (quote) {
                    const std::string q = csv_field(std::string_view(start, w.at - start));
                    w.at = start;
                    w.room(q.size() + line_max);
                    w.put(q);
                }
                w.put(',');
                w.put(static_cast<char>('0' + h.order));
                w.put(',');
                put_number(w, std::abs(product), decimals);
                w.put(',');
                put_number(w, h.offset, decimals);
                w.put('\n');
            } else {
                w.put(rx.plain[h.rx]);
                w.spaces(rx_w - rx.width[h.rx] + 2);
                put_formula(w, terms, tx);
                w.spaces(f_w - formula_width(h, tx) + 2);
                put_int_right(w, h.order, 5);
                w.spaces(2);
                put_right(w, std::abs(product), decimals, freq_w);
                w.spaces(2);
                put_right(w, h.offset, decimals, off_w);
                w.put('\n');
            }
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
    const std::size_t pieces = cuts.size() - 1;
    ordered_output(pieces, pool, make, put);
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

}  // namespace

struct Report::State {
    const Site& site;
    Orders orders;
    Pool& pool;
    std::function<void(std::string_view)> put;
    Listing listing;
    Layout layout;
    Survey counts;
    std::size_t total = 0;
    bool started = false;

    // The header goes out with the first lines: no hits give no table.
    void start() {
        if (started) return;
        started = true;
        if (layout.format == Format::text) put(table_head(layout));
    }
    void count(const std::vector<std::span<const Hit>>& lists, std::size_t n) {
        const Survey s = survey(site, lists, layout.tx, layout.rx, pool);
        for (int o = 0; o < 10; ++o) counts.per_order[o] += s.per_order[o];
        for (std::size_t t = 0; t < s.per_tx.size(); ++t) counts.per_tx[t] += s.per_tx[t];
        total += n;
    }
};

Report::Report(const Site& site, Format format, int decimals, Orders orders, Pool& pool,
               std::function<void(std::string_view)> put, const Listing& listing)
    : s_(new State{site, orders, pool, std::move(put), listing,
                   layout_of(site, format, decimals, orders, listing.max_offset), Survey{}}) {
    s_->counts.per_tx.assign(site.tx.size(), 0);
    if (format == Format::csv && !listing.summary_only) s_->put("receiver,product,order,freq,offset\n");
}

Report::~Report() = default;

void Report::add(std::span<const Hit> hits) {
    if (hits.empty()) return;
    const InOrder source{hits};
    s_->count(source.lists(), hits.size());
    if (s_->listing.summary_only) return;
    s_->start();
    write_lines(s_->site, source, s_->layout, s_->pool, s_->put);
}

void Report::add(Grouped& grouped) {
    if (grouped.size() == 0) return;
    const ByIndex source{grouped};
    s_->count(source.lists(), grouped.size());
    if (s_->listing.summary_only) return;
    s_->start();
    order_large_groups(grouped, s_->pool);
    write_lines(s_->site, source, s_->layout, s_->pool, s_->put);
}

void Report::finish() {
    if (s_->layout.format != Format::text || (s_->total == 0 && !s_->listing.summary_only)) return;
    s_->put(summary(s_->site, s_->counts, s_->orders, s_->total, s_->layout.tx, s_->listing, s_->layout.decimals));
}

void write_report(const Site& site, std::span<const Hit> hits, Format format, int decimals, Orders orders,
                  Pool& pool, const std::function<void(std::string_view)>& put) {
    Report report(site, format, decimals, orders, pool, put);
    report.add(hits);
    report.finish();
}

void write_report(const Site& site, Grouped& grouped, Format format, int decimals, Orders orders, Pool& pool,
                  const std::function<void(std::string_view)>& put) {
    Report report(site, format, decimals, orders, pool, put);
    report.add(grouped);
    report.finish();
}

}  // namespace scan
