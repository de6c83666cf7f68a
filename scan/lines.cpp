// The hits' lines: written through a raw pointer into room made beforehand,
// the names' forms made once, so that tens of millions of lines cost little
// more than their bytes.
#include "scan/lines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>

#include "rf/format.h"
#include "scan/mechanisms.h"

namespace scan {

namespace {

const std::string_view middle_dot = "\xC2\xB7";    // ·
const std::string_view minus_sign = "\xE2\x88\x92";  // −

// Names longer than this are cut in the table (whole in CSV and JSON).
constexpr std::size_t table_name_most = 40;

char* put(char* at, std::string_view t) {
    std::memcpy(at, t.data(), t.size());
    return at + t.size();
}

char* spaces(char* at, std::size_t n) {
    std::memset(at, ' ', n);
    return at + n;
}

char* put_int(char* at, int v) { return std::to_chars(at, at + 12, v).ptr; }

using rf::fixed_width;

}  // namespace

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
        if (freq_most[d] >= 0) freq = std::max(freq, fixed_width(freq_most[d], d));
        if (offset_most[d] >= offset_least[d])
            offset = std::max({offset, fixed_width(offset_most[d], d), fixed_width(offset_least[d], d)});
    }
}

LineWriter::Names LineWriter::names_of(const std::vector<Station>& list, bool utf8) {
    Names n;
    for (const auto& s : list) {
        n.table.push_back(rf::cut_text(s.name, table_name_most, utf8 ? "\xE2\x80\xA6" : "..."));
        const std::string csv = rf::csv_field(s.name);
        n.needs_quotes.push_back(csv != s.name);
        n.csv.push_back(rf::csv_inner(s.name));
        n.json.push_back(rf::json_inner(s.name));
        n.width.push_back(rf::display_width(n.table.back()));
        n.longest = std::max({n.longest, n.table.back().size(), n.csv.back().size(), n.json.back().size()});
    }
    for (Slots* slots : {&n.table, &n.csv, &n.json}) slots->seal();
    return n;
}

void LineWriter::Slots::seal() {
    for (const auto& s : whole)
        if (s.size() > stride) return;
    strided.assign(whole.size() * stride, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i) std::memcpy(strided.data() + i * stride, whole[i].data(), whole[i].size());
}


LineWriter::LineWriter(const Site& site, Format format, std::optional<int> decimals, bool utf8)
    : site_(site),
      format_(format),
      decimals_(decimals),
      utf8_(utf8 && format == Format::text),
      tx_(names_of(site.tx, utf8_)),
      rx_(names_of(site.rx, utf8_)) {
    std::vector<std::uint32_t> order(site.tx.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return site.tx[a].name < site.tx[b].name; });
    tx_rank_.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) tx_rank_[order[i]] = static_cast<std::uint32_t>(i);
    auto decimals_of = [&](const Station& s) {
        if (decimals) return std::clamp(*decimals, 0, rf::max_decimals);
        return std::min(s.decimals >= 0 ? s.decimals : rf::decimals_of_value(s.freq), rf::max_decimals);
    };
    for (const auto& s : site.tx) tx_decimals_.push_back(decimals_of(s));
    // Ids below 0 are stations made by a program, distinct from every other.
    std::vector<int> ids;
    for (std::size_t t = 0; t < site.tx.size(); ++t) {
        tx_ids_.push_back(site.tx[t].id >= 0 ? site.tx[t].id : -1 - int(t));
        if (site.tx[t].id >= 0) ids.push_back(site.tx[t].id);
    }
    std::sort(ids.begin(), ids.end());
    for (std::size_t r = 0; r < site.rx.size(); ++r) {
        const int id = site.rx[r].id;
        rx_ids_.push_back(id >= 0 ? id : std::numeric_limits<int>::min() + int(r));
        shared_ = shared_ || (id >= 0 && std::binary_search(ids.begin(), ids.end(), id));
    }
    for (const auto& s : site.rx) rx_decimals_.push_back(decimals_of(s));
    std::size_t plain_tx = 0, plain_rx = 0;
    for (const auto& s : site.tx) plain_tx = std::max(plain_tx, s.name.size());
    for (const auto& s : site.rx) plain_rx = std::max(plain_rx, s.name.size());
    // Each name in each of its places, a quote or sign around each, and
    // every number at its longest.
    line_max_ = 2 * rx_.longest + 9 * (tx_.longest + 16) + 10 * rf::number_room + 320;
    line_guess_ = plain_rx + 3 * plain_tx + 60;
    if (format == Format::csv) line_guess_ += 3 * plain_tx + 40;
    if (format == Format::json || format == Format::jsonl) line_guess_ += 4 * plain_tx + 160;
    renew_id();
}

Terms LineWriter::terms(const Hit& h, double product) const {
    // Each term's place as one number (9 - |k|, name's rank, slot), sorted
    // with min and max.
    auto key = [&](int i) {
        return std::uint32_t(9 - std::abs(h.k[i])) << 20 | tx_rank_[h.tx[i]] << 2 | std::uint32_t(i);
    };
    std::uint32_t a = key(0), b = key(1), c = h.terms == 3 ? key(2) : ~0u;
    const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    a = std::min(lo, c);
    const std::uint32_t mid = std::max(lo, c);
    b = std::min(mid, hi);
    c = std::max(mid, hi);
    const int sign = product < 0 ? -1 : 1;
    Terms t;
    t.n = h.terms;
    const std::uint32_t slots[3] = {a & 3, b & 3, c & 3};
    for (int i = 0; i < t.n; ++i) t.tx[i] = h.tx[slots[i]], t.k[i] = sign * h.k[slots[i]];
    return t;
}

char* LineWriter::put_formula(char* at, const Terms& t, bool ascii) const {
    const auto& names = format_ == Format::text ? tx_.table : format_ == Format::csv ? tx_.csv : tx_.json;
    for (int i = 0; i < t.n; ++i) {
        if (i > 0) {
            *at++ = ' ';
            at = t.k[i] > 0 ? put(at, "+") : ascii ? put(at, "-") : put(at, minus_sign);
            *at++ = ' ';
        } else if (t.k[i] < 0) {
            at = ascii ? put(at, "-") : put(at, minus_sign);
        }
        const int k = std::abs(t.k[i]);
        if (k > 1) {
            *at++ = static_cast<char>('0' + k);
            at = ascii ? put(at, "*") : put(at, middle_dot);
        }
        at = names.put(at, t.tx[i]);
    }
    return at;
}

std::size_t LineWriter::formula_width(const Terms& t) const {
    std::size_t w = 3 * (t.n - 1) + (t.k[0] < 0);
    for (int i = 0; i < t.n; ++i) w += tx_.width[t.tx[i]] + (std::abs(t.k[i]) > 1 ? 2 : 0);
    return w;
}

int LineWriter::product_decimals(const Hit& h) const {
    int d = std::max(tx_decimals_[h.tx[0]], tx_decimals_[h.tx[1]]);
    return h.terms == 3 ? std::max(d, tx_decimals_[h.tx[2]]) : d;
}

std::string LineWriter::formula(const Hit& h) const {
    // The names whole, as CSV and JSON show them.
    const Terms t = terms(h);
    std::string out;
    for (int i = 0; i < t.n; ++i) {
        if (i > 0) out += t.k[i] > 0 ? " + " : utf8_ ? " \xE2\x88\x92 " : " - ";
        else if (t.k[i] < 0) out += utf8_ ? minus_sign : "-";
        const int k = std::abs(t.k[i]);
        if (k > 1) out += std::to_string(k) + (utf8_ ? "\xC2\xB7" : "*");
        out += site_.tx[t.tx[i]].name;
    }
    return out;
}

void LineWriter::fit(TableWidths& w, const Hit& h) const {
    if (format_ != Format::text) return;  // only the table aligns its columns
    const double product = product_of(site_, h);
    const int pd = product_decimals(h), od = std::max(pd, rx_decimals_[h.rx]);
    w.rx = std::max(w.rx, rx_.width[h.rx]);
    w.formula = std::max(w.formula, formula_width(terms(h, product)));
    w.freq_most[pd] = std::max(w.freq_most[pd], std::abs(product));
    w.offset_most[od] = std::max(w.offset_most[od], h.offset);
    w.offset_least[od] = std::min(w.offset_least[od], h.offset);
}

void LineWriter::fit_site(TableWidths& w, Orders orders, double max_offset) const {
    if (format_ != Format::text) return;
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
        w.freq_most[pd] = std::max(w.freq_most[pd], rx.freq + reach);
        w.offset_most[od] = std::max(w.offset_most[od], reach);
        w.offset_least[od] = std::min(w.offset_least[od], -reach);
    }
    // Two or three of the widest names, a leading sign, and "k·" before
    // each coefficient above 1.
    std::vector<std::size_t> names = tx_.width;
    std::sort(names.rbegin(), names.rend());
    names.resize(3, 0);
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        if (site_.tx.size() >= 2) w.formula = std::max(w.formula, 4 + names[0] + names[1] + 2 * std::size_t(std::min(2, p - 2)));
        if (site_.tx.size() >= 3 && p >= 3)
            w.formula = std::max(w.formula, 7 + names[0] + names[1] + names[2] + 2 * std::size_t(std::min(3, p - 3)));
    }
}

std::string LineWriter::head() const {
    switch (format_) {
        case Format::text: {
            const TableWidths& w = widths_;
            return "receiver" + std::string(w.rx - 8 + 2, ' ') + "product" + std::string(w.formula - 7 + 2, ' ') +
                   "order" + std::string(w.freq - 4 + 2, ' ') + "freq" + std::string(w.offset - 6 + 2, ' ') +
                   "offset\n";
        }
        case Format::csv:
            return "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage\n";
        case Format::json:
            return "{\"hits\": [";
        case Format::jsonl:
            break;
    }
    return {};
}

void LineWriter::renew_id() {
    static std::atomic<std::uint64_t> made{0};
    id_ = ++made;
}

namespace {

// A text that this thread wrote last for a writer and a key: copied when
// the same comes again instead of made anew.  On a raster a receiver's
// lines share a few frequencies and offsets (in report order in long
// runs, in margin order mixed), and in margin order its rows come in runs
// of one level and margin to the tenth.
struct TextMemo {
    static constexpr std::size_t most = 64;
    static_assert(most <= LineWriter::slack, "a move past a line's end stays within its slack");
    using Key = std::array<std::uint64_t, 3>;
    std::uint64_t writer = 0;  // LineWriter::id_; 0 for none
    Key key{};
    std::size_t size = 0;
    char text[most];
    // The text copied to `at` (line room allows the whole `most`) and its
    // end, or null when this is another's.
    char* put(char* at, std::uint64_t of, const Key& k) const {
        if (writer != of || key != k) return nullptr;
        std::memcpy(at, text, most);
        return at + size;
    }
    void keep(std::uint64_t of, const Key& k, const char* from, const char* to) {
        size = static_cast<std::size_t>(to - from);
        writer = size <= most ? of : 0;
        key = k;
        if (writer) std::memcpy(text, from, size);
    }
};

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The frequencies and offsets in a small table by their bits; the
// receiver's frequency and the level and margin one each.
thread_local TextMemo numbers_memo[16];
thread_local TextMemo receiver_memo, level_memo;

std::size_t memo_place(double product, double offset) {
    return ((bits_of(product) ^ (bits_of(offset) * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull) >> 60;
}

}  // namespace

char* LineWriter::put_rx_freq(char* at, std::size_t rx, int decimals) const {
    const TextMemo::Key key{rx, std::uint64_t(decimals), 0};
    if (char* end = receiver_memo.put(at, id_, key)) return end;
    char* const end = rf::write_fixed(at, site_.rx[rx].freq, decimals);
    receiver_memo.keep(id_, key, at, end);
    return end;
}

// Two numbers of a line and what lies between them, in the line's format:
// the table's right-aligned in their widths, JSON's with the second's key.
char* LineWriter::put_pair(char* at, double a, int da, std::size_t wa, double b, int db, std::size_t wb,
                           std::string_view json_key) const {
    switch (format_) {
        case Format::text:
            at = rf::write_fixed_right(at, a, da, wa);
            at = spaces(at, 2);
            return rf::write_fixed_right(at, b, db, wb);
        case Format::csv:
            at = rf::write_fixed(at, a, da);
            *at++ = ',';
            return rf::write_fixed(at, b, db);
        case Format::json:
        case Format::jsonl:
            at = rf::write_fixed(at, a, da);
            at = put(at, json_key);
            return rf::write_fixed(at, b, db);
    }
    return at;
}

// The frequency |product| and the offset.
char* LineWriter::put_numbers(char* at, double product, double offset, int pd, int od) const {
    TextMemo& memo = numbers_memo[memo_place(product, offset)];
    const TextMemo::Key key{bits_of(product), bits_of(offset), std::uint64_t(pd) << 32 | std::uint32_t(od)};
    if (char* end = memo.put(at, id_, key)) return end;
    char* const end = put_pair(at, product, pd, widths_.freq, offset, od, widths_.offset, ",\"offset\":");
    memo.keep(id_, key, at, end);
    return end;
}

bool LineWriter::self_of(const Hit& h) const {
    if (!shared_) return false;
    const int rx = rx_ids_[h.rx];
    for (int t = 0; t < h.terms; ++t)
        if (tx_ids_[h.tx[t]] == rx) return true;
    return false;
}

char* LineWriter::write(char* at, const Hit& h, bool first) const {
    const bool self = self_of(h);
    const double product = product_of(site_, h);
    const Terms t = terms(h, product);
    const int pd = product_decimals(h), rd = rx_decimals_[h.rx], od = std::max(pd, rd);
    switch (format_) {
        case Format::text: {
            const TableWidths& w = widths_;
            at = rx_.table.put(at, h.rx);
            at = spaces(at, w.rx - rx_.width[h.rx] + 2);
            at = put_formula(at, t, !utf8_);
            at = spaces(at, w.formula - formula_width(t) + 2 + 4);
            *at++ = static_cast<char>('0' + h.order);
            at = spaces(at, 2);
            at = put_numbers(at, std::abs(product), h.offset, pd, od);
            if (self) at = put(at, "  self");
            *at++ = '\n';
            return at;
        }
        case Format::csv: {
            auto name = [&](const Names& n, int i) {
                if (n.needs_quotes[i]) *at++ = '"';
                at = n.csv.put(at, i);
                if (n.needs_quotes[i]) *at++ = '"';
            };
            name(rx_, h.rx);
            *at++ = ',';
            at = put_rx_freq(at, h.rx, rd);
            *at++ = ',';
            bool quote = false;
            for (int i = 0; i < t.n; ++i) quote = quote || tx_.needs_quotes[t.tx[i]];
            if (quote) *at++ = '"';
            at = put_formula(at, t, true);
            if (quote) *at++ = '"';
            *at++ = ',';
            *at++ = static_cast<char>('0' + h.order);
            *at++ = ',';
            at = put_numbers(at, std::abs(product), h.offset, pd, od);
            for (int i = 0; i < 3; ++i) {
                *at++ = ',';
                if (i >= t.n) {
                    *at++ = ',';
                    continue;
                }
                name(tx_, t.tx[i]);
                *at++ = ',';
                at = put_int(at, t.k[i]);
            }
            at = put(at, self ? ",im,true," : ",im,false,");
            *at++ = '\n';
            return at;
        }
        case Format::json:
        case Format::jsonl: {
            if (format_ == Format::json) at = first ? put(at, "\n") : put(at, ",\n");
            at = put(at, "{\"rx\":\"");
            at = rx_.json.put(at, h.rx);
            at = put(at, "\",\"rx_freq\":");
            at = put_rx_freq(at, h.rx, rd);
            at = put(at, ",\"product\":\"");
            at = put_formula(at, t, true);
            at = put(at, "\",\"order\":");
            *at++ = static_cast<char>('0' + h.order);
            at = put(at, ",\"freq\":");
            at = put_numbers(at, std::abs(product), h.offset, pd, od);
            at = put(at, ",\"terms\":[");
            for (int i = 0; i < t.n; ++i) {
                at = put(at, i ? ",{\"tx\":\"" : "{\"tx\":\"");
                at = tx_.json.put(at, t.tx[i]);
                at = put(at, "\",\"freq\":");
                at = rf::write_fixed(at, site_.tx[t.tx[i]].freq, tx_decimals_[t.tx[i]]);
                at = put(at, ",\"k\":");
                at = put_int(at, t.k[i]);
                *at++ = '}';
            }
            at = put(at, self ? "],\"kind\":\"im\",\"self\":true}" : "],\"kind\":\"im\",\"self\":false}");
            if (format_ == Format::jsonl) *at++ = '\n';
            return at;
        }
    }
    return at;
}

namespace {

// The level columns of the table: "  level   margin  origin".
constexpr std::size_t level_width = 7, margin_width = 7;

}  // namespace

std::string LineWriter::head_with_levels() const {
    std::string h = head();
    if (format_ == Format::text) {
        h.pop_back();
        h += std::string(2 + level_width - 5, ' ') + "level" + std::string(2 + margin_width - 6, ' ') + "margin  origin\n";
    } else if (format_ == Format::csv) {
        h.pop_back();
        h += ",level,margin,origin,partial\n";
    }
    return h;
}

namespace {

// v in tenths as write_fixed rounds it to one decimal: equal tenths write
// equal texts.
long long tenths(float v) {
    const double scaled = double(v) * 10;
    if (!(std::abs(scaled) < 9e15)) return std::numeric_limits<long long>::min();
    long long n = static_cast<long long>(scaled);
    const double rest = scaled - double(n);
    n += (rest >= 0.5) - (rest <= -0.5);
    return n;
}

}  // namespace

// The level and the margin, one decimal each.
char* LineWriter::put_level_margin(char* at, float level, float margin) const {
    const long long l = tenths(level), m = tenths(margin);
    const bool plain = l != std::numeric_limits<long long>::min() && m != std::numeric_limits<long long>::min();
    const TextMemo::Key key{std::uint64_t(l), std::uint64_t(m), 0};
    if (plain)
        if (char* end = level_memo.put(at, id_, key)) return end;
    char* const end = put_pair(at, level, 1, level_width, margin, 1, margin_width, ",\"margin\":");
    if (plain) level_memo.keep(id_, key, at, end);
    return end;
}

char* LineWriter::write(char* at, const Hit& h, bool first, const LevelCell& c) const {
    char* end = write(at, h, first);
    const bool known = c.state != LevelCell::unknown;
    const std::string_view origin = !known ? "unknown" : c.state == LevelCell::rx ? "rx" : "tx";
    switch (format_) {
        case Format::text:
            at = end - 1;  // over the '\n'
            if (known) {
                at = spaces(at, 2);
                at = put_level_margin(at, c.level, c.margin);
            } else {
                at = spaces(at, 4 + level_width + margin_width);
            }
            at = spaces(at, 2);
            at = put(at, origin);
            if (c.partial) at = put(at, " partial");
            *at++ = '\n';
            return at;
        case Format::csv:
            at = end - 1;
            *at++ = ',';
            if (known)
                at = put_level_margin(at, c.level, c.margin);
            else
                *at++ = ',';
            *at++ = ',';
            at = put(at, origin);
            at = put(at, c.partial ? ",true\n" : ",false\n");
            return at;
        case Format::json:
        case Format::jsonl:
            at = end - (format_ == Format::jsonl ? 2 : 1);  // over the '}' (and '\n')
            at = put(at, ",\"level\":");
            if (known)
                at = put_level_margin(at, c.level, c.margin);
            else
                at = put(at, "null,\"margin\":null");
            at = put(at, ",\"origin\":");
            at = known ? put(put(put(at, "\""), origin), "\"") : put(at, "null");
            at = put(at, c.partial ? ",\"partial\":true}" : ",\"partial\":false}");
            if (format_ == Format::jsonl) *at++ = '\n';
            return at;
    }
    return end;
}

std::string json_close(const std::string& summary) { return "\n],\n\"summary\": " + summary + "}\n"; }

std::string json_summary_only(const std::string& summary) { return "{\"summary\": " + summary + "}\n"; }

std::string json_cut_short(bool after_lines) {
    return after_lines ? "\n],\n\"complete\": false}\n" : "{\"complete\": false}\n";
}

std::string json_counts(std::uint64_t total, const OrderCounts& per_order, Orders orders) {
    return "{\"hits\": " + std::to_string(total) + ", \"by_order\": " + by_order_json(per_order, orders, true) + "}";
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
        if (*sep == 0) out += "none";
    }
    return out + ")\n";
}

}  // namespace scan
