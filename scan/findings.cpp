// The findings of the mechanisms besides intermodulation as the report
// writes them, their counts by kind, and the self hits left out of the
// intermodulation counts.
#include "scan/findings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "rf/format.h"
#include "scan/lines.h"
#include "scan/summary_parts.h"

namespace scan {

namespace {

// The station in the receiver column: the receiver, or for a pair of
// transmitters closer than the spacing, the lower one.
const Station& victim_of(const Site& site, const Finding& f) {
    // Without a receiver the finding is read as a pair of transmitters, so tx[1] must then hold a
    // station of site.tx.
    return f.rx != no_station ? site.rx[f.rx] : site.tx[f.tx[1]];
}

// The transmitters taking part and their coefficients, as the CSV and
// JSON terms: k·A of a harmonic, A − B of an IF spacing, A alone otherwise.
std::vector<std::pair<std::uint32_t, int>> terms_of(const Finding& f) {
    // For kinds without terms the list is empty: finding_line then writes three blank pairs in CSV
    // and an empty "terms" array in JSON. A third harmonic of A gives {A, 3}, an IF spacing {A, 1}
    // and {B, -1}.
    switch (f.kind) {
        case Kind::harmonic: return {{f.tx[0], f.order}};
        case Kind::if_spacing: return {{f.tx[0], 1}, {f.tx[1], -1}};
        case Kind::lo:
        case Kind::overload: return {};
        default: return {{f.tx[0], 1}};
    }
}

std::string pad_right(const std::string& s, std::size_t width) {
    // The min keeps the unsigned subtraction from wrapping: text already wider than the column
    // gets no blanks and is not cut. Width 5 gives "ab" three blanks, width 2 gives "abcd" none.
    // Widths are those on the display, not bytes.
    return s + std::string(width - std::min(width, rf::display_width(s)), ' ');
}
std::string pad_left(const std::string& s, std::size_t width) {
    return std::string(width - std::min(width, rf::display_width(s)), ' ') + s;
}

// A levelled finding's level and margin, as the intermodulation rows show them.
bool levelled(const Finding& f) { return !std::isnan(f.level); }
std::string level_text(double v) { return fixed_text(v, 1); }
const char* origin_of(const Finding& f) { return f.kind == Kind::blocking ? "rx" : "tx"; }

}  // namespace

// A self finding that is not counted goes into self_left_out alone, so it shows up in neither the
// kinds nor the harmonic orders.
FindingCounts count_findings(const std::vector<Finding>& findings, bool count_self) {
    FindingCounts c;
    for (const Finding& f : findings) {
        if (f.self && !count_self) {
            ++c.self_left_out;
            continue;
        }
        ++c.by_kind[static_cast<int>(f.kind)];
        // The bound keeps the index within orders 0 to 9. A harmonic of order 10 or more still
        // counts under its kind, so the orders can add up to less than the kind's count.
        if (f.kind == Kind::harmonic && f.order < 10) ++c.harmonic_by_order[f.order];
    }
    return c;
}

int finding_decimals(const Site& site, std::optional<int> decimals) {
    // A number that was asked for wins over the site's own, but is brought into range: -1 becomes
    // 0.
    if (decimals) return std::clamp(*decimals, 0, rf::max_decimals);
    bool any_if = false;
    for (const auto& r : site.rx) any_if = any_if || !r.conversions.empty();
    // Halving an IF can take one more decimal, as 10.7 / 2 = 5.35, hence the added one, which
    // applies once any receiver has conversions. With 4 decimals for transmitters, 3 for receivers
    // and 1 for IFs the result is max(4, 3, 2) = 4.
    return std::min(std::max({site.tx_decimals, site.rx_decimals, any_if ? site.if_decimals + 1 : 0}),
                    rf::max_decimals);
}

std::string findings_table(const Site& site, const std::vector<Finding>& findings, int decimals, bool utf8) {
    // One levelled finding is enough to give the whole table the two columns; the rows of the
    // others leave them blank.
    if (findings.empty()) return {};
    // Levelled findings add their level and margin.
    const bool levels = std::any_of(findings.begin(), findings.end(), levelled);
    std::vector<std::array<std::string, 9>> rows;
    // The heading is row 0, so that its words count in the column widths too. From here on row i
    // belongs to findings[i - 1].
    rows.push_back({"receiver", "kind", "source", "order", "freq", "offset", "stage", levels ? "level" : "",
                    levels ? "margin" : ""});
    for (const Finding& f : findings)
        rows.push_back({rf::escaped(victim_of(site, f).name), kind_name(f.kind), rf::escaped(finding_source(site, f, !utf8)),
                        f.order ? std::to_string(f.order) : "", fixed_text(f.freq, decimals), fixed_text(f.offset, decimals),
                        f.stage ? std::to_string(f.stage) : "", levelled(f) ? level_text(f.level) : "",
                        levelled(f) ? level_text(f.margin) : ""});
    // All rows are built before any is written, since a column's width is known only after its
    // last cell.
    std::array<std::size_t, 9> w{};
    for (const auto& row : rows)
        for (int k = 0; k < 9; ++k) w[k] = std::max(w[k], rf::display_width(row[k]));
    std::string out = "\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Names and kinds line up on the left, numbers on the right, so that with equal decimals
        // the points stand under each other.
        std::string line = pad_right(row[0], w[0]) + "  " + pad_right(row[1], w[1]) + "  " + pad_right(row[2], w[2]) +
                           "  " + pad_left(row[3], w[3]) + "  " + pad_left(row[4], w[4]) + "  " +
                           pad_left(row[5], w[5]) + "  " + pad_left(row[6], w[6]);
        if (levels) line += "  " + pad_left(row[7], w[7]) + "  " + pad_left(row[8], w[8]);
        // Added before the trailing blanks are cut, so the mark stands in one column even where
        // the stage or the level is blank.
        if (i > 0 && findings[i - 1].self) line += "  self";
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

namespace {

// Both fit_findings and finding_table_line take the name from here. If only one of them shortened
// it, the measured width would no longer fit the printed text.
std::string table_name(const Station& s, bool utf8) { return rf::shown_text(s.name, 40, utf8 ? "\xE2\x80\xA6" : "..."); }

}  // namespace

// Widths are only ever raised, so what the caller has already fitted for other rows of the table
// stays. The frequency and offset widths are left as they come.
void fit_findings(const Site& site, const std::vector<Finding>& findings, bool utf8, TableWidths& widths) {
    for (const Finding& f : findings) {
        widths.rx = std::max(widths.rx, rf::display_width(table_name(victim_of(site, f), utf8)));
        widths.formula = std::max(widths.formula, rf::display_width(rf::escaped(finding_source(site, f, !utf8))));
    }
}

std::string finding_table_line(const Site& site, const Finding& f, int decimals, bool utf8, const TableWidths& w,
                               std::size_t kind_width) {
    // A harmonic passes stage 0 to the kind's text, whatever its stage field holds; its order has
    // a column of its own. The source is escaped just as fit_findings measured it.
    std::string line = pad_right(table_name(victim_of(site, f), utf8), w.rx) + "  " +
                       pad_right(LineWriter::kind_text(f.kind, f.kind == Kind::harmonic ? 0 : f.stage), kind_width) +
                       "  " + pad_right(rf::escaped(finding_source(site, f, !utf8)), w.formula) + "  " +
                       pad_left(f.order ? std::to_string(f.order) : "", 5) + "  " +
                       pad_left(fixed_text(f.freq, decimals), w.freq) + "  " +
                       pad_left(fixed_text(f.offset, decimals), w.offset);
    if (f.self) line += "  self";
    return line + "\n";
}

std::string finding_line(const Site& site, const Finding& f, Format format, int decimals, bool first,
                         const std::vector<std::uint32_t>* site_of_rx) {
    // In a register a levelled row ends with its receiver's site, as the
    // hits' rows do.
    const std::string site_field = site_of_rx && levelled(f) && f.rx != no_station
                                       ? std::to_string((*site_of_rx)[f.rx])
                                       : std::string();
    const Station& victim = victim_of(site, f);
    const auto terms = terms_of(f);
    const std::string source = finding_source(site, f, true);
    std::string out;
    if (format == Format::csv) {
        out = rf::csv_field(victim.name) + "," + fixed_text(victim.freq, decimals) + "," + rf::csv_field(source) + "," +
              (f.order ? std::to_string(f.order) : "") + "," + fixed_text(f.freq, decimals) + "," +
              fixed_text(f.offset, decimals);
        // There are always three pairs of name and coefficient, so the columns after them keep
        // their places. An IF spacing fills two, as "A,1,B,-1", and the third is two empty fields.
        for (std::size_t i = 0; i < 3; ++i)
            out += i < terms.size() ? "," + rf::csv_field(site.tx[terms[i].first].name) + "," +
                                          std::to_string(terms[i].second)
                                    : std::string(",,");
        // The comma before the stage is part of the self field's text, so a finding with stage 0
        // still has the column, left empty.
        out += std::string(",") + kind_name(f.kind) + (f.self ? ",true," : ",false,") +
               (f.stage ? std::to_string(f.stage) : "");
        // Only levelled rows have these fields. The fixed false and true stand where the JSON
        // object below has "partial" and "valid", and the path is that of the first transmitter
        // alone.
        if (levelled(f))
            out += "," + level_text(f.level) + "," + level_text(f.margin) + "," + origin_of(f) + ",false,true," +
                   rf::csv_field(path_text(site, std::span(f.tx, 1), f.rx, f.path));
        // The site is set only for levelled findings, so it always follows the level fields and
        // never slips into their place. Site 0 is the text "0", which is not empty.
        if (!site_field.empty()) out += "," + site_field;
        return out + "\n";
    }
    // The separator goes before the object, not after it, so no comma is left hanging at the
    // array's end. The caller must pass first = true for one object only in the whole array.
    if (format == Format::json) out = first ? "\n" : ",\n";
    out += "{\"rx\":" + rf::json_string(victim.name) + ",\"rx_freq\":" + fixed_text(victim.freq, decimals) +
           ",\"product\":" + rf::json_string(source);
    // JSON leaves out an order or stage of 0, where CSV keeps an empty field.
    if (f.order) out += ",\"order\":" + std::to_string(f.order);
    out += ",\"freq\":" + fixed_text(f.freq, decimals) + ",\"offset\":" + fixed_text(f.offset, decimals) + ",\"terms\":[";
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const Station& t = site.tx[terms[i].first];
        out += std::string(i ? "," : "") + "{\"tx\":" + rf::json_string(t.name) + ",\"freq\":" +
               fixed_text(t.freq, decimals) + ",\"k\":" + std::to_string(terms[i].second) + "}";
    }
    out += "],\"kind\":\"" + std::string(kind_name(f.kind)) + "\",\"self\":" + (f.self ? "true" : "false");
    if (f.stage) out += ",\"stage\":" + std::to_string(f.stage);
    if (levelled(f))
        out += ",\"level\":" + level_text(f.level) + ",\"margin\":" + level_text(f.margin) + ",\"origin\":\"" +
               origin_of(f) + "\",\"partial\":false,\"valid\":true,\"path\":" +
               rf::json_string(path_text(site, std::span(f.tx, 1), f.rx, f.path));
    if (!site_field.empty()) out += ",\"site\":" + site_field;
    out += "}";
    if (format == Format::jsonl) out += "\n";
    return out;
}

namespace {

// The sequence here is the one in which both the text and the JSON counts name the kinds.
// Intermodulation is not among them: its count is handed in by the caller.
const Kind other_kinds[] = {Kind::harmonic, Kind::image, Kind::half_if, Kind::lo, Kind::if_spacing, Kind::spacing,
                            Kind::overload};

// The top order of the search, which bounds the harmonics' breakdown: orders 3 and 5 give 5, and
// no order at all gives 0.
int highest(Orders orders) {
    int top = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    return top;
}

}  // namespace

std::string kind_counts_text(const FindingCounts& c, std::uint64_t im, std::uint64_t self_hits, Orders orders) {
    std::string out = "by kind: im " + std::to_string(im);
    for (Kind k : other_kinds) {
        if (k == Kind::overload && c.by_kind[static_cast<int>(k)] == 0) continue;  // only levels find them
        out += std::string(", ") + kind_name(k) + " " + std::to_string(c.by_kind[static_cast<int>(k)]);
        // The breakdown by order follows the harmonics only, and only when there are some to break
        // down.
        if (k != Kind::harmonic || c.by_kind[static_cast<int>(k)] == 0) continue;
        out += " (" + by_order_text(c.harmonic_by_order, orders_up_to(highest(orders))) + ")";
    }
    out += "\n";
    if (self_hits + c.self_left_out > 0)
        out += "on a station they come from, listed but not counted (--self counts them): " +
               std::to_string(self_hits) + " hits, " + std::to_string(c.self_left_out) + " findings\n";
    return out;
}

// The text starts with a comma, as it continues an object that already has a member and is still
// open. Unlike the text form, it gives the harmonics' orders and the left-out counts even when
// they are zero.
std::string kind_counts_json(const FindingCounts& c, std::uint64_t im, std::uint64_t self_hits, Orders orders) {
    std::string out = ",\"by_kind\":{\"im\":" + std::to_string(im);
    for (Kind k : other_kinds)
        if (k != Kind::overload || c.by_kind[static_cast<int>(k)] > 0)
            out += std::string(",\"") + kind_name(k) + "\":" + std::to_string(c.by_kind[static_cast<int>(k)]);
    out += "},\"harmonics_by_order\":" + by_order_json(c.harmonic_by_order, orders_up_to(highest(orders)));
    return out + ",\"self_left_out\":{\"hits\":" + std::to_string(self_hits) +
           ",\"findings\":" + std::to_string(c.self_left_out) + "}";
}

}  // namespace scan

namespace scan {

namespace {

// The windows of the site in pieces that one search takes.
template <class F>
void by_window_chunks(const std::vector<ResponseWindow>& windows, const F& f) {
    // One search takes at most max_stations receivers, and each window becomes one. Twice that
    // many windows and one more make three calls, the last with a single window; no windows make
    // none. The spans point into `windows`, which must stay unchanged meanwhile.
    for (std::size_t at = 0; at < windows.size(); at += max_stations) {
        const std::size_t n = std::min<std::size_t>(max_stations, windows.size() - at);
        f(std::span<const ResponseWindow>(windows.data() + at, n));
    }
}

// The windows of a chunk as receivers, and the site they are of.
struct ResponseSite {
    // Two numberings meet here. A hit's rx is a place in site.rx and equally in windows;
    // windows[rx].rx is the receiver's place in real.rx. The real site and the windows are only
    // referred to and must outlive this.
    const Site& real;
    Site site;
    std::span<const ResponseWindow> windows;
};

// The widths of the response products' table, known before the first line
// as for the hits: as wide as any product of the chunk can need.
struct ResponseColumns {
    // The starting widths are the lengths of the headings "receiver", "product", "freq" and
    // "offset".
    std::size_t rx = 8, formula = 7, freq = 4, offset = 6;
};

ResponseColumns response_columns(const ResponseSite& rs, const LineWriter& lines, const Scope& scope, int decimals) {
    TableWidths fit;
    lines.fit_site(fit, scope.orders, scope.max_offset);
    ResponseColumns c;
    c.formula = fit.formula;
    double bw_max = 0;
    for (const auto& t : rs.real.tx) bw_max = std::max(bw_max, t.bandwidth);
    int top = 2;
    for (int p = 2; p <= 9; ++p)
        if (scope.orders.has(p)) top = p;
    for (std::size_t w = 0; w < rs.windows.size(); ++w) {
        const Station& r = rs.real.rx[rs.windows[w].rx];
        c.rx = std::max(c.rx, rf::display_width(rf::escaped(r.name)));
        const Station& as_rx = rs.site.rx[w];
        // The widest bandwidth and the highest order are taken together for the farthest offset a
        // product can have, capped by the scope's limit. A window at 100 with a reach of 0.05 and
        // 3 decimals needs 7 characters for "100.050" and 6 for "-0.050"; the negative end is
        // measured because of its sign.
        const double reach = std::min(scope.max_offset, window_slack(as_rx.freq, as_rx.bandwidth, bw_max, top));
        c.freq = std::max(c.freq, fixed_text(as_rx.freq + reach, decimals).size());
        c.offset = std::max(c.offset, fixed_text(-reach, decimals).size());
    }
    return c;
}

// The fixed gaps match response_line: kind is padded to 7 and followed by two blanks, order and
// stage take 5. Change both together.
std::string response_head(const ResponseColumns& c) {
    return "\n" + pad_right("receiver", c.rx) + "  kind     " + pad_right("product", c.formula) + "  order  " +
           pad_left("freq", c.freq) + "  " + pad_left("offset", c.offset) + "  stage\n";
}

// A response product's line in the output's format; first: the document's
// first object (JSON's comma).
std::string response_line(const ResponseSite& rs, const LineWriter& lines, const Hit& h, const ResponseOutput& out,
                          const ResponseColumns& c, bool first) {
    // The name and frequency shown are the real receiver's, while the offset was found against the
    // window's receiver in rs.site. The product's frequency less rx_freq therefore need not equal
    // the offset.
    const ResponseWindow& w = rs.windows[h.rx];
    const Station& real = rs.real.rx[w.rx];
    const bool self = is_self(rs.site, h);
    // A product's sum can come out negative; its frequency is the magnitude, so -151.2 is written
    // as 151.2.
    const double product = std::abs(product_of(rs.site, h));
    const std::string formula = lines.formula(h);
    const char* kind = kind_name(w.kind);
    const int d = out.decimals;
    if (out.format == Format::text)
        return pad_right(rf::escaped(real.name), c.rx) + "  " + pad_right(kind, 7) + "  " +
               pad_right(rf::escaped(formula), c.formula) + "  " +
               pad_left(std::to_string(h.order), 5) + "  " + pad_left(fixed_text(product, d), c.freq) + "  " +
               pad_left(fixed_text(h.offset, d), c.offset) + "  " + pad_left(std::to_string(w.stage), 5) +
               (self ? "  self" : "") + "\n";
    const Terms t = lines.terms(h);
    std::string text;
    if (out.format == Format::csv) {
        text = rf::csv_field(real.name) + "," + fixed_text(real.freq, d) + "," + rf::csv_field(formula) + "," +
               std::to_string(h.order) + "," + fixed_text(product, d) + "," + fixed_text(h.offset, d);
        // Three pairs again, so that these rows share the column places of finding_line's.
        for (int i = 0; i < 3; ++i)
            text += i < t.n ? "," + rf::csv_field(rs.site.tx[t.tx[i]].name) + "," + std::to_string(t.k[i])
                            : std::string(",,");
        return text + "," + kind + (self ? ",true," : ",false,") + std::to_string(w.stage) + "\n";
    }
    if (out.format == Format::json) text = first ? "\n" : ",\n";
    text += "{\"rx\":" + rf::json_string(real.name) + ",\"rx_freq\":" + fixed_text(real.freq, d) +
            ",\"product\":" + rf::json_string(formula) + ",\"order\":" + std::to_string(h.order) +
            ",\"freq\":" + fixed_text(product, d) + ",\"offset\":" + fixed_text(h.offset, d) + ",\"terms\":[";
    for (int i = 0; i < t.n; ++i)
        text += std::string(i ? "," : "") + "{\"tx\":" + rf::json_string(rs.site.tx[t.tx[i]].name) + ",\"freq\":" +
                fixed_text(rs.site.tx[t.tx[i]].freq, d) + ",\"k\":" + std::to_string(t.k[i]) + "}";
    text += std::string("],\"kind\":\"") + kind + "\",\"self\":" + (self ? "true" : "false") +
            ",\"stage\":" + std::to_string(w.stage) + "}";
    if (out.format == Format::jsonl) text += "\n";
    return text;
}

}  // namespace

void stream_response_products(const Site& site, const Scope& scope, Pool& pool, const ResponseOutput& out,
                              bool first, const std::function<void(std::string_view, std::size_t)>& put,
                              FindingCounts& counts) {
    // Each receiver's windows together, receivers in their report order:
    // the windows by their receiver's rank, and searched in that order
    // (each window ranked by its place), a batch's groups written so.
    std::vector<ResponseWindow> windows = response_windows(site);
    const std::vector<std::uint32_t> rank = receiver_ranks(site);
    // The sort must be stable, so that a receiver's windows keep the sequence response_windows
    // gave them.
    std::stable_sort(windows.begin(), windows.end(),
                     [&](const ResponseWindow& a, const ResponseWindow& b) { return rank[a.rx] < rank[b.rx]; });
    by_window_chunks(windows, [&](std::span<const ResponseWindow> chunk) {
        const ResponseSite rs{site, response_site(site, chunk), chunk};
        const LineWriter lines(rs.site, out.format, out.decimals, out.utf8);
        // Widths are worked out for each chunk, which is why each chunk in text form has its own
        // heading. It goes out with the chunk's first batch.
        const ResponseColumns columns = response_columns(rs, lines, scope, out.decimals);
        std::vector<std::uint32_t> in_order(chunk.size());
        std::iota(in_order.begin(), in_order.end(), 0u);
        Scope by_receiver = scope;
        by_receiver.rank = in_order;
        bool head_out = false;
        stream_hits(rs.site, by_receiver, pool, [&](Grouped& g) {
            std::string text;
            std::size_t n = 0;
            if (out.format == Format::text && !head_out) {
                text = response_head(columns);
                head_out = true;
            }
            std::vector<std::size_t> groups;
            // Equal neighbouring starts mean an empty group: starts 0, 3, 3, 5 leave groups 0 and
            // 2. Empty ones must go before the sort below, which reads each group's first hit.
            for (std::size_t r = 0; r + 1 < g.rx_start.size(); ++r)
                if (g.rx_start[r + 1] > g.rx_start[r]) groups.push_back(r);
            std::sort(groups.begin(), groups.end(),
                      [&](std::size_t a, std::size_t b) { return g.hit(g.rx_start[a]).rx < g.hit(g.rx_start[b]).rx; });
            std::vector<Hit> group;
            for (std::size_t r : groups) {
                group.clear();
                for (std::size_t k = g.rx_start[r]; k < g.rx_start[r + 1]; ++k) group.push_back(g.hit(k));
                put_in_order(group);
                for (const Hit& h : group) {
                    // A batch may hold millions: its text goes out a megabyte at a time.
                    if (text.size() >= (1u << 20)) {
                        // The count handed over is that of the product lines in this piece, the
                        // heading not included. Flushing before a line is added means that the
                        // last piece is empty only if the batch had no hits.
                        put(text, n);
                        text.clear();
                        n = 0;
                    }
                    const ResponseWindow& w = chunk[h.rx];
                    // A self hit is written either way; count_self decides only whether it counts
                    // under its kind.
                    if (!is_self(rs.site, h) || out.count_self) ++counts.by_kind[static_cast<int>(w.kind)];
                    text += response_line(rs, lines, h, out, columns, first);
                    ++n;
                    // The flag lives outside the chunks and batches, so one array runs through all
                    // of them with a single object lacking the comma.
                    first = false;
                }
            }
            put(text, n);
        });
    });
}

void count_response_products(const Site& site, Orders orders, Pool& pool, FindingCounts& counts) {
    const std::vector<ResponseWindow> windows = response_windows(site);
    by_window_chunks(windows, [&](std::span<const ResponseWindow> chunk) {
        const Summary s = count_summary(response_site(site, chunk), orders, pool, 0);
        // Place w in by_rx is window w of the chunk, whose kind gets the hits. This adds to the
        // same counts as stream_response_products, so running both on one FindingCounts would
        // count the products twice. No ranking is needed, as sums do not depend on the order.
        for (std::size_t w = 0; w < chunk.size(); ++w) counts.by_kind[static_cast<int>(chunk[w].kind)] += s.by_rx[w];
    });
}

}  // namespace scan
