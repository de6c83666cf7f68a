// The line of each hit in every output format: its formula written one way
// whatever the order of the input rows, its numbers with the decimals that
// their inputs need, and the names in each format's form made once.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rf/format.h"
#include "rf/products.h"
#include "scan/mechanisms.h"
#include "scan/report.h"
#include "scan/search.h"
#include "scan/summary_parts.h"

namespace scan {

// A hit's terms as written: by decreasing |coefficient|, ties by name, the
// signs turned so that the sum is positive.  tx indexes Site::tx.
struct Terms {
    int n = 0;
    int tx[3] = {0, 0, 0};
    int k[3] = {0, 0, 0};
};

// The widths of the table's columns, in characters: at least their heads',
// widened to fit each hit shown.  The numbers' widths are settled from the
// largest of them at each number of decimals, kept apart until then.
struct TableWidths {
    using Extremes = std::array<double, rf::max_decimals + 1>;  // by the decimals written
    static constexpr Extremes filled(double v) {
        Extremes e{};
        for (double& x : e) x = v;
        return e;
    }
    std::size_t rx = 8, formula = 7, freq = 4, offset = 6;
    Extremes freq_most = filled(-1), offset_most = filled(-1e308), offset_least = filled(1e308);  // none yet
    void merge(const TableWidths& other);
    void settle();  // freq and offset widened to the numbers seen
};

// A hit's level as its line shows it (rf/levels.h): dBm, the margin over
// its receiver's threshold in dB, where it is made.
struct LevelCell {
    enum State : std::uint8_t { unknown = 0, rx = 1, tx = 2 };
    float level = 0, margin = 0;
    std::uint8_t state = unknown;
    bool partial = false;  // one place could not be worked out: the level may be higher
    std::uint8_t path = 0;  // the figures its couplings used (rf/path.h's PathFigure)
    // False where the model does not hold (an overloaded receiver): the
    // row is ranked by its level, which is never written as a figure.
    bool valid = true;
};

// The room that the path column's text may take in a line of `site`.
std::size_t path_room(const Site& site);
// Whether every filter field of `site` goes into the path column as it is.
bool path_fields_plain(const Site& site);
// The path column: "free-space+filter+feeder(cavity:500:0.5;notch)", the
// figures used (rf/path.h) and the filter fields of the transmitters and
// the receiver, each once.
std::string path_text(const Site& site, std::span<const std::uint32_t> txs, std::uint32_t rx, std::uint8_t figures);

// Writes the hits of one site in one format.  Made once for a run and read
// by many threads at once.
class LineWriter {
public:
    // decimals: for every number; none gives each number the decimals of
    // its inputs.  utf8: the table may write "·" and "−" (machine formats
    // are ASCII whatever it says).
    LineWriter(const Site& site, Format format, std::optional<int> decimals, bool utf8);

    Terms terms(const Hit& h) const { return terms(h, product_of(site_, h)); }
    // The formula: "2*A - B", or "2·A − B" in a UTF-8 table.
    std::string formula(const Hit& h) const;

    // Widens w to fit h's line in the table (and leaves it in any other
    // format); set_widths fixes the widths
    // that the table's head and lines are written with (settling them).
    void fit(TableWidths& w, const Hit& h) const;
    // Widens w to fit any hit that the site can give at these orders
    // within max_offset of its receiver: the widths known before the first
    // hit is found, so that lines can go out as the hits come.
    void fit_site(TableWidths& w, Orders orders, double max_offset) const;
    void set_widths(const TableWidths& w) {
        widths_ = w;
        widths_.settle();
        renew_id();
    }
    const TableWidths& widths() const { return widths_; }
    Format format() const { return format_; }
    // Each receiver's site, for CSV and JSON to end each levelled row with
    // (none: no such column).
    void set_sites(const std::vector<std::uint32_t>* site_of_rx) { site_of_rx_ = site_of_rx; }
    const std::vector<std::uint32_t>* sites() const { return site_of_rx_; }
    // A CSV or JSON row (with its levels) ended with a site, as set_sites
    // ends each product's; the table's unchanged.
    std::string ended_with_site(std::string line, std::uint32_t site) const;
    // A CSV or JSON row (with its levels) ended with the path column's
    // `text`, as a product's row has it; the table's unchanged.
    std::string ended_with_path(std::string line, const std::string& text) const;

    // What comes before the first line: the table's head, the CSV header,
    // the opening of the JSON document; nothing for JSON lines.
    std::string head() const;
    // The bytes that one line takes at most, and about as many as a line
    // takes, for a buffer's room.
    std::size_t line_max() const { return line_max_ + widths_.rx + widths_.formula + widths_.freq + widths_.offset; }
    // The bytes past a line's end that writing it may touch (strings and
    // numbers are copied in moves of a fixed size): a line leaves them
    // within line_max().
    static constexpr std::size_t slack = 64;
    std::size_t line_guess() const { return line_guess_; }
    // Writes h's line at `at`, which has room for line_max() bytes, and
    // returns its end.  first: h is the output's first hit (JSON writes a
    // comma before every other).
    char* write(char* at, const Hit& h, bool first) const;
    // The same line with the columns level, margin and origin (and
    // partial, in CSV and JSON) after the others; head_with_levels() is
    // its head.
    char* write(char* at, const Hit& h, bool first, const LevelCell& level) const;
    std::string head_with_levels() const;
    // A line made elsewhere in this format (another mechanism's finding,
    // ending as this writer's lines end) with the level columns over its
    // end, as write() puts them.
    std::string with_level(std::string line, const LevelCell& level) const;
    // For a search of receivers with their response windows (see
    // scan/searched_site.h): what each receiver's rows are (im for the
    // site's own; image or half-if, with the conversion, for a window),
    // and the station whose frequency rx_freq shows (the window's
    // receiver).  Rows then say their kind in every format, the table in
    // a column of its own after the receiver (with levels).
    struct RowKind {
        Kind kind = Kind::im;
        std::uint8_t stage = 0;
        const Station* shown = nullptr;
    };
    void set_kinds(const std::vector<RowKind>& kinds);
    // The table's kind column, as wide as any kind's name and stage.
    static constexpr std::size_t kind_width = 12;
    static std::string kind_text(Kind kind, int stage);
    // Whether h lands on a station it comes from.
    bool is_self(const Hit& h) const { return self_of(h); }

private:
    // Strings copied into lines by the million: when all fit in `stride`
    // bytes they are kept at that stride too, and each is copied with one
    // move of that fixed size (a line has room to spare past its end).
    struct Slots {
        static constexpr std::size_t stride = 32;
        static_assert(stride <= slack, "a move past a line's end stays within its slack");
        std::vector<std::string> whole;
        std::vector<char> strided;  // whole[i] at i * stride, when all fit
        void push_back(std::string s) { whole.push_back(std::move(s)); }
        const std::string& back() const { return whole.back(); }
        const std::string& operator[](std::size_t i) const { return whole[i]; }
        void seal();
        char* put(char* at, std::size_t i) const {
            const std::string& s = whole[i];
            if (strided.empty()) {
                std::memcpy(at, s.data(), s.size());
            } else {
                std::memcpy(at, strided.data() + i * stride, stride);
            }
            return at + s.size();
        }
    };
    struct Names {
        Slots table, csv, json;
        std::vector<std::size_t> width;  // of the table's form
        std::vector<bool> needs_quotes;  // in a CSV field
        std::size_t longest = 0;         // bytes of the longest form
    };
    static Names names_of(const std::vector<Station>& list, bool utf8);
    Terms terms(const Hit& h, double product) const;
    char* put_formula(char* at, const Terms& t, bool ascii) const;
    std::size_t formula_width(const Terms& t) const;
    int product_decimals(const Hit& h) const;

    const Site& site_;
    Format format_;
    std::optional<int> decimals_;
    bool utf8_;
    Names tx_, rx_;
    std::vector<std::uint32_t> tx_rank_;  // by name, then place
    std::vector<int> tx_decimals_, rx_decimals_;
    // set_kinds: each receiver's kind and stage, and rx_freq's number.
    std::vector<RowKind> kinds_;
    std::vector<double> shown_freq_;
    std::vector<int> shown_decimals_;
    int decimals_of(const Station& s) const;
    char* put_kind(char* at, std::size_t rx, bool self) const;  // CSV's and JSON's kind, self and stage
    TableWidths widths_;
    std::size_t line_max_ = 0, line_guess_ = 0;
    const std::vector<std::uint32_t>* site_of_rx_ = nullptr;
    bool paths_plain_ = true;  // no filter field needs quoting in CSV or escaping in JSON
    // The stations' ids, read for the self flag of every line without
    // touching the stations; none shared: no hit can land on its own.
    std::vector<int> tx_ids_, rx_ids_;
    bool shared_ = false;
    bool self_of(const Hit& h) const;
    // Which writer and widths made a thread's last numbers (see write()).
    std::uint64_t id_ = 0;
    void renew_id();
    char* put_numbers(char* at, double product, double offset, int pd, int od) const;
    char* put_rx_freq(char* at, std::size_t rx, int decimals) const;
    char* put_level_margin(char* at, float level, float margin) const;
    char* put_pair(char* at, double a, int da, std::size_t wa, double b, int db, std::size_t wb,
                   std::string_view json_key) const;

    // What every format's line of a hit is made of.
    struct LineParts {
        bool self;      // on a station it comes from
        double product;  // the signed sum of its terms
        Terms t;
        int pd, rd, od;  // the decimals of the product, the receiver and the offset
    };
    // Each format's own (lines_table.cpp, lines_csv.cpp, lines_json.cpp,
    // JSON lines with JSON): the head, with the level columns or not; a
    // hit's line; and its level columns, written over the end of its line.
    std::string table_head(bool levels) const;
    std::string csv_head(bool levels) const;
    std::string json_head() const;
    char* table_line(char* at, const Hit& h, const LineParts& p) const;
    char* csv_line(char* at, const Hit& h, const LineParts& p) const;
    char* json_line(char* at, const Hit& h, const LineParts& p, bool first) const;
    char* table_levels(char* end, const LevelCell& c) const;
    // The path column of CSV and JSON after the levels (scan/lines_path.cpp).
    char* path_field(char* end, const Hit& h, const LevelCell& c) const;
    char* csv_levels(char* end, const LevelCell& c) const;
    char* with_site(char* end, std::uint32_t site) const;
    char* json_levels(char* end, const LevelCell& c) const;
};

// The JSON document around the hits: `{"hits": [` (LineWriter::head),
// the lines, then json_close with the summary's object; with the summary
// alone, json_summary_only.  A run cut short by an interrupt ends with
// json_cut_short instead, after the lines (or without them, when only the
// summary was asked for): a valid document saying "complete": false.
std::string json_close(const std::string& summary);
std::string json_summary_only(const std::string& summary);
std::string json_cut_short(bool after_lines);

// The least of a summary in JSON: `{"hits": N, "by_order": {"2": n, ...}}`
// with each wanted order.  per_order[p] counts the hits of order p.
std::string json_counts(std::uint64_t total, const OrderCounts& per_order, Orders orders);

// The text report's last line when nothing hits, with the orders searched.
std::string no_hits_line(Orders orders);

}  // namespace scan
