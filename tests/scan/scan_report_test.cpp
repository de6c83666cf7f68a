// straymix-scan's report: numbers, formulas, and each output format read
// back and checked against the hits it was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <clocale>
#include <optional>
#include <set>

#include "rf/pool.h"
#include "scan/count.h"
#include "scan/lines.h"
#include "scan/mechanisms.h"
#include "scan/report.h"
#include "scan/search.h"
#include "rf/site.h"

namespace {

using scan::Format;
using scan::Hit;
using scan::Site;

std::string fixed(double v, int decimals) {
    char buf[400];
    return std::string(buf, scan::write_fixed(buf, v, decimals));
}

TEST(ScanReport, FixedPointNumbers) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {101.30000000000001, 1, "101.3"}, {1340, 0, "1340"},    {0.25, 3, "0.250"},
        {-0.5, 2, "-0.50"},              {-1e-12, 1, "0.0"},    {-0.0, 3, "0.000"},
        {2.5, 0, "3"},                   {-2.5, 0, "-3"},       {0.05, 1, "0.1"},
        {946.125, 3, "946.125"},         {7, 6, "7.000000"},    {123456789.123456, 6, "123456789.123456"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed(c.v, c.decimals), c.text) << c.v << " with " << c.decimals;
    // The summaries' numbers: the decimals kept within what write_fixed takes.
    EXPECT_EQ(rf::fixed_text(1.25, 20), "1.250000000000");
    EXPECT_EQ(rf::fixed_text(2.5, -1), "3");
}

// A number of n units of 10^-d prints as those digits with the point d from the right.
TEST(ScanReport, FixedPointMatchesIntegerDigits) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const int d = static_cast<int>(rng() % 10);
        const long long n = static_cast<long long>(rng() % 4000000000000ull) - 2000000000000ll;
        std::string digits = std::to_string(std::llabs(n));
        if (static_cast<int>(digits.size()) <= d) digits.insert(0, d + 1 - digits.size(), '0');
        if (d > 0) digits.insert(digits.size() - d, ".");
        const std::string want = (n < 0 ? "-" : "") + digits;
        ASSERT_EQ(fixed(double(n) / std::pow(10.0, d), d), want) << n << " / 10^" << d;
        ASSERT_EQ(rf::fixed_width(double(n) / std::pow(10.0, d), d), want.size()) << n << " / 10^" << d;
        char right[64];
        const std::size_t width = want.size() + d % 3;
        ASSERT_EQ(std::string(right, rf::write_fixed_right(right, double(n) / std::pow(10.0, d), d, width)),
                  std::string(width - want.size(), ' ') + want);
    }
}

Site fm_site() {
    Site s;
    s.tx = {{"F1", 98.9, 0.2, 2}, {"F2", 96.5, 0.2, 3}, {"F3", 104.1, 0.2, 4}};
    s.rx = {{"link", 101.3, 0.2, 5}, {"alpha", 99.5, 0.5, 6}};
    return s;
}

scan::HitList hits_of(const Site& s) {
    scan::Pool pool(2);
    return scan::find_hits(s, {}, pool);
}

std::string report(const Site& s, const scan::HitList& hits, Format f, std::optional<int> decimals = 1,
                   scan::Orders orders = {}) {
    scan::Pool pool(3);
    std::string out;
    scan::write_report(s, hits, f, decimals, orders, pool, [&](std::string_view t) { out += t; });
    return out;
}

// The formula as the table writes it, with the names whole.
std::string formula(const Site& s, const Hit& h, bool utf8 = false) {
    return scan::LineWriter(s, Format::text, std::nullopt, utf8).formula(h);
}

// The C library's character type set for a test, and put back after it.
struct CtypeLocale {
    std::string saved;
    bool ok;
    explicit CtypeLocale(const char* name) : saved(std::setlocale(LC_CTYPE, nullptr)) {
        ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CtypeLocale() { std::setlocale(LC_CTYPE, saved.c_str()); }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t b = 0, e; b < text.size(); b = e + 1) {
        e = text.find('\n', b);
        out.push_back(text.substr(b, e - b));
    }
    return out;
}

// A formula is written one way whatever the order of the rows: terms by
// decreasing |coefficient|, ties by name, the signs turned so that the sum
// is positive.
TEST(ScanReport, FormulaIsTheSameWhateverTheRowOrder) {
    Site s;
    s.tx = {{"F1", 98.9, 0, 0}, {"F2", 96.5, 0, 0}, {"F3", 104.1, 0, 0}, {"B", 10, 0, 0}, {"A", 100, 0, 0}};
    s.rx = {{"victim", 101.3, 0, 0}, {"low", 94.1, 0, 0}, {"three", 106.5, 0, 0}, {"lead", 80, 0, 0}};
    const auto reference = hits_of(s);
    std::map<std::pair<std::string, std::string>, int> want;  // (receiver, formula) → order
    for (const Hit& h : reference) want[{s.rx[h.rx].name, formula(s, h)}] = h.order;
    EXPECT_EQ(want.count({"victim", "2*F1 - F2"}), 1u);                  // 2·98.9 − 96.5
    EXPECT_EQ(want.count({"low", "2*F2 - F1"}), 1u);                     // 2·96.5 − 98.9
    EXPECT_EQ(want.count({"three", "F1 - F2 + F3"}), 1u);                // equal |k|: by name
    EXPECT_EQ(want.count({"low", "-B + F3"}), 1u);                       // by name, whatever the sign
    EXPECT_EQ(want.count({"lead", "-2*B + A"}), 1u);                     // −2·10 + 100: the sum positive
    for (const Hit& h : reference) {
        const std::string ascii = formula(s, h), utf8 = formula(s, h, true);
        if (ascii == "2*F1 - F2") {
            EXPECT_EQ(utf8, "2\u00B7F1 \u2212 F2");
        }
        if (ascii == "-2*B + A") {
            EXPECT_EQ(utf8, "\u22122\u00B7B + A");
        }
    }
    const scan::LineWriter lw(s, Format::text, std::nullopt, false);
    for (const Hit& h : reference) {
        const auto t = lw.terms(h);
        double sum = 0;
        for (int i = 0; i < t.n; ++i) {
            sum += t.k[i] * s.tx[t.tx[i]].freq;
            if (i > 0) {
                const int a = std::abs(t.k[i - 1]), b = std::abs(t.k[i]);
                EXPECT_TRUE(a > b || (a == b && s.tx[t.tx[i - 1]].name < s.tx[t.tx[i]].name)) << formula(s, h);
            }
        }
        EXPECT_GT(sum, 0) << formula(s, h);
    }
    // The same lines from the rows in every other order.
    std::vector<int> perm(s.tx.size());
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<int>(i);
    int tried = 0;
    while (std::next_permutation(perm.begin(), perm.end())) {
        if (++tried % 7 != 0) continue;  // a spread of the 120
        Site p = s;
        for (std::size_t i = 0; i < perm.size(); ++i) p.tx[i] = s.tx[perm[i]];
        std::map<std::pair<std::string, std::string>, int> got;
        for (const Hit& h : hits_of(p)) got[{p.rx[h.rx].name, formula(p, h)}] = h.order;
        EXPECT_EQ(got, want) << "permutation " << tried;
    }
}

std::size_t width(std::string_view s) { return scan::display_width(s); }

// The columns of a table line, split at runs of two or more blanks, each
// with the display column where it ends.
struct Column {
    std::string text;
    std::size_t end;
};
std::vector<Column> cells(const std::string& line) {
    std::vector<Column> out;
    std::size_t i = line.find_first_not_of(' ');
    while (i != std::string::npos && i < line.size()) {
        std::size_t e = line.find("  ", i);
        if (e == std::string::npos) e = line.size();
        out.push_back({line.substr(i, e - i), width(line.substr(0, e))});
        i = line.find_first_not_of(' ', e);
    }
    return out;
}
std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> out;
    for (const auto& c : cells(line)) out.push_back(c.text);
    return out;
}

TEST(ScanReport, TextTableReadsBack) {
    const Site s = fm_site();
    const auto hits = hits_of(s);
    ASSERT_FALSE(hits.empty());
    const auto text = lines(report(s, hits, Format::text));
    EXPECT_EQ(columns(text[0]), (std::vector<std::string>{"receiver", "product", "order", "freq", "offset"}));
    // Every row has its columns at the header's places (by display width, the
    // formulas holding · and −), and says what its hit is.
    const auto head = cells(text[0]);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::string& row = text[i + 1];
        const Hit& h = hits[i];
        const auto col = columns(row);
        const auto at = cells(row);
        ASSERT_EQ(col.size(), 5u) << row;
        EXPECT_EQ(col[0], s.rx[h.rx].name);
        EXPECT_EQ(col[1], formula(s, h));
        EXPECT_EQ(std::stoi(col[2]), h.order);
        EXPECT_NEAR(std::stod(col[3]), std::abs(scan::product_of(s, h)), 0.05);
        EXPECT_NEAR(std::stod(col[4]), h.offset, 0.05);
        for (int c = 2; c < 5; ++c) EXPECT_EQ(at[c].end, head[c].end) << row;  // numbers to the right
        EXPECT_EQ(at[1].end - width(col[1]), head[1].end - width("product")) << row;  // the formula to the left
    }
    // Then the summary: hits per order and the transmitters by their hits.
    std::map<int, int> per_order;
    std::map<std::string, int> per_tx;
    for (const Hit& h : hits) {
        ++per_order[h.order];
        for (int t = 0; t < h.terms; ++t) ++per_tx[s.tx[h.tx[t]].name];
    }
    ASSERT_EQ(text[hits.size() + 1], "");
    EXPECT_EQ(text[hits.size() + 2], "hits by order: 2: " + std::to_string(per_order[2]) + ", 3: " +
                                         std::to_string(per_order[3]) + ", 5: " + std::to_string(per_order[5]) +
                                         " (" + std::to_string(hits.size()) + " in all)");
    int last = 1 << 30;
    for (std::size_t i = hits.size() + 4; i < text.size() && !text[i].empty(); ++i) {
        const auto col = columns(text[i]);
        ASSERT_EQ(col.size(), 2u) << text[i];
        EXPECT_EQ(std::stoi(col[1]), per_tx[col[0]]) << text[i];
        EXPECT_LE(std::stoi(col[1]), last);
        last = std::stoi(col[1]);
        per_tx.erase(col[0]);
    }
    EXPECT_TRUE(per_tx.empty());
}

TEST(ScanReport, CsvReadsBack) {
    Site s = fm_site();
    s.tx[0].name = "WXYZ, \"the big one\"";
    s.rx[0].name = "link,east";
    const auto hits = hits_of(s);
    const auto text = lines(report(s, hits, Format::csv));
    ASSERT_EQ(text.size(), hits.size() + 1);
    EXPECT_EQ(text[0], "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage");
    std::set<int> terms_seen;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const Hit& h = hits[i];
        const auto f = rf::split_csv_line(text[i + 1]);
        ASSERT_EQ(f.size(), 15u) << text[i + 1];
        EXPECT_EQ(f[12], "im");
        EXPECT_EQ(f[13], "false");
        EXPECT_EQ(f[14], "");
        EXPECT_EQ(f[0], s.rx[h.rx].name);
        EXPECT_DOUBLE_EQ(std::stod(f[1]), s.rx[h.rx].freq);
        EXPECT_EQ(std::stoi(f[3]), h.order);
        EXPECT_NEAR(std::stod(f[4]), std::abs(scan::product_of(s, h)), 0.05);
        EXPECT_NEAR(std::stod(f[5]), h.offset, 0.05);
        // The formula in ASCII, and each term a pair of columns that give the product.
        std::string formula;
        double sum = 0;
        int n = 0;
        for (int t = 0; t < 3; ++t) {
            const std::string& name = f[6 + 2 * t];
            if (name.empty()) {
                EXPECT_EQ(f[7 + 2 * t], "");
                continue;
            }
            ++n;
            const int k = std::stoi(f[7 + 2 * t]);
            const auto tx = std::find_if(s.tx.begin(), s.tx.end(), [&](auto& st) { return st.name == name; });
            ASSERT_NE(tx, s.tx.end()) << name;
            sum += k * tx->freq;
            formula += (t == 0 ? (k < 0 ? "-" : "") : (k < 0 ? " - " : " + ")) +
                       (std::abs(k) > 1 ? std::to_string(std::abs(k)) + "*" : "") + name;
        }
        EXPECT_EQ(n, h.terms);
        terms_seen.insert(n);
        EXPECT_EQ(f[2], formula);
        EXPECT_NEAR(sum, std::abs(scan::product_of(s, h)), 1e-9);
    }
    EXPECT_EQ(terms_seen, (std::set<int>{2, 3}));
}

// Just enough of JSON to read the lines back: objects, arrays, strings with
// their escapes, numbers.
struct Json {
    std::variant<double, std::string, std::vector<Json>, std::map<std::string, Json>, bool> v;
    const Json& operator[](const std::string& k) const { return std::get<3>(v).at(k); }
};

struct JsonReader {
    std::string_view s;
    std::size_t i = 0;
    void expect(char c) {
        if (i >= s.size() || s[i] != c) throw std::runtime_error(std::string("expected ") + c);
        ++i;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (s.at(i) != '"') {
            if (s[i] != '\\') {
                if (static_cast<unsigned char>(s[i]) < 0x20) throw std::runtime_error("raw control character");
                out += s[i++];
                continue;
            }
            const char e = s.at(++i);
            ++i;
            if (e == 'u') {
                const unsigned cp = std::stoul(std::string(s.substr(i, 4)), nullptr, 16);
                i += 4;
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | cp >> 6), out += static_cast<char>(0x80 | (cp & 63));
                } else {
                    out += static_cast<char>(0xE0 | cp >> 12), out += static_cast<char>(0x80 | (cp >> 6 & 63));
                    out += static_cast<char>(0x80 | (cp & 63));
                }
            } else {
                const std::string from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
                out += to.at(from.find(e));
            }
        }
        ++i;
        return out;
    }
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n')) ++i;
    }
    Json value() {
        blanks();
        Json j = bare_value();
        blanks();
        return j;
    }
    Json bare_value() {
        if (s.at(i) == '"') return {string()};
        for (bool b : {true, false}) {
            const std::string_view word = b ? "true" : "false";
            if (s.substr(i, word.size()) != word) continue;
            i += word.size();
            return {b};
        }
        if (s[i] == '[') {
            ++i;
            std::vector<Json> a;
            blanks();
            while (s.at(i) != ']') {
                a.push_back(value());
                if (s.at(i) == ',') ++i;
            }
            ++i;
            return {a};
        }
        if (s[i] == '{') {
            ++i;
            std::map<std::string, Json> o;
            blanks();
            while (s.at(i) != '}') {
                blanks();
                std::string k = string();
                expect(':');
                if (o.count(k)) throw std::runtime_error("key twice: " + k);
                o[k] = value();
                if (s.at(i) == ',') ++i;
            }
            ++i;
            return {o};
        }
        // A JSON number: -?(0|[1-9]digits)(.digits)?
        const std::size_t b = i;
        if (s[i] == '-') ++i;
        if (s.at(i) == '0' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))
            throw std::runtime_error("leading zero");
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i == b || s[i - 1] == '.' || s[i - 1] == '-') throw std::runtime_error("bad number");
        return {std::stod(std::string(s.substr(b, i - b)))};
    }
};

Json parse_json(std::string_view line) {
    JsonReader r{line};
    Json j = r.value();
    if (r.i != line.size()) throw std::runtime_error("text after the object");
    return j;
}

// One hit's object, checked against the hit: its keys, its names as JSON
// gives them back (`shown`), and its terms adding up to the product.
void check_hit_object(const Json& j, const Site& s, const Hit& h, const std::vector<std::string>& shown) {
    const auto& o = std::get<3>(j.v);
    std::vector<std::string> keys;
    for (const auto& [k, v] : o) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"freq", "kind", "offset", "order", "product", "rx", "rx_freq", "self",
                                              "terms"}));
    EXPECT_EQ(std::get<1>(j["kind"].v), "im");
    EXPECT_EQ(std::get<4>(j["self"].v), scan::is_self(s, h));
    EXPECT_EQ(std::get<1>(j["rx"].v), s.rx[h.rx].name);
    EXPECT_DOUBLE_EQ(std::get<0>(j["rx_freq"].v), s.rx[h.rx].freq);
    EXPECT_EQ(std::get<0>(j["order"].v), h.order);
    // The product is |Σ k·freq(tx)|, and the offset the product less the receiver.
    double sum = 0;
    int order = 0;
    std::string formula;
    for (const Json& t : std::get<2>(j["terms"].v)) {
        const std::string name = std::get<1>(t["tx"].v);
        const double k = std::get<0>(t["k"].v);
        EXPECT_EQ(k, std::round(k));
        EXPECT_NE(k, 0);
        const std::size_t tx = std::find(shown.begin(), shown.end(), name) - shown.begin();
        ASSERT_LT(tx, s.tx.size()) << name;
        EXPECT_DOUBLE_EQ(std::get<0>(t["freq"].v), s.tx[tx].freq);
        sum += k * s.tx[tx].freq;
        order += static_cast<int>(std::abs(k));
        formula += (formula.empty() ? (k < 0 ? "-" : "") : (k < 0 ? " - " : " + ")) +
                   (std::abs(k) > 1 ? std::to_string(int(std::abs(k))) + "*" : "") + name;
    }
    EXPECT_EQ(order, h.order);
    EXPECT_EQ(std::get<1>(j["product"].v), formula);
    EXPECT_NEAR(std::get<0>(j["freq"].v), std::abs(sum), 0.05);
    EXPECT_NEAR(std::get<0>(j["offset"].v), std::get<0>(j["freq"].v) - s.rx[h.rx].freq, 0.051);
}

// --jsonl: one object a line; --json: one document holding the same
// objects and a summary of their counts.
TEST(ScanReport, JsonReadsBack) {
    Site s = fm_site();
    s.tx[1].name = "quote\" back\\slash tab\t \xC3\xA9t\xC3\xA9 bad\xFF";
    s.rx[1].name = "ctl\x01";
    // The names as JSON gives them back: the byte that is not UTF-8 as U+FFFD.
    std::vector<std::string> shown;
    for (const auto& t : s.tx) shown.push_back(t.name);
    shown[1] = "quote\" back\\slash tab\t \xC3\xA9t\xC3\xA9 bad\xEF\xBF\xBD";
    const auto hits = hits_of(s);
    const auto text = lines(report(s, hits, Format::jsonl));
    ASSERT_EQ(text.size(), hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        Json j;
        ASSERT_NO_THROW(j = parse_json(text[i])) << text[i];
        check_hit_object(j, s, hits[i], shown);
    }

    const std::string doc = report(s, hits, Format::json);
    Json j;
    ASSERT_NO_THROW(j = parse_json(doc.substr(0, doc.size() - 1))) << doc;
    EXPECT_EQ(doc.back(), '\n');
    const auto& list = std::get<2>(j["hits"].v);
    ASSERT_EQ(list.size(), hits.size());
    std::map<int, double> per_order;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        check_hit_object(list[i], s, hits[i], shown);
        ++per_order[hits[i].order];
    }
    // Each hit is a line of its own, as in --jsonl.
    const auto doc_lines = lines(doc);
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(doc_lines[i + 1], text[i] + (i + 1 < hits.size() ? "," : "")) << i;
    const Json& summary = j["summary"];
    EXPECT_EQ(std::get<0>(summary["hits"].v), double(hits.size()));
    const auto& by_order = std::get<3>(summary["by_order"].v);
    EXPECT_EQ(by_order.size(), 3u);  // the wanted orders, also those without hits
    for (const char* p : {"2", "3", "5"}) EXPECT_EQ(std::get<0>(by_order.at(p).v), per_order[std::stoi(p)]) << p;
}

// Nothing hits: the table says so with the orders searched, CSV keeps its
// header and the JSON document its empty list.
TEST(ScanReport, NoHits) {
    Site s = fm_site();
    s.rx = {{"far", 5000, 0, 0}};
    const auto hits = hits_of(s);
    ASSERT_TRUE(hits.empty());
    scan::Orders orders{1u << 3 | 1u << 7};
    EXPECT_EQ(report(s, hits, Format::text, 1, orders), "no hits (orders searched: 3, 7)\n");
    EXPECT_EQ(report(s, hits, Format::text), "no hits (orders searched: 2, 3, 5)\n");
    EXPECT_EQ(report(s, hits, Format::csv),
              "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage\n");
    EXPECT_EQ(report(s, hits, Format::jsonl), "");
    const std::string doc = report(s, hits, Format::json, 1, orders);
    EXPECT_EQ(doc, "{\"hits\": [\n],\n\"summary\": {\"hits\": 0, \"by_order\": {\"3\": 0, \"7\": 0}}}\n");
    EXPECT_NO_THROW(parse_json(doc.substr(0, doc.size() - 1)));
}

// Each number gets the decimals that its inputs need: a product those of
// its transmitters, an offset those and the receiver's; noise in one input
// widens nothing; --decimals sets them all.
TEST(ScanReport, DecimalsEachNumberNeeds) {
    const Site s = rf::read_site(
        "name,freq,role\n"
        "F1,98.90000000000000001,tx\n"
        "F2,96.5,tx\n"
        "AM1,1340,tx\n"
        "AM2,1240,tx\n"
        "link,101.30,rx\n"
        "monitor,1440,rx\n",
        "site.csv");
    const auto hits = hits_of(s);
    struct Case {
        std::optional<int> decimals;
        std::vector<std::string> csv;
    };
    const Case cases[] = {
        {std::nullopt,
         {"link,101.30,2*F1 - F2,3,101.3,0.00,F1,2,F2,-1,,,im,false,", "monitor,1440,2*AM1 - AM2,3,1440,0,AM1,2,AM2,-1,,,im,false,"}},
        {3, {"link,101.300,2*F1 - F2,3,101.300,0.000,F1,2,F2,-1,,,im,false,",
             "monitor,1440.000,2*AM1 - AM2,3,1440.000,0.000,AM1,2,AM2,-1,,,im,false,"}},
        {0, {"link,101,2*F1 - F2,3,101,0,F1,2,F2,-1,,,im,false,", "monitor,1440,2*AM1 - AM2,3,1440,0,AM1,2,AM2,-1,,,im,false,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimals ? *c.decimals : -1);
        auto text = lines(report(s, hits, Format::csv, c.decimals, scan::Orders{1u << 3}));
        text.erase(text.begin());
        EXPECT_EQ(text, c.csv);
    }
    // In the table each column keeps to the right, whatever the decimals.
    const auto table = lines(report(s, hits, Format::text, std::nullopt, scan::Orders{1u << 3}));
    EXPECT_EQ(table[0], "receiver  product          order    freq  offset");
    EXPECT_EQ(table[1], "link      2*F1 - F2            3   101.3    0.00");
    EXPECT_EQ(table[2], "monitor   2*AM1 - AM2          3    1440       0");
    const auto jsonl = lines(report(s, hits, Format::jsonl, std::nullopt, scan::Orders{1u << 3}));
    EXPECT_EQ(jsonl[0],
              "{\"rx\":\"link\",\"rx_freq\":101.30,\"product\":\"2*F1 - F2\",\"order\":3,\"freq\":101.3,"
              "\"offset\":0.00,\"terms\":[{\"tx\":\"F1\",\"freq\":98.9,\"k\":2},{\"tx\":\"F2\",\"freq\":96.5,\"k\":-1}],"
              "\"kind\":\"im\",\"self\":false}");
}

// "·" and "−" in the table only, and only in a UTF-8 locale; the machine
// formats are ASCII in any.  Names are whole in CSV and JSON, and cut in
// the table past 40 characters.
TEST(ScanReport, SymbolsAndNamesByFormatAndLocale) {
    Site s = fm_site();
    const std::string long_name = "Transmitter of a very long name, on the north mast";
    s.tx[0].name = long_name;
    const auto hits = hits_of(s);
    ASSERT_FALSE(hits.empty());
    const std::string cut_ascii = long_name.substr(0, 37) + "...";
    const std::string cut_utf8 = long_name.substr(0, 39) + "\u2026";
    for (const char* name : {"C", "C.UTF-8"}) {
        CtypeLocale locale(name);
        if (!locale.ok) {
            GTEST_LOG_(INFO) << "no locale " << name;
            continue;
        }
        SCOPED_TRACE(name);
        const bool utf8 = std::string(name) != "C";
        EXPECT_EQ(rf::utf8_locale(), utf8);
        const std::string table = report(s, hits, Format::text);
        EXPECT_EQ(table.find("\u00B7") != std::string::npos, utf8);
        EXPECT_EQ(table.find("\u2212") != std::string::npos, utf8);
        EXPECT_EQ(table.find("*") != std::string::npos, !utf8);
        EXPECT_EQ(table.find(long_name), table.rfind(long_name)) << "once at most: in the summary";
        EXPECT_NE(table.find(utf8 ? cut_utf8 : cut_ascii), std::string::npos);
        for (Format f : {Format::csv, Format::json, Format::jsonl}) {
            const std::string text = report(s, hits, f);
            EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                << int(f);
            EXPECT_NE(text.find(long_name), std::string::npos) << int(f);
        }
    }
}

// Pieces made on many threads come out in order: a report of many hits is
// the same whatever the threads.
// Lines of the same numbers from two writers of different widths, in
// turns on one thread: each line in its own writer's columns, never the
// other's text of the same numbers.
TEST(ScanReport, LinesOfTwoWritersInTurnsKeepTheirOwnColumns) {
    const Site s = fm_site();
    const scan::HitList hits = hits_of(s);
    ASSERT_FALSE(hits.empty());
    scan::LineWriter narrow(s, Format::text, 1, false), wide(s, Format::text, 1, false);
    scan::TableWidths w;
    narrow.fit_site(w, {}, std::numeric_limits<double>::infinity());
    narrow.set_widths(w);
    w = narrow.widths();
    w.freq += 5;
    w.offset += 3;
    wide.set_widths(w);
    auto line = [&](const scan::LineWriter& lw, const Hit& h) {
        std::vector<char> buf(lw.line_max());
        return std::string(buf.data(), lw.write(buf.data(), h, true));
    };
    const std::string a = line(narrow, hits[0]), b = line(wide, hits[0]);
    EXPECT_EQ(b.size(), a.size() + 8);
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_EQ(line(narrow, hits[0]), a);
        EXPECT_EQ(line(wide, hits[0]), b);
    }
}

TEST(ScanReport, SameTextOnAnyNumberOfThreads) {
    Site s;
    for (int i = 0; i < 40; ++i) s.tx.push_back({"T" + std::to_string(i), 100 + 1.37 * i, 0.01, 0});
    s.rx = {{"wide", 150, 100, 0}, {"narrow", 120.5, 1, 0}};
    const auto hits = hits_of(s);
    ASSERT_GT(hits.size(), 20000u);
    std::string one;
    scan::Pool single(1), many(6);
    scan::write_report(s, hits, Format::json, 2, {}, single, [&](std::string_view t) { one += t; });
    std::string several;
    scan::write_report(s, hits, Format::json, 2, {}, many, [&](std::string_view t) { several += t; });
    EXPECT_EQ(one, several);
}

// Hits grouped by receiver only, each group in any order, give the same
// report as hits in report order: groups small and large (past a piece),
// empty receivers among them.
TEST(ScanReport, GroupedHitsGiveTheSameReport) {
    Site s;
    for (int i = 0; i < 40; ++i) s.tx.push_back({"T" + std::to_string(i), 100 + 1.37 * i, 0.01, 0});
    s.rx = {{"wide", 150, 100, 0}, {"far", 9000, 1, 0}, {"narrow", 120.5, 1, 0}};
    for (int i = 0; i < 60; ++i) s.rx.push_back({"R" + std::to_string(i % 7), 90 + 2.9 * i, 0.05 * (i % 5), 0});
    const auto sorted = hits_of(s);
    std::mt19937 rng(3);
    for (unsigned threads : {1u, 6u})
        for (Format f : {Format::text, Format::csv, Format::json, Format::jsonl}) {
            scan::Pool pool(threads);
            auto grouped = scan::find_grouped(s, {}, pool, 64);
            ASSERT_EQ(grouped.size(), sorted.size());
            ASSERT_EQ(grouped.rx_start.size(), s.rx.size() + 1);
            std::size_t large = 0, empty = 0;
            for (std::size_t r = 0; r < s.rx.size(); ++r) {
                const std::size_t n = grouped.rx_start[r + 1] - grouped.rx_start[r];
                large += n > 16384;
                empty += n == 0;
                std::shuffle(grouped.index.begin() + grouped.rx_start[r],
                             grouped.index.begin() + grouped.rx_start[r + 1], rng);
            }
            ASSERT_GT(large, 0u);
            ASSERT_GT(empty, 0u);
            std::string got;
            scan::write_report(s, grouped, f, 2, {}, pool, [&](std::string_view t) { got += t; });
            std::string want;
            scan::write_report(s, sorted, f, 2, {}, pool, [&](std::string_view t) { want += t; });
            EXPECT_EQ(got, want) << threads << " threads, format " << int(f);
        }
}

// The report fed in batches as the search streams them, within a budget
// small enough to cut the site into several, is the report of the whole
// list: one header, every line in order, and the summary's counts summed
// over the batches.
TEST(ScanReport, StreamedInBatchesGivesTheSameReport) {
    Site s;
    for (int i = 0; i < 30; ++i) s.tx.push_back({"T" + std::to_string(i), 100 + 1.37 * i, 0.01, 0});
    s.rx = {{"wide", 150, 40, 0}, {"far", 9000, 1, 0}, {"narrow", 120.5, 1, 0}};
    for (int i = 0; i < 20; ++i) s.rx.push_back({"R" + std::to_string(i % 7), 90 + 2.9 * i, 0.05 * (i % 5), 0});
    const auto sorted = hits_of(s);
    ASSERT_GT(sorted.size(), 5000u);
    for (Format f : {Format::text, Format::csv, Format::json})
        for (bool ahead : {false, true}) {
            scan::Pool pool(4), search_pool(3);
            std::string want;
            scan::write_report(s, sorted, f, 2, {}, pool, [&](std::string_view t) { want += t; });
            std::string got;
            std::size_t batches = 0;
            scan::Report report(s, f, 2, {}, pool, [&](std::string_view t) { got += t; });
            scan::Scope scope;
            scope.budget = 3000;
            auto take = [&](scan::Grouped& g) {
                ++batches;
                report.add(g);
            };
            if (ahead)
                scan::stream_hits_ahead(s, scope, pool, search_pool, take);
            else
                scan::stream_hits(s, scope, pool, take);
            report.finish(nullptr);
            EXPECT_GT(batches, 3u);
            EXPECT_EQ(got, want) << "format " << int(f) << (ahead ? ", searched ahead" : "");
        }
}

// A cut or filtered table says so in its summary, whose counts are those
// of the whole site.
TEST(ScanReport, SummarySaysWhatTheListingLeavesOut) {
    const Site s = fm_site();
    const auto hits = hits_of(s);
    struct Case {
        scan::Listing listing;
        const char* note;  // a line of the summary
    };
    const Case cases[] = {
        {{3, std::numeric_limits<double>::infinity()},
         "at most the 3 most serious hits of each receiver are listed (--top): lowest order, then smallest |offset|"},
        {{0, 0.5}, "only the hits within 0.5 of their receiver's frequency are listed (--max-offset)"},
    };
    for (const Case& c : cases) {
        scan::Pool pool(2);
        std::string out;
        scan::Report report(s, Format::text, 1, {}, pool, [&](std::string_view t) { out += t; }, c.listing);
        report.add(std::span(hits).first(hits.size() / 2));
        const scan::Summary exact = scan::count_summary(s, {}, pool);
        report.finish(&exact);
        const auto text = lines(out);
        EXPECT_NE(std::find(text.begin(), text.end(), c.note), text.end()) << out;
        EXPECT_EQ(text.front().rfind("receiver", 0), 0u) << out;
        EXPECT_NE(out.find("(" + std::to_string(hits.size()) + " in all)"), std::string::npos) << out;
    }
}


// The output's pieces in order whatever thread made them, and a failure,
// in the writing or in the making of a piece, stops the output and comes
// back to the caller instead of leaving a thread waiting for ever.
TEST(ScanReport, OrderedOutputKeepsOrderAndPassesOnFailures) {
    struct Case {
        unsigned threads;
        std::size_t fail_make, fail_put;  // the piece that fails, or none
    };
    constexpr std::size_t none = ~std::size_t{0};
    const Case cases[] = {{1, none, none}, {2, none, none}, {4, none, none}, {15, none, none},
                          {4, 0, none},    {4, 37, none},   {4, none, 0},    {15, none, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, failing " << c.fail_make << "/" << c.fail_put);
        scan::Pool pool(c.threads);
        std::string out;
        std::size_t puts = 0;
        auto make = [&](std::size_t i, scan::Text& text) {
            if (i == c.fail_make) throw std::runtime_error("make");
            const std::string line = std::to_string(i) + "\n";
            text.insert(text.end(), line.begin(), line.end());
        };
        auto put = [&](std::string_view s) {
            if (puts++ == c.fail_put) throw std::runtime_error("put");
            out += s;
        };
        std::string want;
        for (int i = 0; i < 200; ++i) want += std::to_string(i) + "\n";
        if (c.fail_make == none && c.fail_put == none) {
            rf::ordered_output(200, pool, make, put);
            EXPECT_EQ(out, want);
        } else {
            EXPECT_THROW(rf::ordered_output(200, pool, make, put), std::runtime_error);
            EXPECT_EQ(want.compare(0, out.size(), out), 0) << "what was written came in order";
        }
    }
}

}  // namespace
