// The hits' lines: written through a raw pointer into room made beforehand,
// the names' forms made once, so that tens of millions of lines cost little
// more than their bytes.
#include "scan/lines.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>

#include "rf/format.h"
#include "scan/line_parts.h"

namespace scan {

namespace {

// Names longer than this are cut in the table (whole in CSV and JSON),
// their control characters escaped there (a line break or an escape
// would break the columns; CSV quotes them, JSON escapes them).
constexpr std::size_t table_name_most = 40;

}  // namespace

// Station i of the list has index i in each of the vectors, so a hit's tx or rx picks its forms
// directly. longest counts bytes over all three forms and feeds line_max_, while width counts the
// columns of the table's form.
LineWriter::Names LineWriter::names_of(const std::vector<Station>& list, bool utf8) {
    Names n;
    for (const auto& s : list) {
        n.table.push_back(rf::shown_text(s.name, table_name_most, utf8 ? "\xE2\x80\xA6" : "..."));
        const std::string csv = rf::csv_field(s.name);
        // A field that differs from its name needs quotes. csv holds only the inner text, so that
        // csv_line can quote a single name or a whole formula.
        n.needs_quotes.push_back(csv != s.name);
        n.csv.push_back(rf::csv_inner(s.name));
        n.json.push_back(rf::json_inner(s.name));
        n.width.push_back(rf::display_width(n.table.back()));
        n.longest = std::max({n.longest, n.table.back().size(), n.csv.back().size(), n.json.back().size()});
    }
    // Last, since strided is filled from whole as it stands: a name pushed later would not be in
    // it.
    for (Slots* slots : {&n.table, &n.csv, &n.json}) slots->seal();
    return n;
}

// One name over 32 bytes leaves strided empty, and put then copies each name by its own size.
// Otherwise name i lies at i * 32 padded with zeros: a 5-byte name is copied as 32 bytes but moves
// the end by 5, and what is written next covers the padding.
void LineWriter::Slots::seal() {
    for (const auto& s : whole)
        if (s.size() > stride) return;
    strided.assign(whole.size() * stride, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i) std::memcpy(strided.data() + i * stride, whole[i].data(), whole[i].size());
}


// The site is kept by reference and must outlive the writer. The names' forms are made in the
// initializer list from utf8_, which the class declares before tx_ and rx_ and so is set by then.
LineWriter::LineWriter(const Site& site, Format format, std::optional<int> decimals, bool utf8)
    : site_(site),
      format_(format),
      decimals_(decimals),
      utf8_(utf8 && format == Format::text),
      tx_(names_of(site.tx, utf8_)),
      rx_(names_of(site.rx, utf8_)) {
    // The rank is the inverse of the sorted order: names C, A, B sort as places 1, 2, 0 and get
    // ranks 2, 0, 1. The stable sort ranks equal names by their place, so terms() has no ties to
    // settle.
    std::vector<std::uint32_t> order(site.tx.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return site.tx[a].name < site.tx[b].name; });
    tx_rank_.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) tx_rank_[order[i]] = static_cast<std::uint32_t>(i);
    for (const auto& s : site.tx) tx_decimals_.push_back(decimals_of(s));
    // Ids below 0 are stations made by a program, distinct from every other.
    std::vector<int> ids;
    for (std::size_t t = 0; t < site.tx.size(); ++t) {
        // Transmitters without an id count down from -1 and receivers without one count up from
        // the least int, so neither can match the other in self_of.
        tx_ids_.push_back(site.tx[t].id >= 0 ? site.tx[t].id : -1 - int(t));
        if (site.tx[t].id >= 0) ids.push_back(site.tx[t].id);
    }
    // Sorted for the binary search below, which sets shared_ once a receiver has a transmitter's
    // id. Without one, self_of answers without a loop.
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
    line_max_ = 2 * rx_.longest + 9 * (tx_.longest + 16) + 10 * rf::number_room + 340 + path_room(site);  // 20: a site
    paths_plain_ = path_fields_plain(site);
    // An estimate for buffers, not a bound. With names of 10 bytes (receiver) and 8 (transmitter)
    // it gives 94 for the table, 158 for CSV and 286 for JSON.
    line_guess_ = plain_rx + 3 * plain_tx + 60;
    if (format == Format::csv) line_guess_ += 3 * plain_tx + 40;
    if (format == Format::json || format == Format::jsonl) line_guess_ += 4 * plain_tx + 160;
    renew_id();
}

int LineWriter::decimals_of(const Station& s) const {
    if (decimals_) return std::clamp(*decimals_, 0, rf::max_decimals);
    return std::min(s.decimals >= 0 ? s.decimals : rf::decimals_of_value(s.freq), rf::max_decimals);
}

// kinds goes by receiver and needs an entry for each receiver that a hit may name, since write()
// and put_kind index by h.rx. An empty vector brings back the plain rows.
void LineWriter::set_kinds(const std::vector<RowKind>& kinds) {
    kinds_ = kinds;
    shown_freq_.clear();
    shown_decimals_.clear();
    for (std::size_t r = 0; r < kinds_.size(); ++r) {
        const Station& s = kinds_[r].shown ? *kinds_[r].shown : site_.rx[r];
        shown_freq_.push_back(s.freq);
        shown_decimals_.push_back(decimals_of(s));
    }
    renew_id();  // the receivers' numbers written before are not these
}

// Stages 0 and 1 give the name alone, stage 2 adds " 2"; put_kind, in contrast, writes stage 1 as
// well.
std::string LineWriter::kind_text(Kind kind, int stage) {
    std::string out = kind_name(kind);
    if (stage > 1) out += " " + std::to_string(stage);
    return out;
}

char* LineWriter::put_kind(char* at, std::size_t rx, bool self) const {
    using namespace line_parts;
    const RowKind& k = kinds_[rx];
    const bool json = format_ != Format::csv;
    at = put(at, json ? "],\"kind\":\"" : ",");
    at = put(at, kind_name(k.kind));
    if (json) {
        at = put(at, self ? "\",\"self\":true" : "\",\"self\":false");
        // Stage 0 leaves the key out of JSON, while CSV below keeps the comma and an empty field
        // so that the columns hold.
        if (k.stage) {
            at = put(at, ",\"stage\":");
            at = put_int(at, k.stage);
        }
        *at++ = '}';
        return at;
    }
    at = put(at, self ? ",true," : ",false,");
    if (k.stage) at = put_int(at, k.stage);
    return at;
}

// The smallest key comes first: the largest |k|, then the lowest rank. A term with k 1 and rank 0
// in slot 0 has key 8388608, one with k 2 and rank 5 in slot 1 has 7340053 and goes before it. The
// parts stay apart for |k| up to 9 and ranks below 262144.
Terms LineWriter::terms(const Hit& h, double product) const {
    // Each term's place as one number (9 - |k|, name's rank, slot), sorted
    // with min and max.
    auto key = [&](int i) {
        return std::uint32_t(9 - std::abs(h.k[i])) << 20 | tx_rank_[h.tx[i]] << 2 | std::uint32_t(i);
    };
    // With two terms the third key is above any real one, so it sorts last and its slot is never
    // read.
    std::uint32_t a = key(0), b = key(1), c = h.terms == 3 ? key(2) : ~0u;
    const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    a = std::min(lo, c);
    const std::uint32_t mid = std::max(lo, c);
    b = std::min(mid, hi);
    c = std::max(mid, hi);
    // A negative sum turns every sign: 100 - 2*150 = -200 is written as 2*150 - 100.
    const int sign = product < 0 ? -1 : 1;
    Terms t;
    t.n = h.terms;
    const std::uint32_t slots[3] = {a & 3, b & 3, c & 3};
    for (int i = 0; i < t.n; ++i) t.tx[i] = h.tx[slots[i]], t.k[i] = sign * h.k[slots[i]];
    return t;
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
        // The first term can still be negative, as in -2*A + B with A 100 and B 500, and then has
        // its sign without spaces.
        if (i > 0) out += t.k[i] > 0 ? " + " : utf8_ ? " \xE2\x88\x92 " : " - ";
        else if (t.k[i] < 0) out += utf8_ ? line_parts::minus_sign : "-";
        const int k = std::abs(t.k[i]);
        if (k > 1) out += std::to_string(k) + (utf8_ ? "\xC2\xB7" : "*");
        out += site_.tx[t.tx[i]].name;
    }
    return out;
}

// Ids are unique among all writers of the process and start at 1, as 0 marks an empty memo. A new
// id makes every thread's kept texts miss, so whatever changes how numbers are written must call
// this.
void LineWriter::renew_id() {
    static std::atomic<std::uint64_t> made{0};
    id_ = ++made;
}

bool LineWriter::self_of(const Hit& h) const {
    if (!shared_) return false;
    const int rx = rx_ids_[h.rx];
    for (int t = 0; t < h.terms; ++t)
        if (tx_ids_[h.tx[t]] == rx) return true;
    return false;
}

std::string LineWriter::head() const {
    switch (format_) {
        case Format::text: return table_head(false);
        case Format::csv: return csv_head(false);
        case Format::json:
        case Format::jsonl: return json_head();
    }
    return {};
}

std::string LineWriter::with_level(std::string line, const LevelCell& level) const {
    const std::size_t n = line.size();
    // Room for the columns and for moves past their end, cut to the true end below. The pointers
    // are taken after this, since resizing may move the text.
    line.resize(n + 2 * slack + line_parts::level_width + line_parts::margin_width);
    char* const end = line.data() + n;
    char* const at = format_ == Format::text  ? table_levels(end, level)
                     : format_ == Format::csv ? csv_levels(end, level)
                                              : json_levels(end, level);
    line.resize(static_cast<std::size_t>(at - line.data()));
    return line;
}

std::string LineWriter::head_with_levels() const {
    switch (format_) {
        case Format::text: return table_head(true);
        case Format::csv: {
            std::string h = csv_head(true);
            // Before the header's '\n', so that site is the last column, as with_site writes it.
            if (site_of_rx_) h.insert(h.size() - 1, ",site");
            return h;
        }
        case Format::json:
        case Format::jsonl: return json_head();
    }
    return {};
}

char* LineWriter::write(char* at, const Hit& h, bool first) const {
    const double product = product_of(site_, h);
    const int pd = product_decimals(h), rd = rx_decimals_[h.rx];
    const int shown = kinds_.empty() ? rd : shown_decimals_[h.rx];
    // The offset takes its decimals from the product and the site's own receiver (rd), not from
    // the shown station: pd 3 and rd 1 give 3.
    const LineParts p{self_of(h), product, terms(h, product), pd, shown, std::max(pd, rd)};
    switch (format_) {
        case Format::text: return table_line(at, h, p);
        case Format::csv: return csv_line(at, h, p);
        case Format::json:
        case Format::jsonl: return json_line(at, h, p, first);
    }
    return at;
}

// Each step writes over the line end left by the one before, so the order here is the order of the
// columns: levels, path, site. The table returns before the last two.
char* LineWriter::write(char* at, const Hit& h, bool first, const LevelCell& c) const {
    char* end = write(at, h, first);
    switch (format_) {
        case Format::text: return table_levels(end, c);
        case Format::csv: end = path_field(csv_levels(end, c), h, c); break;
        case Format::json:
        case Format::jsonl: end = path_field(json_levels(end, c), h, c); break;
    }
    return site_of_rx_ ? with_site(end, (*site_of_rx_)[h.rx]) : end;
}

std::string LineWriter::ended_with_site(std::string line, std::uint32_t site) const {
    if (format_ == Format::text) return line;
    const std::size_t n = line.size();
    // The longest case adds 18 bytes: the key's 8 and ten digits, the line end being only moved.
    line.resize(n + 24);
    line.resize(static_cast<std::size_t>(with_site(line.data() + n, site) - line.data()));
    return line;
}

// To match write()'s order of columns, this goes before ended_with_site.
std::string LineWriter::ended_with_path(std::string line, const std::string& text) const {
    if (format_ == Format::text) return line;
    const std::size_t back = format_ == Format::jsonl ? 2 : 1;  // the '\n', or the '}' (and '\n')
    line.insert(line.size() - back,
                format_ == Format::csv ? "," + rf::csv_field(text) : ",\"path\":" + rf::json_string(text));
    return line;
}

// The site as the row's last field: over its end ('\n', '}' or "}\n").
char* LineWriter::with_site(char* end, std::uint32_t site) const {
    // Site 7 turns "}\n" into ",\"site\":7}\n" in JSON lines; in a JSON document the row ends with
    // '}' alone.
    const bool csv = format_ == Format::csv, lines = format_ == Format::jsonl;
    char* at = end - (csv ? 1 : lines ? 2 : 1);
    at = line_parts::put(at, csv ? "," : ",\"site\":");
    at = std::to_chars(at, at + 12, site).ptr;
    if (!csv) *at++ = '}';
    if (csv || lines) *at++ = '\n';
    return at;
}

}  // namespace scan
