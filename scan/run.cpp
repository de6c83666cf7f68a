// What the runs of straymix-scan share: the site made ready with its
// victims and other mechanisms, the exact counts, the writing, the
// streaming of the hits and the ends of a run, whole or interrupted.
#include "scan/run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "rf/interrupt.h"
#include "scan/mechanisms.h"
#include "scan/run_memory.h"

namespace scan::command {

namespace {

// X from a centre at `freq`, with the slack of the window rule.
double within(double freq, double x) { return x + 1e-9 * (std::abs(freq) + x); }

}  // namespace

// The options, the pool and the picture's file are held by reference, so the caller's must outlive
// the Run. The receivers are settled first, since the findings, their limits and their counts are
// all worked out from them.
Run::Run(const Options& options, Site read, Pool& threads, std::optional<rf::OutputFile>& picture_file)
    : opt(options),
      site(std::move(read)),
      site_name(options.file.empty() ? "standard input" : options.file),
      pool(threads),
      svg_file(picture_file) {
    if (opt.radius) site.radius = *opt.radius * 1000;
    // Copied before site.rx is replaced or added to below, after which the file's own list could
    // not be got back.
    if (opt.victim || opt.victims_all) file_rx = site.rx;
    if (opt.victim) {
        Station victim{"victim", *opt.victim, opt.width, 0};
        victim.decimals = opt.victim_decimals;
        site.rx = {victim};
    }
    // Taken between the two steps: 1 with --victim; with --victims all and 3 receivers in the file
    // it is 3, and unlevelled_victims starts at index 3.
    own_receivers = site.rx.size();
    if (opt.victims_all) site = with_transmitters_as_receivers(site);
    const Mechanisms which{highest_order(opt.orders), opt.min_spacing};
    // A levelled register keeps only the findings whose stations reach each
    // other (scan/locality.h): the others are never held.
    if (const Register reg(site); has_levels(site) && reg.spread())
        find_mechanisms(site, which, [&](const Finding& f) {
            if (in_reach(reg, f)) findings.push_back(f);
        });
    else
        findings = find_mechanisms(site, which);
    if (opt.max_offset) {
        const double x = *opt.max_offset;
        // The centre is the frequency less the offset. At a centre of 150 with X 0.0125 the slack
        // is about 0.00000015, so an offset that rounding puts just over 0.0125 stays. Written as
        // a negated test, it drops an offset that is not a number too.
        std::erase_if(findings, [&](const Finding& f) { return !(std::abs(f.offset) <= within(f.freq - f.offset, x)); });
        double highest = 0;
        for (const Station& r : site.rx) highest = std::max(highest, r.freq);
        for (const ResponseWindow& w : response_windows(site)) highest = std::max(highest, w.freq);
        // The slack grows with the centre, so the highest one gives a reach no narrower than any
        // other centre needs.
        offset_reach = within(highest, x);
    }
    sort_findings(site, findings);
    // Counted after the erasing above; run_levelled sorts and counts again once it has added its
    // noise rows.
    kinds = count_findings(findings, opt.self);
    responses = !response_windows(site).empty();
}

std::pair<Summary, std::uint64_t> Run::exact_counts(std::optional<ListedCount>* counted, Pool* on) const {
    Pool& threads = on ? *on : pool;
    // The self hits first, so that the fix list leaves them out too.
    LeftOut own;
    if (!opt.self) own = self_hits(site, opt.orders, threads);
    const LeftOut* left_out = opt.self ? nullptr : &own;
    // A null pointer and an empty optional both lead to a fresh count.
    Summary exact = counted && *counted ? (*counted)->finish(10, left_out)
                                        : count_summary(site, opt.orders, threads, 10, CountMethod::best, left_out);
    leave_out(exact, own.figures);
    return std::pair{exact, own.figures.hits};
}

std::string Run::kind_lines(const Summary& exact, std::uint64_t self) const {
    return findings.empty() && !responses && kinds.self_left_out == 0 && self == 0
               ? std::string()
               : kind_counts_text(kinds, exact.hits, self, opt.orders);
}

LevelledSink::LevelledSink(const Run& run, Report& to, const SearchedSite& searched, const Listing& listing,
                           const rf::Levels& levels, double min_margin)
    : report(to) {
    // Without a picture both optionals stay empty, which take() tests for.
    if (!run.svg_file) return;
    // The windows follow the receivers in the searched site.
    const auto& of = searched.of;
    drawn.emplace(searched.site);
    // Cutting to the count of plain receivers works only because they come first: 5 entries with 3
    // of kind im leave the first 3, while the kinds passed below still cover all 5.
    drawn->rx.resize(static_cast<std::size_t>(
        std::count_if(of.begin(), of.end(), [](const SearchedSite::Of& o) { return o.kind == Kind::im; })));
    picture.emplace(*drawn, run.site_name, run.opt.orders, listing);
    picture->use_levels(levels, min_margin);
    std::vector<Kind> kinds;
    for (const auto& o : of) kinds.push_back(o.kind);
    picture->use_windows(std::move(kinds));
}

void LevelledSink::take(Grouped& batch, Pool& pool) {
    // Polled before anything of the batch is written; the exception ends the streaming and
    // until_interrupted turns it into false.
    rf::stop_if_interrupted();
    report.add(batch);
    if (picture) picture->add(batch, pool);
}

bool has_levels(const Site& site) {
    return std::any_of(site.tx.begin(), site.tx.end(), [](const Station& s) { return s.power.has_value(); });
}

void write_out(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may take only part: if 600 of 1000 bytes go, the next starts at byte 600 with
        // 400 left.
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop might never end.
        if (n <= 0) throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool until_interrupted(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const rf::Interrupted&) {
        return false;
    }
}

int end_interrupted(Report* report, std::optional<rf::OutputFile>& picture) {
    if (report) report->cut_short();
    // Done by hand because _Exit runs no destructors.
    picture.reset();
    std::fputs("straymix-scan: interrupted: the output is incomplete\n", stderr);
#if !defined(__SANITIZE_ADDRESS__)
    std::_Exit(rf::interrupted_status());  // as at the end of a whole run
#endif
    return rf::interrupted_status();
}

void save_picture(rf::OutputFile& file, const rf::svg::Picture& picture) {
    picture.write([&](std::string_view piece) { file.write(piece); });
    // Reached only when every piece was written without an exception.
    file.commit();
}

int finished() {
#if !defined(__SANITIZE_ADDRESS__)
    std::_Exit(0);
#endif
    return 0;
}

void stream_batches(const Site& site, const Scope& scope, Pool& pool, const std::function<void(Grouped&)>& take,
                    const std::function<void(Pool&)>& after,
                    const std::function<void(Grouped&, Pool&)>& make_ready) {
    // On this path make_ready is never called, so `take` must manage with batches that were not
    // made ready.
    if (address_limit() != 0) {
        stream_hits(site, scope, pool, take);
        if (after) after(pool);
        return;
    }
    Pool search_pool;
    stream_hits_ahead(site, scope, pool, search_pool, take, after, make_ready);
}

}  // namespace scan::command
