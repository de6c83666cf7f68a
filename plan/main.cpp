// straymix-plan: reads the options, opens the output files, builds the
// problem, searches, checks the set and writes it.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
#include "plan/explain.h"
#include "plan/options.h"
#include "plan/output.h"
#include "plan/picture.h"
#include "plan/search.h"
#include "plan/units.h"
#include "rf/cli.h"
#include "rf/interrupt.h"
#include "rf/program_start.h"
#include "rf/output_file.h"
#include "rf/site.h"

namespace {

int usage_error(const std::string& what) {
    std::fprintf(stderr, "straymix-plan: %s\n%s\n", what.c_str(), plan::usage_line);
    return 2;
}

// The files read, for the check that no output replaces one.
std::vector<rf::NamedInput> inputs_of(const plan::Options& opt) {
    std::vector<rf::NamedInput> in;
    const std::pair<const std::optional<std::string>*, const char*> files[] = {
        {&opt.groups_file, "--groups"}, {&opt.exclude_file, "--exclude-file"},
        {&opt.trace_file, "--trace"},   {&opt.fixed_file, "--fixed"},
        {&opt.profiles_file, "--profiles"}, {&opt.existing_file, "--existing"},
        {&opt.names_file, "--names"},   {&opt.check_file, "--check"}};
    for (const auto& [file, option] : files)
        if (*file) in.push_back({**file, std::string("the file of ") + option});
    return in;
}

// --check: the file's set judged by the rules, each conflict on standard
// output; status 1 when there is one.
int check_set(const plan::Setup& setup, const plan::Options& opt) {
    const plan::CheckResult check = plan::check_plan(setup.problem, setup.check_set, &setup.check_names);
    std::string text = plan::write_check(setup.problem, setup.check_set, check, *opt.check_file == "-" ? "<stdin>" : *opt.check_file);
    if (opt.why) text += plan::write_why(setup.problem, setup.check_set, setup.check_names,
                                         rf::frequency_value("--why", *opt.why), *opt.why);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "straymix-plan: cannot write the output\n");
        return 1;
    }
    return check.broken.empty() ? 0 : 1;
}

// The outputs, opened before the work, so that a name that cannot be
// written stops the run at once, and none replaces an input or another.
// False, the error said, when one cannot be opened.
struct Outputs {
    std::optional<rf::OutputFile> site, svg;
};
bool open_outputs(const plan::Options& opt, Outputs& out) {
    try {
        if (opt.site_file) out.site.emplace(*opt.site_file);
        if (opt.svg_file) out.svg.emplace(*opt.svg_file);
    } catch (const rf::OutputError& e) {
        std::fprintf(stderr, "straymix-plan: %s\n", e.what());
        return false;
    }
    std::vector<rf::NamedOutput> named;
    if (out.site) named.push_back({&*out.site, "--site"});
    if (out.svg) named.push_back({&*out.svg, "--svg"});
    if (const std::string clash = rf::output_clash(named, inputs_of(opt)); !clash.empty()) {
        usage_error(clash);
        return false;
    }
    return true;
}

// The problem the options and files describe; none, the error said, when
// they cannot be used.
std::optional<plan::Setup> read_problem(const plan::Options& opt) {
    try {
        plan::Setup setup = plan::build_problem(opt);
        for (const std::string& w : setup.warnings) std::fprintf(stderr, "straymix-plan: warning: %s\n", w.c_str());
        return setup;
    } catch (const plan::UsageError& e) {
        usage_error(e.what());
    } catch (const rf::InputError& e) {
        std::fprintf(stderr, "straymix-plan: %s\n", e.what());
    } catch (const plan::FileError& e) {
        std::fprintf(stderr, "straymix-plan: %s\n", e.what());
    }
    return std::nullopt;
}

// The search, its progress on standard error (a terminal's line rewritten
// each second, a log given one line every five), stopped by an interrupt.
plan::PlanResult run_search(plan::Setup& setup, const plan::Options& opt) {
    const bool tty = ::isatty(STDERR_FILENO);
    bool progress_shown = false;
    int calls = 0;
    setup.search.progress = [&](const std::string& line) {
        if (!tty && ++calls % 5 != 1) return;
        std::fprintf(stderr, tty ? "\rstraymix-plan: %s\033[K" : "straymix-plan: %s\n", line.c_str());
        progress_shown = true;
    };
    setup.search.stop = rf::interrupted;
    setup.search.timed_proof = opt.prove && opt.time.has_value();
    plan::PlanResult result = plan::search(setup.problem, setup.search);
    if (progress_shown && tty) std::fputs("\r\033[K", stderr);
    return result;
}

// The --site and --svg files' contents, written beside their places (put
// in place only once the report is written too).
void write_files(const plan::Report& report, const plan::Setup& setup, const plan::Options& opt, Outputs& out) {
    if (out.site) out.site->write(plan::write_site(report));
    if (out.svg) {
        // TV channels are numbered in MHz; the picture is in the run's unit.
        std::vector<rf::svg::Band> tv = plan::tv_bands(opt.tv);
        const double to_unit = 1e6 / plan::run_unit_hz(opt.unit);
        for (auto& band : tv) band.low *= to_unit, band.high *= to_unit;
        plan::plan_picture(report, tv, setup.search.threads).write([&](std::string_view piece) { out.svg->write(piece); });
    }
}

// The report in its format, with --why's answer after it.
std::string report_text(const plan::Report& report, const plan::Setup& setup, const plan::Options& opt) {
    std::string text = opt.format == plan::Format::csv    ? plan::write_csv(report)
                       : opt.format == plan::Format::json ? plan::write_json(report)
                                                          : plan::write_text(report);
    if (opt.why) {
        const plan::OnAir air = plan::on_air(report);
        text += plan::write_why(setup.problem, air.set, air.names, rf::frequency_value("--why", *opt.why), *opt.why);
    }
    return text;
}

// A plan: searched, checked, written everywhere it was asked for; its exit
// status.  Everything is written before anything is put in place, so that
// a file or the report that fails leaves the old files as they were.
int plan_and_write(plan::Setup& setup, const plan::Options& opt, Outputs& out) {
    plan::PlanResult result = run_search(setup, opt);
    plan::CheckResult check = plan::check_set(setup.problem, result);
    if (!check.broken.empty()) {
        // The search and the check disagree: nothing is written.
        std::fprintf(stderr, "straymix-plan: internal error: the set breaks a rule: %s\n", check.broken[0].c_str());
        return 1;
    }
    plan::Report report{setup.problem, result, check, opt.prove};
    try {
        write_files(report, setup, opt, out);
    } catch (const rf::OutputError& e) {
        std::fprintf(stderr, "straymix-plan: %s\n", e.what());
        return 1;
    }
    const std::string text = report_text(report, setup, opt);
    std::fwrite(text.data(), 1, text.size(), stdout);
    for (const auto& line : plan::shortfalls(report)) std::fprintf(stderr, "straymix-plan: %s\n", line.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "straymix-plan: cannot write the output\n");
        return 1;
    }
    if (out.site) out.site->commit();
    if (out.svg) out.svg->commit();
    if (rf::interrupted()) {
        std::fputs(result.optimal ? "straymix-plan: interrupted: the set written is proved the most there are\n"
                                  : "straymix-plan: interrupted: the set written is the best found so far, not "
                                    "proved the most there are\n",
                   stderr);
        return rf::interrupted_status();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    plan::Options opt;
    try {
        opt = plan::parse_args(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const plan::UsageError& e) {
        return usage_error(e.what());
    }
    if (const std::optional<int> done = rf::start_program({"straymix-plan", plan::help_text, STRAYMIX_VERSION, opt.help, opt.version}))
        return *done;
    Outputs out;
    if (!open_outputs(opt, out)) return 2;
    try {
        std::optional<plan::Setup> setup = read_problem(opt);
        if (!setup) return 2;
        return setup->checking ? check_set(*setup, opt) : plan_and_write(*setup, opt, out);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "straymix-plan: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "straymix-plan: %s\n", e.what());
        return 1;
    }
}
