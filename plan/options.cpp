// Parsing the command line with CLI11: the options' names, their counts and
// the help text.  Values stay text here.
#include "plan/options.h"

#include <CLI/CLI.hpp>

namespace plan {

const char* const usage_line =
    "usage: straymix-plan (--range LO-HI... [--count N] | --groups FILE) [rules] [exclusions] [--fixed SITE] "
    "[--time S | --prove] [--csv | --json] [--site FILE] [--svg FILE] (see --help)";

const char* const help_text =
    "Usage: straymix-plan [options]\n"
    "Chooses frequencies on a raster that are free of intermodulation: no product of\n"
    "the chosen set (and of the fixed transmitters) falls closer than its guard to a\n"
    "chosen frequency, and none falls into a fixed receiver's window.\n"
    "Candidates and rules (all in one frequency unit):\n"
    "  --range LO-HI      a tuning range, ends included (repeatable)\n"
    "  --step S           the raster (default 0.025)\n"
    "  --count N          channels wanted (default: as many as possible)\n"
    "  --tx-tx S          two chosen frequencies at least S apart\n"
    "  --im3 G            guard for two-tone third-order products 2a-b\n"
    "  --im5 G, --im7 G, --im9 G   the same for 3a-2b, 4a-3b, 5a-4b\n"
    "  --im3x3 G          guard for three-tone products a+b-c\n"
    "  --bandwidth W      the chosen channels' bandwidth (fixed receivers' windows)\n"
    "  --groups FILE      equipment groups, CSV: name,count,ranges,step and rules\n"
    "Spectrum that is not free:\n"
    "  --exclude LO-HI    (repeatable)   --exclude-file FILE   one LO-HI a line\n"
    "  --tv us:N,...      US TV channels (6 MHz from 470 MHz at 14)\n"
    "  --tv eu:N,...      European TV channels (8 MHz from 470 MHz at 21)\n"
    "  --trace FILE       a measured trace, CSV of frequency and level in dBm\n"
    "  --threshold DBM    levels at or above it are occupied\n"
    "  --trace-guard G    kept free on both sides of an occupied stretch (default 0)\n"
    "  --fixed SITE       stations in place: a site file of the scan\n"
    "Search and output:\n"
    "  --time S           seconds to search (default 3)\n"
    "  --iterations N     rounds of local search instead: the run repeats exactly\n"
    "  --seed N           the random seed (default 1)\n"
    "  --threads N        threads to search on (default: one per core)\n"
    "  --prove            search to the end; say whether no larger set exists\n"
    "  --csv, --json      machine formats\n"
    "  --site FILE        also write the set as a site file for straymix-scan\n"
    "  --svg FILE         also draw the plan as an SVG picture\n"
    "  --help, --version\n"
    "A guard of 0 checks nothing; a product exactly at the guard is allowed, so a\n"
    "guard below the step forbids exact landings only.  See straymix-plan(1).\n";

Options parse_args(const std::vector<std::string>& args) {
    Options o;
    CLI::App app;
    app.set_help_flag();
    // Every valued option takes one value per appearance; the single ones are
    // counted afterwards so that a second appearance gets a message of ours.
    std::vector<std::vector<std::string>> store;
    store.reserve(32);
    std::vector<std::pair<std::string, std::optional<std::string>*>> names = {
        {"--step", &o.step},          {"--count", &o.count},
        {"--tx-tx", &o.tx_tx},        {"--im3", &o.im3},
        {"--im5", &o.im5},            {"--im7", &o.im7},
        {"--im9", &o.im9},            {"--im3x3", &o.im3x3},
        {"--bandwidth", &o.bandwidth}, {"--groups", &o.groups_file},
        {"--exclude-file", &o.exclude_file}, {"--trace", &o.trace_file},
        {"--threshold", &o.threshold}, {"--trace-guard", &o.trace_guard},
        {"--fixed", &o.fixed_file},   {"--time", &o.time},
        {"--seed", &o.seed},          {"--iterations", &o.iterations},
        {"--threads", &o.threads},    {"--site", &o.site_file},
        {"--svg", &o.svg_file},
    };
    for (auto& [name, field] : names) {
        store.emplace_back();
        app.add_option(name, store.back())->allow_extra_args(false)->type_name("");
    }
    app.add_option("--range", o.ranges)->allow_extra_args(false);
    app.add_option("--exclude", o.excludes)->allow_extra_args(false);
    app.add_option("--tv", o.tv)->allow_extra_args(false);
    bool csv = false, json = false;
    auto* prove = app.add_flag("--prove", o.prove);
    auto* csv_flag = app.add_flag("--csv", csv);
    auto* json_flag = app.add_flag("--json", json);
    auto* help = app.add_flag("-h,--help", o.help);
    auto* version = app.add_flag("--version", o.version);
    for (auto* f : {prove, csv_flag, json_flag, help, version}) f->disable_flag_override();

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        for (const auto& a : args)
            if (a == "-h" || a == "--help") {
                Options h;
                h.help = true;
                return h;
            }
        std::string what = e.what();
        // CLI11 names the option first, except for words it did not expect.
        if (what.rfind("The following argument", 0) == 0) {
            std::string word = what.substr(what.find(':') + 2);
            word = word.substr(0, word.find(' '));
            throw UsageError(word + (word.size() > 1 && word[0] == '-' ? ": unknown option" : ": unexpected argument"));
        }
        if (what.find(" required") != std::string::npos && what.find("missing") != std::string::npos) what = what.substr(0, what.find(':')) + ": needs a value";
        throw UsageError(what);
    }
    if (o.help || o.version) return o;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (store[i].size() > 1) throw UsageError(names[i].first + ": given twice");
        if (!store[i].empty()) *names[i].second = store[i].front();
    }
    for (auto [flag, name] : {std::pair{prove, "--prove"}, {csv_flag, "--csv"}, {json_flag, "--json"}})
        if (flag->count() > 1) throw UsageError(std::string(name) + ": given twice");
    if (o.svg_file) {
        if (o.svg_file->empty()) throw UsageError("--svg: needs a file name");
        if (*o.svg_file == "-") throw UsageError("--svg: - would mix the picture into the plan on standard output; give a file");
        if (o.site_file && *o.site_file == *o.svg_file) throw UsageError("--svg: the same file as --site");
    }
    if (csv && json) throw UsageError("--json: one output format only (--csv is given)");
    o.format = csv ? Format::csv : json ? Format::json : Format::text;
    return o;
}

}  // namespace plan
