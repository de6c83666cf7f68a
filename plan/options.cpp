// The command line on the programs' shared parser (rf/cli.h): the options'
// names and the help text.  Values stay text here.
#include "plan/options.h"

#include <CLI/CLI.hpp>

#include <iterator>
#include <utility>

namespace plan {

// Turns the arguments into an Options record and refuses combinations that cannot be served
// together. A request for help or the version ends the work at once; otherwise a table ties each
// single-valued option to its field, the parser fills plain strings, and the fields of the options
// really given are set from them. The output format is settled next, and the checks between
// options come last because they need both the fields and the format. Failures found here are
// thrown as UsageError with the option's name in front.
const char* const usage_line =
    "usage: straymix-plan (--range LO-HI... [--count N] | --groups FILE) [rules] [exclusions] [--fixed SITE] "
    "[--time S | --prove] [--csv | --json] [--site FILE] [--svg FILE] [--check FILE] (see --help)";

// The defaults named in this text are not applied by parse_args, which leaves the field of an
// option that was not given empty. A changed default therefore has to be changed here as well as
// where the field is read.
const char* const help_text =
    "Usage: straymix-plan [options]\n"
    "Chooses frequencies on a raster that are free of intermodulation: no product of\n"
    "the chosen set (and of the fixed transmitters) falls closer than its guard to a\n"
    "chosen frequency, and none falls into a fixed receiver's window.\n"
    "Candidates and rules (all in one frequency unit):\n"
    "  --unit U           Hz, kHz, MHz (default) or GHz: of the options and of the\n"
    "                     files' columns whose header names no unit, as \"freq (kHz)\"\n"
    "  --range LO-HI      a tuning range, ends included (repeatable)\n"
    "  --step S           the raster (default 0.025)\n"
    "  --count N          channels wanted (default: as many as possible)\n"
    "  --tx-tx S          two chosen frequencies at least S apart\n"
    "  --im3 G            guard for two-tone third-order products 2a-b\n"
    "  --im5 G, --im7 G, --im9 G   the same for 3a-2b, 4a-3b, 5a-4b\n"
    "  --im3x3 G          guard for three-tone products a+b-c\n"
    "  --bandwidth W      the chosen channels' bandwidth: their whole band stays out\n"
    "                     of every exclusion, and it widens fixed receivers' windows\n"
    "  --edge-guard G     kept free between a channel's band and an exclusion\n"
    "  --groups FILE      equipment groups, CSV: name,count,ranges,step and rules\n"
    "  --profiles FILE    equipment profiles, CSV: model,band,ranges,step and rules;\n"
    "                     a group's profile column names one, its own columns win\n"
    "  --zone-isolation DB  between the groups' zones: products across zones are\n"
    "                     judged with guards shrunk by it, spacing within a zone only\n"
    "Channels in place:\n"
    "  --existing FILE    channels on air, CSV: name,freq,group: they stay, make\n"
    "                     products and are protected under their group's rules\n"
    "  --names FILE       the crew's names for the channels, CSV: group,name\n"
    "Spectrum that is not free:\n"
    "  --exclude LO-HI    (repeatable)   --exclude-file FILE   one LO-HI a line\n"
    "  --tv us:N,...      US TV channels 14 to 36 (6 MHz from 470 MHz at 14)\n"
    "  --tv eu:N,...      European TV channels 21 to 48 (8 MHz from 470 MHz at 21)\n"
    "  --trace FILE       a measured trace, CSV of frequency and level in dBm\n"
    "  --threshold DBM    levels at or above it are occupied\n"
    "  --trace-guard G    kept free on both sides of an occupied stretch (default 0)\n"
    "  --fixed SITE       stations in place: a site file of the scan\n"
    "Search and output:\n"
    "  --time S           seconds to search (default 3)\n"
    "  --iterations N     rounds in each of 16 search streams instead of a time:\n"
    "                     the same set on any machine and any --threads\n"
    "  --seed N           the random seed (default 1)\n"
    "  --threads N        threads to search on (default: one per core)\n"
    "  --prove            search to the end; say whether no larger set exists\n"
    "  --csv, --json      machine formats\n"
    "  --site FILE        also write the set as a site file for straymix-scan\n"
    "  --svg FILE         also draw the plan as an SVG picture\n"
    "  --why FREQ         also say which rules and channels keep FREQ out\n"
    "  --check FILE       judge the set of FILE (a site file or the planner's CSV)\n"
    "                     by the same rules instead of planning: status 1 for a\n"
    "                     conflict\n"
    "  --help, --version\n"
    "A guard of 0 checks nothing; a product exactly at the guard is allowed, so a\n"
    "guard below the step forbids exact landings only.  See straymix-plan(1).\n";

Options parse_args(const std::vector<std::string>& args) {
    Options o;
    // Asked before the parser sees the arguments, so help and version are answered even when the
    // rest of the line would be refused. The returned options then hold nothing but these two
    // flags.
    const rf::Asked asked = rf::help_or_version(args);
    o.help = asked == rf::Asked::help;
    o.version = asked == rf::Asked::version;
    if (asked != rf::Asked::nothing) return o;
    CLI::App app("straymix-plan", "straymix-plan");
    // Called without a name, this takes away the parser's built-in help flag, which would
    // otherwise answer --help by itself.
    app.set_help_flag();
    // Each row pairs an option with the field it fills. A new single-valued option needs its field
    // and a row here; the loops below register it and copy its value. The pointers lead into o,
    // which lives until the return.
    const std::pair<const char*, std::optional<std::string>*> valued[] = {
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
        {"--svg", &o.svg_file},       {"--unit", &o.unit},
        {"--edge-guard", &o.edge_guard}, {"--zone-isolation", &o.zone_isolation},
        {"--why", &o.why},            {"--profiles", &o.profiles_file},
        {"--existing", &o.existing_file}, {"--names", &o.names_file},
        {"--check", &o.check_file},
    };
    // Sized once, before any option is bound: the parser keeps a reference to each string until it
    // runs, so growing the vector after that would leave those references dangling.
    std::vector<std::string> text(std::size(valued));
    for (std::size_t i = 0; i < text.size(); ++i) app.add_option(valued[i].first, text[i]);
    app.add_option("--range", o.ranges);
    app.add_option("--exclude", o.excludes);
    app.add_option("--tv", o.tv);
    // These two only make the parser accept the flags. The format itself is taken from the
    // arguments further down.
    bool csv = false, json = false;
    app.add_flag("--prove", o.prove);
    app.add_flag("--csv", csv);
    app.add_flag("--json", json);
    rf::parse_command_line(app, args);
    // The count tells an option given with an empty value from one left out, which the string
    // alone cannot. An empty name after --check thus arrives as a set field and is refused below
    // with a message of its own.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (app.get_option(valued[i].first)->count() > 0) *valued[i].second = text[i];

    const std::string format = rf::one_of(args, {"--csv", "--json"});
    o.format = format == "--csv" ? Format::csv : format == "--json" ? Format::json : Format::text;
    // A check judges a set that exists already, so the options that write a plan are refused
    // rather than silently ignored. --site is tested first and is the one named if both are given.
    if (o.check_file) {
        if (o.check_file->empty()) throw UsageError("--check: an empty name");
        for (const auto& [given, name] : {std::pair{o.site_file.has_value(), "--site"}, {o.svg_file.has_value(), "--svg"}})
            if (given) throw UsageError(std::string(name) + ": not with --check (which writes no plan)");
    }
    // Past this test format holds the option's own name, --csv or --json, so it can open the
    // message.
    if (o.format != Format::text) {
        if (o.check_file) throw UsageError(format + ": not with --check (its report is text)");
        if (o.why) throw UsageError(format + ": not with --why (its answer is text)");
    }
    if (o.svg_file) {
        if (o.svg_file->empty()) throw UsageError("--svg: an empty name");
        if (*o.svg_file == "-") throw UsageError("--svg: - would mix the picture into the plan on standard output: give a file");
        if (o.site_file && *o.site_file == *o.svg_file) throw UsageError("--svg: the same file as --site");
    }
    return o;
}

}  // namespace plan
