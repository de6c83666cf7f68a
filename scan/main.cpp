// straymix-scan: reads the command line and the site, and hands the run to
// the levelled, the summary or the listing run (scan/run.h).
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rf/output_file.h"
#include "rf/pool.h"
#include "rf/program_start.h"
#include "rf/site.h"
#include "scan/options.h"
#include "scan/run.h"
#include "scan/run_memory.h"

namespace {

using scan::command::Run;

// The picture's file, opened first: a name that cannot be written stops
// the run before the work, and no input is ever replaced.  False, the
// error said, when it cannot be opened or names an input.
bool open_picture(const scan::Options& opt, std::optional<rf::OutputFile>& svg_file) {
    try {
        svg_file.emplace(opt.svg);
    } catch (const rf::OutputError& e) {
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return false;
    }
    std::vector<rf::NamedInput> inputs{
        {opt.file, opt.file.empty() ? "standard input, the site file" : "the site file itself"}};
    if (!opt.isolation.empty()) inputs.push_back({opt.isolation, "the file of --isolation"});
    if (!opt.filters.empty()) inputs.push_back({opt.filters, "the file of --filters"});
    if (!opt.masks.empty()) inputs.push_back({opt.masks, "the file of --masks"});
    const std::string clash = rf::output_clash({{&*svg_file, "--svg"}}, inputs);
    if (!clash.empty()) {
        std::fprintf(stderr, "straymix-scan: %s\n%s\n", clash.c_str(), scan::usage_line);
        return false;
    }
    return true;
}

// The site, read as it comes, within the reader's bounds: an endless input
// (a device, say) ends at the first of them.  None, the error said, when it
// cannot be read or there is nothing to look for.
std::optional<scan::Site> read_input(const scan::Options& opt) {
    scan::Site site;
    try {
        rf::InputText in = rf::InputText::open(opt.file);
        site = rf::read_site(in, scan::site_reading(opt));
    } catch (const rf::FileError& e) {
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return std::nullopt;
    } catch (const scan::InputError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return std::nullopt;
    }
    for (const std::string& warning : site.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (site.rx.empty() && !opt.victim && !(opt.victims_all && !site.tx.empty())) {
        std::fprintf(stderr, "straymix-scan: %s: no receivers (role rx) and no --victim: nothing to look for\n",
                     opt.file.empty() ? "<stdin>" : opt.file.c_str());
        return std::nullopt;
    }
    return site;
}

// The run that the site and the options ask for; its exit status.
int dispatch(Run& run) {
    if (scan::command::has_levels(run.site)) return scan::command::run_levelled(run);
    const scan::Options& opt = run.opt;
    if (const char* needs = opt.min_margin           ? "--min-margin"
                            : !opt.isolation.empty() ? "--isolation"
                            : !opt.filters.empty()   ? "--filters"
                            : !opt.antennas.empty()  ? "--antennas"
                            : !opt.masks.empty()     ? "--masks"
                            : opt.site_summary       ? "--site-summary"
                            : opt.shards > 1         ? "--shard"
                                                     : nullptr) {
        std::fprintf(stderr, "straymix-scan: %s: no levels: no transmitter of the site gives its power\n%s\n", needs,
                     scan::usage_line);
        return 2;
    }
    return opt.summary ? scan::command::run_summary(run) : scan::command::run_listing(run);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");  // the table's "·" and "−" in a UTF-8 locale only
    scan::Options opt;
    try {
        opt = scan::parse_args(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const scan::UsageError& e) {
        std::fprintf(stderr, "straymix-scan: %s\n%s\n", e.what(), scan::usage_line);
        return 2;
    }
    if (const std::optional<int> done = rf::start_program({"straymix-scan", scan::help_text, STRAYMIX_VERSION, opt.help, opt.version}))
        return *done;
    std::optional<rf::OutputFile> svg_file;
    if (!opt.svg.empty() && !open_picture(opt, svg_file)) return 2;
    scan::command::keep_memory();
    // The threads of a site of a few hundred stations or more start while
    // its input is read.
    scan::Pool pool;
    struct stat input;
    const bool known = !opt.file.empty() && ::stat(opt.file.c_str(), &input) == 0;
    if (known && input.st_size >= 16384) pool.start();
    try {
        std::optional<scan::Site> site = read_input(opt);
        if (!site) return 2;
        Run run(opt, std::move(*site), pool, svg_file);
        return dispatch(run);
    } catch (const std::length_error& e) {
        // More stations than a search takes (every transmitter a victim too).
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "straymix-scan: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return 1;
    }
}
