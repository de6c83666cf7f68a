// The scan's spectrum picture (--svg): the site's transmitters, its
// receivers' windows and a mark for every hit listed, binned as the hits
// stream past, so that the picture costs the same few hundred kB however
// many hits there are.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rf/levels.h"
#include "rf/pool.h"
#include "rf/svg.h"
#include "scan/count.h"
#include "scan/mechanisms.h"
#include "scan/report.h"
#include "scan/search.h"

namespace scan {

// With --summary the hits are counted, not listed.  Up to this many are
// listed once more into the picture alone (a search of a few seconds at
// most); a site with more is drawn without marks, and the picture says why.
constexpr std::uint64_t summary_marks_at_most = 20'000'000;

class SitePicture {
public:
    // `name` names the site in the title (its file, or "standard input");
    // `unit` is the frequency unit for the axes, empty when the site gives
    // none.  `listing` is what the report leaves out, said in the notes.
    SitePicture(const Site& site, const std::string& name, Orders orders, const Listing& listing,
                const std::string& unit = "");

    // A batch of hits as the search hands it on: one mark each, at the
    // product's frequency, coloured by order.  Large batches are binned on
    // the pool's threads.
    void add(const Grouped& batch, Pool& pool);

    // The hits' levels as the marks' heights, the hits above their
    // receiver's threshold standing out; before the first add().  Only
    // margins of at least min_margin are drawn, as the report lists them.
    void use_levels(const rf::Levels& levels, double min_margin = -std::numeric_limits<double>::infinity());
    // The hits come from a search of receivers with their response windows
    // (scan/searched_site.h), the levels made for it; the picture's site
    // holds the receivers alone.  kinds[rx]: what the searched receiver
    // rx is, a window's hits levelled less the receiver's rejection.
    void use_windows(std::vector<Kind> kinds) { kinds_ = std::move(kinds); }

    // --summary without the hits' marks: the exact counts in the notes and
    // the footer, so that the picture never looks like one without hits.
    void counted_only(const Summary& exact);

    const rf::svg::Picture& picture();

private:
    void add_levelled(const Grouped& batch, Pool& pool);

    const Site& site_;
    std::vector<Kind> kinds_;
    Orders orders_;
    rf::svg::Spectrum spectrum_;
    std::array<int, 10> class_of_{};
    std::optional<rf::svg::Picture> pic_;
    std::vector<rf::svg::Picture> copies_;  // one per thread, merged by picture()
    const rf::Levels* levels_ = nullptr;
    double min_margin_ = -std::numeric_limits<double>::infinity();
    std::atomic<std::uint64_t> unknown_{0};  // hits whose level cannot be worked out: not drawn, said
};

// The picture of --summary, whose hits are counted (`exact`) and not
// listed: they are listed into the picture alone, searched within `budget`
// hits at a time (see Scope), when there are at most summary_marks_at_most;
// otherwise it is drawn without them (counted_only).
void draw_counted(SitePicture& pic, const Site& site, const Summary& exact, Orders orders, Pool& pool,
                  std::size_t budget);

}  // namespace scan
