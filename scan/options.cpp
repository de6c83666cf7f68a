// Command-line parsing and the help text.
#include "scan/options.h"

#include <cmath>

#include "rf/site.h"

namespace scan {

const char* const usage_line =
    "usage: straymix-scan [--orders LIST] [--victim F [--width W]] [--top N] [--max-offset X] [--summary]"
    " [--csv | --json] [FILE]";

const char* const help_text =
    "Usage: straymix-scan [--orders LIST] [--victim F [--width W]] [--top N] [--max-offset X] [--summary]\n"
    "                    [--csv | --json] [FILE]\n"
    "Finds the intermodulation products of a site's transmitters that fall into its\n"
    "receivers' passbands: |m*A + n*B| of two transmitters and |a*A + b*B + c*C| of\n"
    "three.  FILE (or standard input) is CSV with a header line and the columns\n"
    "name, freq, role (tx or rx) and optionally bandwidth, all in one unit.\n"
    "  --orders LIST  orders to look for, such as 3,5,7 (2 to 9; default 2,3,5)\n"
    "  --victim F     look for products at F instead of at the file's receivers\n"
    "  --width W      the bandwidth of F (default 0)\n"
    "  --csv          rows as CSV, with a header line\n"
    "  --json         one JSON object per hit and line\n"
    "  --top N        at most N hits for each receiver, the most serious first\n"
    "  --max-offset X only the hits within X of the receiver's frequency\n"
    "  --summary      the summary alone, without the hits\n"
    "  --help, --version\n"
    "A product hits when |product - receiver| <= (receiver bandwidth + order x widest\n"
    "transmitter bandwidth) / 2.  See straymix-scan(1).\n";

namespace {

Orders parse_orders(const std::string& list) {
    Orders o{0};
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (item.size() != 1 || item[0] < '2' || item[0] > '9') throw UsageError("bad order " + item);
        o.mask |= 1u << (item[0] - '0');
        if (comma == std::string::npos) return o;
        start = comma + 1;
    }
}

double parse_value(const std::string& text) {
    auto v = whole_number(text);
    if (!v || !std::isfinite(*v) || *v < 0) throw UsageError("bad value " + text);
    return *v + 0.0;
}

}  // namespace

Options parse_args(const std::vector<std::string>& args) {
    Options o;
    for (const auto& a : args) {
        if (a == "--help") o.help = true;
        if (a == "--version") o.version = true;
    }
    if (o.help || o.version) return o;
    bool width_given = false, format_given = false, file_given = false, only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i], value;
        bool has_value = false;
        if (!only_files && a.rfind("--", 0) == 0 && a.size() > 2) {
            if (auto eq = a.find('='); eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                has_value = true;
            }
        }
        auto take_value = [&] {
            if (has_value) return value;
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        auto no_value = [&] {
            if (has_value) throw UsageError(a + " takes no value");
        };
        if (only_files || a == "-" || a.empty() || a[0] != '-') {
            if (file_given) throw UsageError("more than one file");
            file_given = true;
            o.file = a == "-" ? "" : a;
        } else if (a == "--") {
            no_value();
            only_files = true;
        } else if (a == "--orders") {
            o.orders = parse_orders(take_value());
        } else if (a == "--victim") {
            std::string v = take_value();
            o.victim = parse_value(v);
            o.victim_decimals = decimals_of(v);
        } else if (a == "--width") {
            o.width = parse_value(take_value());
            width_given = true;
        } else if (a == "--summary") {
            no_value();
            o.summary = true;
        } else if (a == "--top") {
            const std::string v = take_value();
            std::size_t used = 0;
            unsigned long long n = 0;
            try {
                n = std::stoull(v, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != v.size() || v.empty() || v[0] < '1' || v[0] > '9') throw UsageError("bad count " + v);
            o.top = static_cast<std::size_t>(n);
        } else if (a == "--max-offset") {
            o.max_offset = parse_value(take_value());
        } else if (a == "--csv" || a == "--json") {
            no_value();
            if (format_given) throw UsageError("one output format only");
            format_given = true;
            o.format = a == "--csv" ? Format::csv : Format::json;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (width_given && !o.victim) throw UsageError("--width without --victim");
    return o;
}

}  // namespace scan
