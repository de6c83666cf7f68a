// A run of straymix-scan once its site is read: what the levelled, the
// summary and the listing runs share (the options, the site with its
// victims, the other mechanisms' findings and the exact counts), and how
// each writes, streams and ends when interrupted.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/output_file.h"
#include "rf/pool.h"
#include "rf/svg.h"
#include "scan/count.h"
#include "scan/findings.h"
#include "scan/locality.h"
#include "scan/options.h"
#include "scan/picture.h"
#include "scan/report.h"
#include "scan/search.h"
#include "scan/searched_site.h"

namespace scan::command {

struct Run {
    // The site as read; with --victim or --victims all its receivers are
    // made from them here, and its other mechanisms' findings found.
    Run(const Options& options, Site read, Pool& threads, std::optional<rf::OutputFile>& picture_file);

    const Options& opt;
    Site site;
    std::string site_name;  // the file's name, or "standard input"
    Pool& pool;
    std::optional<rf::OutputFile>& svg_file;  // the picture's, when --svg
    // The site file's receivers, when the run's are others (--victim,
    // --victims all): the isolation file names the file's stations.
    std::optional<std::vector<Station>> file_rx;
    // The other mechanisms: few findings, found whole and written after
    // the intermodulation lines.
    std::vector<Finding> findings;
    FindingCounts kinds;
    // Products in the image and half-IF windows: a second search, only for
    // receivers with an IF.
    bool responses = false;
    // How far from its centre a hit may lie under --max-offset X: within X
    // with the window rule's slack (rf::window_slack), so that a product
    // exactly X away in decimal is kept whatever the binary sum makes of
    // it.  One figure for the search, that of the highest centre; infinite
    // without the option.
    double offset_reach = std::numeric_limits<double>::infinity();
    // The receivers that the file gives (or --victim makes); with
    // --victims all, the transmitters taken as victims follow them.
    std::size_t own_receivers = 0;

    // The counts, each exact, less the products on their own stations
    // unless --self, with the self hits' count.  `counted`: the counts
    // already made from a whole listing; `on`: other threads than pool.
    std::pair<Summary, std::uint64_t> exact_counts(std::optional<ListedCount>* counted = nullptr,
                                                   Pool* on = nullptr) const;
    // The summary's lines of the counts by kind, when there is more than
    // intermodulation to count.
    std::string kind_lines(const Summary& exact, std::uint64_t self) const;
};

// Where a levelled run hands each batch: the report, and the picture beside
// it when --svg, drawn with the levels' margins.
struct LevelledSink {
    // `searched`: the receivers with their windows, whose levels `levels`
    // are; the picture draws the receivers, and marks the windows' hits at
    // the levels the report gives them.
    LevelledSink(const Run& run, Report& report, const SearchedSite& searched, const Listing& listing,
                 const rf::Levels& levels, double min_margin);
    void take(Grouped& batch, Pool& pool);
    Report& report;
    std::optional<Site> drawn;  // the picture's: the receivers without their windows
    std::optional<SitePicture> picture;
};

// Levels are worked out once a transmitter gives its power.
bool has_levels(const Site& site);

// The runs, each to its end: the exit status.
int run_levelled(Run& run);
int run_summary(Run& run);
int run_listing(Run& run);
// The levelled run of a register spread wider than its stations' reach,
// place by place (scan/locality.h): `with` its receivers with their
// windows (scan/searched_site.h), and the isolations and levels of those, made with the whole site's `paths`.
int run_register(Run& run, const Register& reg, const SearchedSite& with, const rf::Isolations& iso, double hz,
                 const rf::Levels& levels, rf::Levels::Defaulted defaulted,
                 const std::shared_ptr<const rf::PathLibrary>& paths);
// Which of the site's receivers are transmitters taken as victims without
// receive figures of their own (--victims all): their rows have no level.
std::vector<bool> unlevelled_victims(const Run& run);
// The levels' defaults, with the options that change them.
rf::Figures figures_of(const Options& opt);
// How a levelled report of `searched` (with its levels) ranks each of the
// site's receivers' rows of every kind in one list: the other mechanisms'
// findings levelled with whole_levels (the whole site's with its windows).
Levelled one_ranking(const Run& run, const SearchedSite& searched, const rf::Levels& levels,
                     const rf::Levels& whole_levels, rf::Levels::Defaulted defaulted);

// Straight to the descriptor: the pieces are large already.
void write_out(std::string_view text);

// Whether `work` ran to its end, rather than stopping for an interrupt
// where it polls (between batches, in the counts, before each step).
bool until_interrupted(const std::function<void()>& work);

// The end of an interrupted run: the report closed as cut short (JSON a
// valid document saying so), a line on standard error for every format,
// the picture's temporary file removed, and 128 + the signal.
int end_interrupted(Report* report, std::optional<rf::OutputFile>& picture);

// The picture into its file, whole, and put in place of what was there.
void save_picture(rf::OutputFile& file, const rf::svg::Picture& picture);

// The end of a whole run: all is written (straight to the descriptor), so
// it leaves without handing back, piece by piece, memory that the exit
// frees at once; under AddressSanitizer, which checks that memory, it
// returns 0 instead.
int finished();

// The hits in batches, each handed to `take`: the next searched (and made
// ready, see scan::stream_hits_ahead) on threads of its own while the last
// is taken; within a limit of the address space, whose share each thread's
// stack takes, one after the other.  `after` runs once the search is done.
void stream_batches(const Site& site, const Scope& scope, Pool& pool, const std::function<void(Grouped&)>& take,
                    const std::function<void(Pool&)>& after,
                    const std::function<void(Grouped&, Pool&)>& make_ready = {});

}  // namespace scan::command
