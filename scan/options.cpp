// Command-line parsing and the help text.
#include "scan/options.h"

#include <CLI/CLI.hpp>

#include <limits>

#include "rf/format.h"
#include "rf/levels.h"
#include "rf/site.h"

namespace scan {

const char* const usage_line =
    "usage: straymix-scan [--orders LIST] [--victim F [--width W]] [--csv | --json | --jsonl] [--summary] "
    "[--top N] [--max-offset X] [--decimals N] [--orders3 LIST] [--victims rx|all] [--self] [--min-spacing S] "
    "[--isolation FILE] [--unit U] [--min-margin M] [--svg FILE] [FILE]";

const char* const help_text =
    "Usage: straymix-scan [--orders LIST] [--victim F [--width W]]\n"
    "         [--csv | --json | --jsonl] [--summary] [--top N] [--max-offset X]\n"
    "         [--decimals N] [--orders3 LIST] [--victims rx|all] [--self]\n"
    "         [--min-spacing S] [--isolation FILE] [--unit U] [--min-margin M]\n"
    "         [--svg FILE] [FILE]\n"
    "Finds the intermodulation products of a site's transmitters that fall into its\n"
    "receivers' passbands: |m*A + n*B| of two transmitters and |a*A + b*B + c*C| of\n"
    "three.  FILE (or standard input) is CSV with a header line and the columns\n"
    "name, freq, role (tx, rx or txrx) and optionally bandwidth, if and injection,\n"
    "all in one unit; a file whose header is separated by semicolons takes decimal\n"
    "commas.\n"
    "  --orders LIST   orders to look for, such as 3,5,7 (2 to 9; default 2,3,5)\n"
    "  --orders3 LIST  orders of the three-transmitter products (default: --orders)\n"
    "  --victim F      look for products at F instead of at the file's receivers\n"
    "  --width W       the bandwidth of F (default 0)\n"
    "  --csv           rows as CSV, with a header line\n"
    "  --json          one JSON document: {\"hits\": [...], \"summary\": {...}}\n"
    "  --jsonl         one JSON object per hit and line\n"
    "  --summary       the summary alone, no hits\n"
    "  --top N         at most N hits for each receiver, the most serious first\n"
    "  --max-offset X  only the hits within X of their receiver\n"
    "  --decimals N    N decimals for every number (0 to 12)\n"
    "  --victims rx|all  rx: the file's receivers; all: every transmitter as well\n"
    "  --self          count the products that land on a station they come from\n"
    "  --min-spacing S list the stations closer than S to a transmitter\n"
    "  --svg FILE      also draw the spectrum and the hits into FILE, as SVG\n"
    "  --isolation FILE  isolations in dB (CSV a,b,isolation), for the levels\n"
    "  --unit U        the unit for the levels: Hz, kHz, MHz (default) or GHz\n"
    "  --min-margin M  only the hits of a level's margin of at least M dB\n"
    "  -h, --help, --version\n"
    "A product hits when |product - receiver| <= (receiver bandwidth + order x widest\n"
    "transmitter bandwidth) / 2.  See straymix-scan(1).\n";

namespace {

// lowest: 3 for the three-transmitter products, which have no order 2.
unsigned parse_orders(const std::string& list, const std::string& option = "--orders", char lowest = '2') {
    Orders o{0};
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (item.size() != 1 || item[0] < lowest || item[0] > '9')
            throw UsageError(option + ": " + (item.empty() ? std::string("an empty item") : rf::shown_value(item)) +
                             " is not an order from " + lowest + " to 9");
        o.mask |= 1u << (item[0] - '0');
        if (comma == std::string::npos) return o.mask;
        start = comma + 1;
    }
}

}  // namespace

Options parse_args(const std::vector<std::string>& args) {
    Options o;
    const rf::Asked asked = rf::help_or_version(args);
    o.help = asked == rf::Asked::help;
    o.version = asked == rf::Asked::version;
    if (asked != rf::Asked::nothing) return o;
    CLI::App app("straymix-scan", "straymix-scan");
    app.set_help_flag();
    std::string orders, victim, width, top, max_offset, decimals, file, orders3, victims, min_spacing;
    bool csv = false, json = false, jsonl = false;  // read in their order below
    app.add_option("--orders", orders);
    app.add_option("--victim", victim);
    app.add_option("--width", width);
    app.add_flag("--csv", csv);
    app.add_flag("--json", json);
    app.add_flag("--jsonl", jsonl);
    app.add_flag("--summary", o.summary);
    app.add_option("--top", top);
    app.add_option("--max-offset", max_offset);
    app.add_option("--decimals", decimals);
    app.add_option("--orders3", orders3);
    app.add_option("--victims", victims);
    app.add_flag("--self", o.self);
    app.add_option("--min-spacing", min_spacing);
    std::string svg;
    app.add_option("--svg", svg);
    std::string isolation, unit, min_margin;
    app.add_option("--isolation", isolation);
    app.add_option("--unit", unit);
    app.add_option("--min-margin", min_margin);
    app.add_option("FILE", file);
    rf::parse_command_line(app, args);

    const auto given = [&](const char* name) { return app.get_option(name)->count() > 0; };
    if (given("--orders")) o.orders.mask = parse_orders(orders);
    if (given("--orders3")) o.orders.mask3 = parse_orders(orders3, "--orders3", '3');
    if (given("--victims")) {
        if (victims != "rx" && victims != "all")
            throw UsageError("--victims: " + rf::shown_value(victims) + " is neither rx nor all");
        o.victims_all = victims == "all";
    }
    if (given("--min-spacing")) {
        o.min_spacing = rf::number_value("--min-spacing", min_spacing);
        if (!(*o.min_spacing > 0)) throw UsageError("--min-spacing: " + rf::shown_value(min_spacing) + " is not above 0");
    }
    if (given("--victim")) {
        o.victim = rf::frequency_value("--victim", victim);
        o.victim_decimals = rf::decimals_needed(victim, *o.victim);
    }
    if (given("--width")) {
        if (!o.victim) throw UsageError("--width: only with --victim");
        o.width = rf::frequency_value("--width", width);
    }
    // The second format named on the line is the one in the way.
    const std::string format = rf::one_of(args, {"--csv", "--json", "--jsonl"});
    if (!format.empty()) o.format = format == "--csv" ? Format::csv : format == "--json" ? Format::json : Format::jsonl;
    if (given("--top"))
        o.top = static_cast<std::size_t>(rf::whole_value("--top", top, 1, std::numeric_limits<long long>::max()));
    if (given("--max-offset")) o.max_offset = rf::number_value("--max-offset", max_offset);
    if (given("--decimals")) o.decimals = static_cast<int>(rf::whole_value("--decimals", decimals, 0, rf::max_decimals));
    if (given("--svg")) {
        if (svg.empty()) throw UsageError("--svg: an empty name");
        if (svg == "-") throw UsageError("--svg: - would mix the picture into the output: give a file");
        o.svg = svg;
    }
    if (given("--isolation")) {
        if (isolation.empty()) throw UsageError("--isolation: an empty name");
        o.isolation = isolation;
    }
    if (given("--unit")) {
        if (!rf::unit_factor(unit)) throw UsageError("--unit: " + rf::shown_value(unit) + " is not Hz, kHz, MHz or GHz");
        o.unit = unit;
    }
    if (given("--min-margin")) o.min_margin = rf::number_value("--min-margin", min_margin);
    if (given("FILE")) {
        if (file.empty()) throw UsageError("FILE: an empty name");
        o.file = file == "-" ? "" : file;
    }
    if (o.isolation == "-" && o.file.empty())
        throw UsageError("--isolation: - is standard input, from which the site is read");
    return o;
}

}  // namespace scan
