// Command-line parsing and the help text.
#include "scan/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rf/format.h"
#include "rf/levels.h"
#include "rf/site.h"

namespace scan {

// Turns the argument words into an Options value, or throws UsageError at the first one it cannot
// use. CLI11 merely splits the line: declare() has it store most values as plain strings in Given,
// and read_search(), read_output() and read_inputs() then convert and check them in that order.
// Some checks look at two options at once and so depend on the earlier one having been read
// already. The site reader's settings are later derived from the same Options.
const char* const usage_line =
    "usage: straymix-scan [--orders LIST] [--victim F [--width W]] [--csv | --json | --jsonl] [--summary] "
    "[--top N] [--max-offset X] [--decimals N] [--orders3 LIST] [--victims rx|all] [--self] [--min-spacing S] "
    "[--isolation FILE] [--filters FILE] [--antennas DIR] [--masks FILE] [--unit U] [--min-margin M] [--criterion DB] "
    "[--radius KM] [--site-summary] [--shard K/N] [--svg FILE] [FILE]";

// Nothing ties this text to usage_line or to declare(): a new option has to be entered in all
// three, and in a reader if it takes a value.
const char* const help_text =
    "Usage: straymix-scan [--orders LIST] [--victim F [--width W]]\n"
    "         [--csv | --json | --jsonl] [--summary] [--top N] [--max-offset X]\n"
    "         [--decimals N] [--orders3 LIST] [--victims rx|all] [--self]\n"
    "         [--min-spacing S] [--isolation FILE] [--filters FILE]\n"
    "         [--antennas DIR] [--masks FILE] [--unit U] [--min-margin M]\n"
    "         [--criterion DB] [--radius KM] [--site-summary] [--shard K/N]\n"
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
    "  --filters FILE  filters the filter column names (CSV filter,freq,attenuation\n"
    "                  or filter,offset,attenuation)\n"
    "  --antennas DIR  the pattern files that the antenna column names\n"
    "  --masks FILE    transmitter noise and receiver selectivity masks (CSV\n"
    "                  mask,offset,dbc,bandwidth)\n"
    "  --unit U        the unit for the levels: Hz, kHz, MHz (default) or GHz\n"
    "  --min-margin M  only the hits of a margin of at least M dB (M may be < 0)\n"
    "  --radius KM     nothing couples over more than KM (default: the radio horizon)\n"
    "  --site-summary  a register's sites ranked by harm, alone\n"
    "  --shard K/N     scan the K-th of N parts of a register's sites\n"
    "  --criterion DB  I/N over a receiver's noise floor for its threshold (default -6)\n"
    "  -h, --help, --version\n"
    "A product hits when |product - receiver| <= (receiver bandwidth + order x widest\n"
    "transmitter bandwidth) / 2.  See straymix-scan(1).\n";

namespace {

// lowest: 3 for the three-transmitter products, which have no order 2.
unsigned parse_orders(const std::string& list, const std::string& option = "--orders", char lowest = '2') {
    // The mask starts at 0, so the list replaces the default orders instead of adding to them.
    // Order p sets bit p: "3, 5" gives 8 + 32 = 40, and an order named twice sets the same bit
    // again.
    Orders o{0};
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        // Without a further comma the item runs to the end of the text. A trailing comma, as in
        // "3,", therefore leaves an empty item, which is refused below.
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!item.empty() && item.front() == ' ') item.erase(item.begin());
        while (!item.empty() && item.back() == ' ') item.pop_back();
        // The size is tested first, so item[0] is read from an item of exactly one character; "10"
        // fails here on its length.
        if (item.size() != 1 || item[0] < lowest || item[0] > '9')
            throw UsageError(option + ": " + (item.empty() ? std::string("an empty item") : rf::shown_value(item)) +
                             " is not an order from " + lowest + " to 9");
        o.mask |= 1u << (item[0] - '0');
        if (comma == std::string::npos) return o.mask;
        start = comma + 1;
    }
}

// The options' words as given, before they are read.
struct Given {
    // Numbers are kept as strings too, so that the readers decide what is valid and can quote the
    // word as typed in their messages.
    std::string orders, victim, width, top, max_offset, decimals, file, orders3, victims, min_spacing;
    std::string svg, isolation, unit, min_margin, radius, shard, criterion, filters, antennas, masks;
    bool csv = false, json = false, jsonl = false;  // read in their order below
};

// CLI11 keeps references to the fields of g and o and fills them during the parse, so both must
// outlive it. The names registered here are the ones given() looks up.
void declare(CLI::App& app, Given& g, Options& o) {
    // Called without a name, this removes CLI11's built-in help flag; parse_args() has dealt with
    // help before the parser runs.
    app.set_help_flag();
    app.add_option("--orders", g.orders);
    app.add_option("--victim", g.victim);
    app.add_option("--width", g.width);
    // The three format flags are declared so that the parser accepts them; read_output() picks the
    // format from the argument words, where their order can still be seen.
    app.add_flag("--csv", g.csv);
    app.add_flag("--json", g.json);
    app.add_flag("--jsonl", g.jsonl);
    app.add_flag("--summary", o.summary);
    app.add_option("--top", g.top);
    app.add_option("--max-offset", g.max_offset);
    app.add_option("--decimals", g.decimals);
    app.add_option("--orders3", g.orders3);
    app.add_option("--victims", g.victims);
    app.add_flag("--self", o.self);
    app.add_option("--min-spacing", g.min_spacing);
    app.add_option("--svg", g.svg);
    app.add_option("--isolation", g.isolation);
    app.add_option("--filters", g.filters);
    app.add_option("--antennas", g.antennas);
    app.add_option("--masks", g.masks);
    app.add_option("--unit", g.unit);
    app.add_option("--min-margin", g.min_margin);
    app.add_option("--radius", g.radius);
    app.add_flag("--site-summary", o.site_summary);
    app.add_option("--shard", g.shard);
    app.add_option("--criterion", g.criterion);
    app.add_option("FILE", g.file);
}

// Tells an option that was named from one left out, which an empty string in Given cannot do.
// CLI11's get_option() throws for a name that declare() has not registered.
bool given(CLI::App& app, const char* name) { return app.get_option(name)->count() > 0; }

// What is looked for: the orders, the victims, the spacing.  Each reader
// takes its options in turn, so that the first wrong one is the one said.
void read_search(CLI::App& app, const Given& g, Options& o) {
    if (given(app, "--orders")) o.orders.mask = parse_orders(g.orders);
    if (given(app, "--orders3")) o.orders.mask3 = parse_orders(g.orders3, "--orders3", '3');
    if (given(app, "--victims")) {
        if (g.victims != "rx" && g.victims != "all")
            throw UsageError("--victims: " + rf::shown_value(g.victims) + " is neither rx nor all");
        o.victims_all = g.victims == "all";
    }
    if (given(app, "--min-spacing")) {
        // Stored before it is checked, which does no harm: the throw leaves parse_args() and the
        // Options with it. The negated comparison refuses 0 and would refuse a NaN too.
        o.min_spacing = rf::number_value("--min-spacing", g.min_spacing);
        if (!(*o.min_spacing > 0))
            throw UsageError("--min-spacing: " + rf::shown_value(g.min_spacing) + " is not above 0");
    }
    if (given(app, "--victim")) {
        o.victim = rf::frequency_value("--victim", g.victim);
        // Worked out from the typed word as well as the value, since a double does not keep how
        // many decimals were written.
        o.victim_decimals = rf::decimals_needed(g.victim, *o.victim);
    }
    if (given(app, "--width")) {
        // Relies on --victim having been read just above; which of the two comes first on the
        // command line makes no difference.
        if (!o.victim) throw UsageError("--width: only with --victim");
        o.width = rf::frequency_value("--width", g.width);
    }
}

// What is written: the format, the cuts of the list, the decimals, the
// picture.
void read_output(CLI::App& app, const Given& g, const std::vector<std::string>& args, Options& o) {
    // The second format named on the line is the one in the way.
    const std::string format = rf::one_of(args, {"--csv", "--json", "--jsonl"});
    // With no format named, o.format keeps its default, the text report.
    if (!format.empty()) o.format = format == "--csv" ? Format::csv : format == "--json" ? Format::json : Format::jsonl;
    // The least value is 1 because 0 in Options::top means that all hits are listed.
    if (given(app, "--top"))
        o.top = static_cast<std::size_t>(rf::whole_value("--top", g.top, 1, std::numeric_limits<long long>::max()));
    if (given(app, "--max-offset")) o.max_offset = rf::number_value("--max-offset", g.max_offset);
    if (given(app, "--decimals"))
        o.decimals = static_cast<int>(rf::whole_value("--decimals", g.decimals, 0, rf::max_decimals));
    if (given(app, "--svg")) {
        if (g.svg.empty()) throw UsageError("--svg: an empty name");
        if (g.svg == "-") throw UsageError("--svg: - would mix the picture into the output: give a file");
        o.svg = g.svg;
    }
}

// --shard K/N: whole numbers, 1 <= K <= N.
void read_shard(const std::string& text, Options& o) {
    // Without a slash k is the whole text and n is empty, so "3" fails below. Just the first slash
    // splits: "1/2/3" leaves "2/3" as n, which is not all digits.
    const std::size_t slash = text.find('/');
    const std::string k = text.substr(0, slash), n = slash == std::string::npos ? "" : text.substr(slash + 1);
    // Gives 0 for a part that is not a plain number; as 0 is no valid K or N either, one test
    // below catches both. Nine digits at most keep the value under 1,000,000,000, so std::stoul
    // does not throw and the cast to a 32-bit unsigned loses nothing.
    auto whole = [&](const std::string& part) {
        const bool digits = !part.empty() && part.size() <= 9 &&
                            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? static_cast<unsigned>(std::stoul(part)) : 0u;
    };
    o.shard = whole(k);
    o.shards = whole(n);
    // "2/4" and "4/4" pass, "5/4" and "0/4" do not.
    if (o.shard == 0 || o.shards == 0 || o.shard > o.shards)
        throw UsageError("--shard: " + rf::shown_value(text) + " is not K/N with 1 <= K <= N");
}

// A margin in dB, of either sign: below 0 is a near miss, which the
// engineer asks to see as well ("everything within 10 dB": -10).
double margin_value(const std::string& text) {
    // An empty result means that the text did not read as a number; the finite test then refuses
    // infinities and NaN.
    const auto v = rf::whole_number(text);
    if (!v || !std::isfinite(*v))
        throw UsageError("--min-margin: " + (text.empty() ? std::string("an empty value") : rf::shown_value(text)) +
                         " is not a number");
    return *v + 0.0;  // no negative zero
}

// The levels' inputs and the site file.
void read_inputs(CLI::App& app, const Given& g, Options& o) {
    // A file name of "-" is accepted here and means standard input; whether that is still free is
    // checked at the end, once all the names are known.
    if (given(app, "--isolation")) {
        if (g.isolation.empty()) throw UsageError("--isolation: an empty name");
        o.isolation = g.isolation;
    }
    if (given(app, "--filters")) {
        if (g.filters.empty()) throw UsageError("--filters: an empty name");
        o.filters = g.filters;
    }
    if (given(app, "--antennas")) {
        if (g.antennas.empty()) throw UsageError("--antennas: an empty name");
        o.antennas = g.antennas;
    }
    if (given(app, "--masks")) {
        if (g.masks.empty()) throw UsageError("--masks: an empty name");
        o.masks = g.masks;
    }
    if (given(app, "--unit")) {
        // Checking the unit here is what lets site_reading() dereference rf::unit_factor(o.unit)
        // without a test of its own.
        if (!rf::unit_factor(g.unit))
            throw UsageError("--unit: " + rf::shown_value(g.unit) + " is not Hz, kHz, MHz or GHz");
        o.unit = g.unit;
        // Kept apart from the unit itself, because "--unit MHz" leaves o.unit equal to its default
        // and could not otherwise be told from no option.
        o.unit_given = true;
    }
    if (given(app, "--min-margin")) o.min_margin = margin_value(g.min_margin);
    if (given(app, "--radius")) o.radius = rf::number_value("--radius", g.radius);
    if (given(app, "--shard")) read_shard(g.shard, o);
    if (given(app, "--criterion")) {
        // An I/N is below 0 as often as not.
        const auto v = rf::whole_number(g.criterion);
        if (!v || !std::isfinite(*v))
            throw UsageError("--criterion: " + rf::shown_value(g.criterion) + " is not a number");
        // As in margin_value(), adding 0.0 turns -0 into 0.
        o.criterion = *v + 0.0;
        // Both ends are allowed: -100 and 100 pass, 100.5 does not.
        if (!(std::abs(o.criterion) <= 100))
            throw UsageError("--criterion: " + rf::shown_value(g.criterion) + " is not an I/N from -100 to 100 dB");
    }
    if (given(app, "FILE")) {
        if (g.file.empty()) throw UsageError("FILE: an empty name");
        // "-" and no FILE at all become the same empty name, so the checks below need to test for
        // one form.
        o.file = g.file == "-" ? "" : g.file;
    }
    // Standard input can be read through once, so at most one input may claim it. These checks
    // have to stay after the reading of FILE: before it, o.file would be empty and a site file
    // that was named would go unnoticed.
    if (o.isolation == "-" && o.file.empty())
        throw UsageError("--isolation: - is standard input, from which the site is read");
    // With a site file named, "--isolation - --filters -" ends here, and the message names the
    // isolations as the input already taken.
    if (o.filters == "-" && (o.file.empty() || o.isolation == "-"))
        throw UsageError("--filters: - is standard input, from which " +
                         std::string(o.file.empty() ? "the site" : "the isolations") + " is read");
    if (o.masks == "-" && (o.file.empty() || o.isolation == "-" || o.filters == "-"))
        throw UsageError("--masks: - is standard input, from which another input is read");
}

}  // namespace

// Help or version is settled first and returns with the other options at their defaults, so the
// remaining words are not judged by the readers.
Options parse_args(const std::vector<std::string>& args) {
    Options o;
    const rf::Asked asked = rf::help_or_version(args);
    o.help = asked == rf::Asked::help;
    o.version = asked == rf::Asked::version;
    if (asked != rf::Asked::nothing) return o;
    CLI::App app("straymix-scan", "straymix-scan");
    Given g;
    declare(app, g, o);
    // Has to come after declare() and before the readers, whose given() counts what this parse has
    // found.
    rf::parse_command_line(app, args);
    read_search(app, g, o);
    read_output(app, g, args, o);
    read_inputs(app, g, o);
    return o;
}

// Takes Options as parse_args() returns them: o.unit is either the default or a unit already
// checked, so the factor is there to dereference. given passes on whether the user chose the unit,
// apart from its factor in given_hz.
rf::SiteReading site_reading(const Options& o) {
    rf::SiteReading how;
    how.others = rf::OtherColumns::like_known;
    how.header_unit = true;
    how.given_hz = *rf::unit_factor(o.unit);
    how.given = o.unit_given;
    return how;
}

}  // namespace scan
