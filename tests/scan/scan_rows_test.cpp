// The rows of the real program's report, with levels and without, in every
// format and with the options that cut the list: where each receiver's rows
// stand, that none is lost once powers are given, the width of every CSV
// row, the edge of --max-offset, the levelled summary's counts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

#if defined(STRAYMIX_SCAN_BIN)

namespace {

// The kinds only levels find: an overloaded receiver, a transmitter's
// noise, a carrier through a receiver's selectivity.
bool levels_own(const std::string& kind) { return kind == "overload" || kind == "tx-noise" || kind == "blocking"; }

namespace fs = std::filesystem;

// The program's standard output on the site `text`, in the C locale.
std::string scan_output(const std::string& text, const std::string& options) {
    const fs::path dir = sx_test::temp_dir();
    std::ofstream(dir / "site.csv", std::ios::binary) << text;
    const std::string command = "LC_ALL=C " STRAYMIX_SCAN_BIN " " + options + " '" + (dir / "site.csv").string() +
                                "' >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n" << sx_test::slurp(dir / "stderr");
    return sx_test::slurp(dir / "stdout");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// The site of a fixture with its transmitters' powers, or without them.
// Each fixture's rows are `name,freq,role,power,if,x,y,z` (no quotes).
std::string site_of(const std::vector<std::string>& rows, bool levels) {
    std::string s = levels ? "name,freq,role,power,if,x,y,z\n" : "name,freq,role,if,x,y,z\n";
    for (const std::string& r : rows) {
        std::vector<std::string> f = fields_of(r);
        if (!levels) f.erase(f.begin() + 3);
        for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
        s += "\n";
    }
    return s;
}

// Two transmitters whose third-order products fall on two receivers, and
// the harmonic of one on a third receiver ranked last.
const std::vector<std::string> five_stations = {
    "A,152.0,tx,47,,0,0,30",   "B,153.2,tx,47,,10,0,30", "C,150.8,rx,,,20,0,30",
    "D,154.4,rx,,,30,0,30",    "U,459.6,rx,,,40,0,30",
};
// Two FM carriers whose 2·FM2 − FM1 lies in the image window of a receiver
// of IF 10.7 (97.9 = 119.3 − 2 × 10.7).
const std::vector<std::string> fm_image = {
    "FM1,89.1,tx,50,,0,0,30",
    "FM2,93.5,tx,50,,10,0,30",
    "R,119.3,rx,,10.7,20,0,30",
};
// Two receivers with IFs whose windows lie the other way round from the
// receivers themselves: R2's image below R1's, R2's half-IF below R1's;
// carriers whose products fall in each window and on each receiver.
const std::vector<std::string> windows_apart = {
    "T1,66.2,tx,40,,0,0,30",  "T2,66.7,tx,40,,5,0,30",   "T3,83.0,tx,40,,10,0,30",
    "T4,83.3,tx,40,,15,0,30", "T5,99.0,tx,40,,20,0,30",  "T6,99.15,tx,40,,25,0,30",
    "T7,99.5,tx,40,,30,0,30", "T8,99.575,tx,40,,35,0,30", "R1,105,rx,,10.7,40,0,30",
    "R2,110,rx,,21.4,45,0,30", "T9,104.0,tx,40,,50,0,30", "T10,104.5,tx,40,,55,0,30",
};

struct Fixture {
    const char* name;
    const std::vector<std::string>* rows;
};
const Fixture fixtures[] = {{"five stations", &five_stations}, {"FM image", &fm_image}, {"windows apart", &windows_apart}};

// A report's rows: receiver, its frequency, kind and product, as each
// format writes them.
struct Row {
    std::string rx;
    double rx_freq = 0;
    std::string kind, product;
    // The row is levelled: it shows a level, or says where it is made
    // though an overloaded receiver shows none.
    bool levelled = false;
};

std::vector<Row> csv_rows(const std::string& out) {
    std::vector<Row> rows;
    const auto lines = lines_of(out);
    if (lines.empty()) return rows;
    const auto head = fields_of(lines[0]);
    auto column = [&](const char* name) { return std::find(head.begin(), head.end(), name) - head.begin(); };
    const auto origin = column("origin");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = fields_of(lines[i]);
        const bool has_level = origin < static_cast<long>(f.size()) && !f[origin].empty() && f[origin] != "unknown";
        rows.push_back({f[0], std::stod(f[1]), f[column("kind")], f[2], has_level});
    }
    return rows;
}

std::vector<Row> json_rows(const std::string& out) {
    std::vector<Row> rows;
    static const std::regex row(
        R"re(\{"rx":"([^"]*)","rx_freq":([0-9.]+),"product":"([^"]*)"[^\n]*?"kind":"([a-z-]+)"[^\n]*)re");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string whole = (*it)[0];
        const bool level = whole.find("\"origin\":\"rx\"") != std::string::npos ||
                           whole.find("\"origin\":\"tx\"") != std::string::npos;
        rows.push_back({(*it)[1], std::stod((*it)[2]), (*it)[4], (*it)[3], level});
    }
    return rows;
}

const char* const formats[] = {"--csv", "--json", "--jsonl"};
const char* const cuts[] = {"", "--top 1", "--min-margin -300", "--max-offset 0.01", "--top 1 --max-offset 0.01"};

std::vector<Row> rows_in(const std::string& out, const std::string& format) {
    return format == "--csv" ? csv_rows(out) : json_rows(out);
}

// With levels, every receiver's rows of every kind are one list, receivers
// in the order of their frequencies; without, each section (the
// intermodulation hits, the products in the response windows, the other
// findings) holds each receiver's rows together in that order.
TEST(ScanRows, EachReceiversRowsStandTogether) {
    for (const Fixture& fx : fixtures)
        for (bool levels : {true, false})
            for (const char* format : formats)
                for (const char* cut : cuts) {
                    if (!levels && std::string(cut).find("margin") != std::string::npos) continue;
                    const std::string options = std::string(format) + " " + cut;
                    SCOPED_TRACE(testing::Message() << fx.name << (levels ? ", levels, " : ", no levels, ") << options);
                    const auto rows = rows_in(scan_output(site_of(*fx.rows, levels), options), format);
                    ASSERT_FALSE(rows.empty());
                    // Sections: with levels one; without, im, response products, the rest.
                    auto section = [&](const Row& r) {
                        if (levels) return 0;
                        if (r.kind == "im") return 0;
                        const bool product = r.product.find(" - ") != std::string::npos ||
                                             r.product.find(" + ") != std::string::npos;
                        return (r.kind == "image" || r.kind == "half-if") && product ? 1 : 2;
                    };
                    std::map<int, std::vector<const Row*>> by_section;
                    for (const Row& r : rows) by_section[section(r)].push_back(&r);
                    for (const auto& [s, list] : by_section) {
                        std::set<std::string> done;
                        for (std::size_t i = 0; i < list.size(); ++i) {
                            if (i > 0 && list[i]->rx != list[i - 1]->rx) {
                                EXPECT_TRUE(done.insert(list[i - 1]->rx).second) << list[i - 1]->rx << " comes twice";
                                EXPECT_LE(list[i - 1]->rx_freq, list[i]->rx_freq) << list[i]->rx << " after " << list[i - 1]->rx;
                            }
                        }
                        EXPECT_FALSE(done.count(list.back()->rx)) << list.back()->rx << " comes twice";
                    }
                }
}

// The table: with levels the last receiver's rows come before the
// summary, in one table; the products in the image window are not lost.
TEST(ScanRows, TableWithLevelsHoldsEveryRow) {
    for (const char* cut : cuts) {
        SCOPED_TRACE(cut);
        const auto five = lines_of(scan_output(site_of(five_stations, true), cut));
        std::vector<std::string> receivers;
        for (const std::string& l : five) {
            if (l.empty()) break;  // the summary follows the one table
            const std::string rx = l.substr(0, l.find(' '));
            if (receivers.empty() || receivers.back() != rx) receivers.push_back(rx);
        }
        const std::vector<std::string> expected{"receiver", "C", "D", "U"};
        EXPECT_EQ(receivers, expected);
        const std::string fm = scan_output(site_of(fm_image, true), cut);
        EXPECT_NE(fm.find("2*FM2 - FM1"), std::string::npos) << fm;
        EXPECT_EQ(fm.find("no hits"), std::string::npos) << fm;
    }
}

// Powers add level columns and take no row away: the rows (receiver,
// kind, product) are the same with levels and without, in every format.
TEST(ScanRows, LevelsTakeNoRowAway) {
    for (const Fixture& fx : fixtures)
        for (const char* format : formats) {
            SCOPED_TRACE(testing::Message() << fx.name << " " << format);
            auto keys = [&](bool levels) {
                std::multiset<std::string> out;
                for (const Row& r : rows_in(scan_output(site_of(*fx.rows, levels), format), format))
                    if (!levels_own(r.kind)) out.insert(r.rx + "|" + r.kind + "|" + r.product);
                return out;
            };
            EXPECT_EQ(keys(true), keys(false));
        }
}

// Every CSV row has as many fields as the header, in every mode.
TEST(ScanRows, CsvRowsHaveTheHeadersWidth) {
    for (const Fixture& fx : fixtures)
        for (bool levels : {true, false})
            for (const char* more : {"", "--victims all --min-spacing 1", "--top 1", "--min-margin 0", "--self"}) {
                if (!levels && std::string(more).find("margin") != std::string::npos) continue;
                SCOPED_TRACE(testing::Message() << fx.name << (levels ? ", levels, " : ", no levels, ") << more);
                const auto lines = lines_of(scan_output(site_of(*fx.rows, levels), std::string("--csv ") + more));
                ASSERT_FALSE(lines.empty());
                const std::size_t width = fields_of(lines[0]).size();
                for (const std::string& l : lines) EXPECT_EQ(fields_of(l).size(), width) << l;
            }
}

// --max-offset X keeps what lies exactly X away, whatever the binary sums
// make of it: 2·B − A is 0.002 below R, 3·B 0.002 below Q.
TEST(ScanRows, MaxOffsetKeepsItsEdge) {
    const std::vector<std::string> edge = {"A,100.000,tx,40,,0,0,10",  "B,100.100,tx,40,,5,0,10",
                                           "C,100.051,tx,40,,10,0,10", "R,100.202,rx,,,15,0,10",
                                           "Q,300.302,rx,,,20,0,10"};
    for (bool levels : {true, false}) {
        std::string site = site_of(edge, levels);
        site = std::regex_replace(site, std::regex(",z\n"), ",z,bandwidth\n");
        site = std::regex_replace(site, std::regex(",rx,([^\n]*)\n"), ",rx,$1,0.01\n");
        site = std::regex_replace(site, std::regex(",tx,([^\n]*)\n"), ",tx,$1,\n");
        for (const auto& [x, kept] : std::vector<std::pair<const char*, bool>>{{"0.002", true}, {"0.0019", false}}) {
            SCOPED_TRACE(testing::Message() << (levels ? "levels" : "no levels") << ", --max-offset " << x);
            std::set<std::string> listed;
            for (const Row& r : csv_rows(scan_output(site, std::string("--csv --max-offset ") + x)))
                listed.insert(r.rx + " " + r.product);
            EXPECT_EQ(listed.count("R 2*B - A"), kept);
            EXPECT_EQ(listed.count("Q 3*B"), kept);
            EXPECT_EQ(listed.count("R -2*A + 2*C + B"), 1u);
        }
    }
}

// The levelled summary counts what the unlevelled one counts: the rows by
// kind, the harmonics by order, the self findings left out.
TEST(ScanRows, LevelledSummaryCountsByKind) {
    for (const char* more : {"", "--victims all", "--summary"}) {
        SCOPED_TRACE(more);
        for (const Fixture& fx : fixtures) {
            const std::string text = scan_output(site_of(*fx.rows, true), more);
            const std::string plain = scan_output(site_of(*fx.rows, false), more);
            auto by_kind = [](const std::string& out) {
                std::smatch m;
                return std::regex_search(out, m, std::regex("by kind: [^\n]*\n")) ? m.str() : std::string("none");
            };
            // Levels add the overloaded receivers, a kind of their own.
            EXPECT_EQ(std::regex_replace(by_kind(text), std::regex(", overload [0-9]+"), ""), by_kind(plain)) << fx.name;
            const std::string json = scan_output(site_of(*fx.rows, true), std::string("--json ") + more);
            for (const char* key : {"\"by_kind\":", "\"harmonics_by_order\":", "\"self_left_out\":"})
                EXPECT_NE(json.find(key), std::string::npos) << fx.name << " " << key;
        }
    }
}

// --victims all: a plain transmitter gives no receive figures, so its rows
// as a victim have no level (and are not ranked); a txrx station's and a
// receiver's rows are levelled.
TEST(ScanRows, TransmittersAsVictimsAreNotLevelled) {
    const std::string site =
        "name,freq,role,power,x,y,z\nA,152.0,tx,47,0,0,30\nB,153.2,tx,47,10,0,30\nE,150.8,tx,47,20,0,30\n"
        "D,154.4,rx,,30,0,30\nF,151.4,txrx,40,40,0,30\n";
    for (const char* format : formats)
        for (const char* cut : {"", "--top 2", "--min-margin 0", "--self"}) {
            SCOPED_TRACE(testing::Message() << format << " " << cut);
            std::map<std::string, int> levelled, rows;
            for (const Row& r : rows_in(scan_output(site, std::string("--victims all ") + format + " " + cut), format)) {
                ++rows[r.rx];
                levelled[r.rx] += r.levelled;
            }
            for (const char* tx : {"A", "B", "E"}) {
                EXPECT_GT(rows[tx], 0) << tx;
                EXPECT_EQ(levelled[tx], 0) << tx;
            }
            for (const char* rx : {"D", "F"}) EXPECT_EQ(levelled[rx], rows[rx]) << rx;
            EXPECT_GT(rows["D"], 0);
        }
}

// A random site: transmitters and receivers on 70-130 MHz, receivers with
// one or two conversions on either side, a txrx station; with powers
// and positions, or without powers.
std::string random_site(unsigned seed, bool levels) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> freq(70, 130), spot(-200, 200), power(20, 50);
    std::ostringstream s;
    s << "name,freq,role,bandwidth,if,injection,x,y,z" << (levels ? ",power" : "") << "\n";
    for (int i = 0; i < 14; ++i) {
        const bool txrx = i == 13;
        s << "T" << i << "," << std::round(freq(rng) * 40) / 40 << "," << (txrx ? "txrx" : "tx") << ",0.2,,,"
          << spot(rng) << "," << spot(rng) << ",30";
        const double p = std::round(power(rng));  // drawn either way: the same site with or without
        if (levels) s << "," << (i % 6 == 5 ? std::string() : std::to_string(p));
        s << "\n";
    }
    for (int i = 0; i < 7; ++i) {
        const char* ifs[] = {"", "10.7", "10.7;0.455", "21.4"};
        const char* sides[] = {"", "low", "low;high", "high"};
        const int c = i % 4;
        s << "R" << i << "," << std::round(freq(rng) * 40) / 40 << ",rx,0.3," << ifs[c] << "," << sides[c] << ","
          << spot(rng) << "," << spot(rng) << ",20" << (levels ? "," : "") << "\n";
    }
    return s.str();
}

double margin_of(const std::string& csv_line, std::size_t column) {
    const auto f = fields_of(csv_line);
    return f[column].empty() ? std::numeric_limits<double>::quiet_NaN() : std::stod(f[column]);
}

// Over random sites with every mechanism: the rows (receiver, kind,
// product) are the same with levels and without, in every format; and
// --min-margin M lists exactly the rows of the whole levelled list with a
// margin of at least M, and those of unknown level.
TEST(ScanRows, RandomSitesKeepEveryRowWithLevels) {
    const std::string options = "--victims all --min-spacing 0.3 --orders 2,3,5 ";
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::string levelled = random_site(seed, true), plain = random_site(seed, false);
        for (const char* format : formats) {
            SCOPED_TRACE(format);
            auto keys = [&](const std::string& site) {
                std::multiset<std::string> out;
                for (const Row& r : rows_in(scan_output(site, options + format), format))
                    if (!levels_own(r.kind)) out.insert(r.rx + "|" + r.kind + "|" + r.product);
                return out;
            };
            const auto with = keys(levelled);
            EXPECT_EQ(with, keys(plain));
            std::set<std::string> kinds;
            for (const std::string& k : with) kinds.insert(k.substr(k.find('|') + 1, k.rfind('|') - k.find('|') - 1));
            EXPECT_TRUE(kinds.count("im") && kinds.count("image")) << "the site shows too little";
        }
        const auto whole = lines_of(scan_output(levelled, options + "--csv"));
        ASSERT_FALSE(whole.empty());
        const auto head = fields_of(whole[0]);
        const std::size_t margin = std::find(head.begin(), head.end(), "margin") - head.begin();
        const std::size_t valid = std::find(head.begin(), head.end(), "valid") - head.begin();
        const std::size_t kind = std::find(head.begin(), head.end(), "kind") - head.begin();
        // Each receiver's rows of every kind by decreasing margin, noise and
        // blocking among its products (a hidden margin ranks too, so only
        // the shown ones are compared).
        for (std::size_t i = 1, from = 1; i < whole.size(); ++i) {
            const auto f = fields_of(whole[i]);
            if (f[0] != fields_of(whole[from])[0]) from = i;
            const double v = margin_of(whole[i], margin);
            if (std::isnan(v) || f[valid] == "false") continue;
            for (std::size_t j = from; j < i; ++j) {
                const auto g = fields_of(whole[j]);
                const double u = margin_of(whole[j], margin);
                if (std::isnan(u) || g[valid] == "false") continue;
                EXPECT_GE(u, v) << whole[j] << "\nbefore\n" << whole[i];
            }
        }

        for (double m : {-40.0, 0.0, 60.0, 120.0}) {
            SCOPED_TRACE(testing::Message() << "--min-margin " << m);
            // The margins are written to 0.1 dB: one written M may lie either side.
            std::multiset<std::string> expected, allowed;
            for (std::size_t i = 1; i < whole.size(); ++i) {
                const double v = margin_of(whole[i], margin);
                // A row of an overloaded receiver is ranked by a margin it
                // does not show: it may be listed or not.
                const bool hidden = fields_of(whole[i])[valid] == "false";
                if (!hidden && (std::isnan(v) || v >= m + 0.05)) expected.insert(whole[i]);
                if (hidden || std::isnan(v) || v >= m - 0.05) allowed.insert(whole[i]);
            }
            std::ostringstream cut;
            cut << options << "--csv --min-margin " << m;
            const auto listed = lines_of(scan_output(levelled, cut.str()));
            const std::multiset<std::string> got(listed.begin() + 1, listed.end());
            std::vector<std::string> missing, extra;
            std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
            std::set_difference(got.begin(), got.end(), allowed.begin(), allowed.end(), std::back_inserter(extra));
            // Noise and blocking are found down to the margin asked, 0
            // without one: below 0 the list gains those between M and 0.
            if (m < 0)
                std::erase_if(extra, [&](const std::string& line) {
                    const auto f = fields_of(line);
                    if (f[kind] != "tx-noise" && f[kind] != "blocking") return false;
                    const double v = margin_of(line, margin);
                    return f[valid] == "false" || (v >= m - 0.05 && v < 0.05);
                });
            EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();
            EXPECT_TRUE(extra.empty()) << extra.size() << " more, the first " << extra.front();
            // The summary counts each receiver's rows listed (those on a
            // station they come from left out), also where the margin
            // leaves stations out of the search.
            const std::string json = scan_output(levelled, options + "--json --min-margin " + std::to_string(m));
            const std::size_t summary = json.find("\"summary\":");
            ASSERT_NE(summary, std::string::npos);
            std::map<std::string, long> listed_at, counted_at;
            const std::string rows_part = json.substr(0, summary), summary_part = json.substr(summary);
            // (A pair of transmitters too close, written under the lower, is at no receiver.)
            static const std::regex row(R"re(\{"rx":"([^"]*)",[^\n]*"kind":"([a-z-]+)","self":(true|false))re");
            for (auto it = std::sregex_iterator(rows_part.begin(), rows_part.end(), row); it != std::sregex_iterator(); ++it)
                if ((*it)[3] == "false" && !((*it)[2] == "spacing" && (*it)[1].str()[0] == 'T')) ++listed_at[(*it)[1]];
            static const std::regex receiver(R"re(\{"rx":"([^"]*)","rx_freq":[0-9.]+,"hits":([0-9]+))re");
            for (auto it = std::sregex_iterator(summary_part.begin(), summary_part.end(), receiver);
                 it != std::sregex_iterator(); ++it)
                counted_at[(*it)[1]] = std::stol((*it)[2]);
            EXPECT_EQ(counted_at, listed_at);
        }
    }
}

// The same random site moved 300 km east, its transmitters named S and its
// receivers Q: beyond the horizon of the first.
std::string far_copy(const std::string& site) {
    const auto lines = lines_of(site);
    std::string out;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        auto f = fields_of(lines[l]);
        f[0][0] = f[0][0] == 'T' ? 'S' : 'Q';
        f[6] = std::to_string(std::stod(f[6]) + 300e3);
        for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "," : "") + f[i];
        out += "\n";
    }
    return out;
}

// A register of two random sites out of each other's reach, with every
// mechanism and IF chains: it lists at each site's stations what that site
// lists alone, each receiver's rows of every kind together; the CSV ends
// each row with its site after its validity and path; and its shards make
// the whole.
TEST(ScanRows, RegisterListsEachSiteAsAlone) {
    const std::string options = "--victims all --min-spacing 0.3 --orders 2,3,5 ";
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::string near = random_site(seed, true), far = random_site(seed + 20, true);
        const std::string both = near + far_copy(far);
        for (const char* format : formats)
            for (const char* cut : {"", "--min-margin 0", "--top 2"}) {
                const std::string opt = options + format + " " + cut;
                SCOPED_TRACE(opt);
                auto keys = [&](const std::vector<Row>& rows, bool far_rows) {
                    std::multiset<std::string> out;
                    for (const Row& r : rows)
                        if ((r.rx[0] == 'Q' || r.rx[0] == 'S') == far_rows) out.insert(r.rx + "|" + r.kind + "|" + r.product);
                    return out;
                };
                const auto whole = rows_in(scan_output(both, opt), format);
                ASSERT_FALSE(whole.empty());
                std::string far_alone = far_copy(far);
                far_alone = near.substr(0, near.find('\n') + 1) + far_alone;
                EXPECT_EQ(keys(whole, false), keys(rows_in(scan_output(near, opt), format), false));
                EXPECT_EQ(keys(whole, true), keys(rows_in(scan_output(far_alone, opt), format), true));
                std::set<std::string> done;
                for (std::size_t i = 1; i < whole.size(); ++i) {
                    if (whole[i].rx != whole[i - 1].rx && whole[i].kind != "spacing") {
                        EXPECT_TRUE(done.insert(whole[i - 1].rx).second) << whole[i - 1].rx << " comes twice";
                    }
                }
                std::multiset<std::string> shards;
                for (const char* k : {"1/2", "2/2"})
                    for (const Row& r : rows_in(scan_output(both, opt + " --shard " + k), format))
                        shards.insert(r.rx + "|" + r.kind + "|" + r.product);
                auto all = keys(whole, false);
                all.merge(keys(whole, true));
                EXPECT_EQ(shards, all);
            }
        const auto csv = lines_of(scan_output(both, options + "--csv"));
        const auto head = fields_of(csv[0]);
        ASSERT_GE(head.size(), 2u);
        EXPECT_EQ(head.back(), "site");
        ASSERT_GE(head.size(), 3u);
        EXPECT_EQ(head[head.size() - 2], "path");
        EXPECT_EQ(head[head.size() - 3], "valid");
        std::set<std::string> sites;
        for (const std::string& l : csv) {
            const auto f = fields_of(l);
            EXPECT_EQ(f.size(), head.size()) << l;
            if (&l != &csv[0]) sites.insert(f.back());
        }
        EXPECT_EQ(sites.size(), 2u);
    }
}

}  // namespace

#endif
