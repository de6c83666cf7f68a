// The table's lines: the columns aligned to widths known before the first
// hit, the formula with "·" and "−" in a UTF-8 locale, the level columns,
// and the line that says no hit was found.
#include "scan/lines.h"

#include "scan/line_parts.h"

#include <algorithm>
#include <cstring>

namespace scan {

using namespace line_parts;

// Lines up a table whose widths must be settled before its first line is written. The widths come
// either from real hits, through fit, or from bounds on what the site could give, through
// fit_site; merge joins partial results by maxima and minima, so their order does not matter.
// Numbers are held as extreme values for each count of decimals until settle turns them into
// widths, so settle belongs after the last fit or merge. table_head and table_line then pad to the
// same widths, and table_levels extends a finished line.
void TableWidths::merge(const TableWidths& o) {
    rx = std::max(rx, o.rx);
    formula = std::max(formula, o.formula);
    freq = std::max(freq, o.freq);
    offset = std::max(offset, o.offset);
    for (std::size_t d = 0; d < freq_most.size(); ++d) {
        freq_most[d] = std::max(freq_most[d], o.freq_most[d]);
        offset_most[d] = std::max(offset_most[d], o.offset_most[d]);
        offset_least[d] = std::min(offset_least[d], o.offset_least[d]);
    }
}

void TableWidths::settle() {
    // A number's width grows with its size at the same decimals, and a
    // negative one's by its sign.
    for (int d = 0; d < static_cast<int>(freq_most.size()); ++d) {
        if (freq_most[d] >= 0) freq = std::max(freq, rf::fixed_width(freq_most[d], d));
        // fit puts the same offset into both extremes, so once it has filled a slot the most is
        // never below the least; a slot where it is below holds no offset and is passed over.
        if (offset_most[d] >= offset_least[d])
            offset = std::max({offset, rf::fixed_width(offset_most[d], d), rf::fixed_width(offset_least[d], d)});
    }
}

std::size_t LineWriter::formula_width(const Terms& t) const {
    // Counted in columns, not bytes: three for the sign and spaces between two terms, one for a
    // leading minus, two for a digit and its dot. With one-letter names, 2·A − B gives 3 + 0 + (1
    // + 2) + 1 = 7.
    std::size_t w = 3 * (t.n - 1) + (t.k[0] < 0);
    for (int i = 0; i < t.n; ++i) w += tx_.width[t.tx[i]] + (std::abs(t.k[i]) > 1 ? 2 : 0);
    return w;
}

void LineWriter::fit(TableWidths& w, const Hit& h) const {
    if (format_ != Format::text) return;  // only the table aligns its columns
    const double product = product_of(site_, h);
    // An offset is shown with the finer decimals of product and receiver: 3 and 4 give 4.
    const int pd = product_decimals(h), od = std::max(pd, rx_decimals_[h.rx]);
    w.rx = std::max(w.rx, rx_.width[h.rx]);
    w.formula = std::max(w.formula, formula_width(terms(h, product)));
    w.freq_most[pd] = std::max(w.freq_most[pd], std::abs(product));
    w.offset_most[od] = std::max(w.offset_most[od], h.offset);
    w.offset_least[od] = std::min(w.offset_least[od], h.offset);
}

void LineWriter::fit_site(TableWidths& w, Orders orders, double max_offset) const {
    if (format_ != Format::text) return;
    // The highest order asked for, as the slack below is worked out once for it and the widest
    // bandwidth instead of for each order.
    int top = 2;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    double bw_max = 0;
    int pd = 0;  // the most decimals of any product
    for (std::size_t t = 0; t < site_.tx.size(); ++t) {
        bw_max = std::max(bw_max, site_.tx[t].bandwidth);
        pd = std::max(pd, tx_decimals_[t]);
    }
    for (std::size_t r = 0; r < site_.rx.size(); ++r) {
        const Station& rx = site_.rx[r];
        const double reach = std::min(max_offset, rf::window_slack(rx.freq, rx.bandwidth, bw_max, top));
        const int od = std::max(pd, rx_decimals_[r]);
        w.rx = std::max(w.rx, rx_.width[r]);
        // The bounds all go in under the most decimals of any transmitter, so a product with fewer
        // decimals still fits the column.
        w.freq_most[pd] = std::max(w.freq_most[pd], rx.freq + reach);
        w.offset_most[od] = std::max(w.offset_most[od], reach);
        w.offset_least[od] = std::min(w.offset_least[od], -reach);
    }
    // Two or three of the widest names, a leading sign, and "k·" before
    // each coefficient above 1.
    std::vector<std::size_t> names = tx_.width;
    std::sort(names.rbegin(), names.rend());
    // Filled up with zeros, so that names[1] and names[2] can be read on a site with fewer than
    // three transmitters.
    names.resize(3, 0);
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        // 4 is one separator and the sign. The coefficients' sizes add up to the order, so with
        // two terms order 2 has none above 1, order 3 one and order 4 or more up to two; the
        // three-term case below counts from order 3 likewise.
        if (site_.tx.size() >= 2) w.formula = std::max(w.formula, 4 + names[0] + names[1] + 2 * std::size_t(std::min(2, p - 2)));
        if (site_.tx.size() >= 3 && p >= 3)
            w.formula = std::max(w.formula, 7 + names[0] + names[1] + names[2] + 2 * std::size_t(std::min(3, p - 3)));
    }
}

std::string LineWriter::table_head(bool levels) const {
    const TableWidths& w = widths_;
    // Each pad is the width less the title's length, plus a gap of two. The sums are unsigned, so
    // a width must not be less than its title: 8 for the receiver, 7 for the product.
    std::string h = "receiver" + std::string(w.rx - 8 + 2, ' ') +
                    (kinds_.empty() ? std::string() : "kind" + std::string(kind_width - 4 + 2, ' ')) + "product" + std::string(w.formula - 7 + 2, ' ') +
                    "order" + std::string(w.freq - 4 + 2, ' ') + "freq" + std::string(w.offset - 6 + 2, ' ') + "offset";
    if (levels)
        h += std::string(2 + level_width - 5, ' ') + "level" + std::string(2 + margin_width - 6, ' ') + "margin  origin";
    return h + "\n";
}

char* LineWriter::table_line(char* at, const Hit& h, const LineParts& p) const {
    const TableWidths& w = widths_;
    at = rx_.table.put(at, h.rx);
    at = spaces(at, w.rx - rx_.width[h.rx] + 2);
    if (!kinds_.empty()) {
        const RowKind& k = kinds_[h.rx];
        const char* name = kind_name(k.kind);
        const std::size_t n = std::strlen(name);
        std::memcpy(at, name, n);
        at += n;
        std::size_t used = n;
        if (k.stage > 1) {
            *at++ = ' ';
            char* const from = at;
            at = put_int(at, k.stage);
            used += 1 + static_cast<std::size_t>(at - from);
        }
        // The min keeps the unsigned difference from wrapping when a kind and its stage are longer
        // than the column; the gap of two remains.
        at = spaces(at, kind_width - std::min(kind_width, used) + 2);
    }
    at = put_formula(at, p.t, !utf8_);
    // Four more than the gap, to set the single digit under the last letter of "order".
    at = spaces(at, w.formula - formula_width(p.t) + 2 + 4);
    *at++ = static_cast<char>('0' + h.order);
    at = spaces(at, 2);
    at = put_numbers(at, std::abs(p.product), h.offset, p.pd, p.od);
    if (p.self) at = put(at, "  self");
    *at++ = '\n';
    return at;
}

char* LineWriter::table_levels(char* end, const LevelCell& c) const {
    char* at = end - 1;  // over the '\n'
    if (c.state != LevelCell::unknown && c.valid) {
        at = spaces(at, 2);
        at = put_level_margin(at, c.level, c.margin);
    } else {
        // As wide as the two gaps, the level and the margin together, so the origin stays in its
        // column.
        at = spaces(at, 4 + level_width + margin_width);
    }
    at = spaces(at, 2);
    at = put(at, origin_of(c));
    if (c.partial) at = put(at, " partial");
    if (!c.valid) at = put(at, " invalid");
    *at++ = '\n';
    return at;
}

std::string no_hits_line(Orders orders) {
    std::string out = "no hits (orders searched: ";
    const char* sep = "";
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        out += sep + std::to_string(p);
        sep = ", ";
    }
    if (orders.split()) {
        out += "; three transmitters: ";
        sep = "";
        for (int p = 3; p <= 9; ++p) {
            if (!orders.has3(p)) continue;
            out += sep + std::to_string(p);
            sep = ", ";
        }
        // sep is still empty only if the loop added no order. Orders 2, 3 and 5 with three
        // transmitters at 3 alone read "2, 3, 5; three transmitters: 3".
        if (*sep == 0) out += "none";
    }
    return out + ")\n";
}

}  // namespace scan
