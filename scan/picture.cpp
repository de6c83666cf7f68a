// The scan's spectrum picture: the description of the site, the notes that
// say what the marks stand for, and the hits binned on the pool's threads.
#include "scan/picture.h"

#include "scan/hit_levels.h"
#include "scan/summary_parts.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "rf/format.h"

namespace scan {

namespace {

std::string orders_text(Orders orders) {
    std::string s;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) s += (s.empty() ? "" : ", ") + std::to_string(p);
    return s;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the report leaves out is left out of the picture too, and said.
std::vector<std::string> listing_notes(const Site& site, const Listing& listing) {
    std::vector<std::string> notes;
    if (listing.max_offset < std::numeric_limits<double>::infinity()) {
        const int shown = std::max({site.tx_decimals, site.rx_decimals, rf::decimals_of_value(listing.max_offset)});
        notes.push_back("only the hits within " + rf::fixed_text(listing.max_offset, shown) +
                        " of their receiver's frequency are drawn (--max-offset)");
    }
    if (listing.top > 0)
        notes.push_back("at most the " + std::to_string(listing.top) +
                        " most serious hits of each receiver are drawn (--top)");
    return notes;
}

// The class of a hit's order: the search finds only the orders wanted,
// each of which has one.
int class_of(const std::array<int, 10>& classes, const Hit& h) {
    assert(h.order < classes.size() && classes[h.order] >= 0);
    return classes[h.order];
}

// Batches smaller than this are binned on the calling thread alone.
constexpr std::size_t parallel_from = 1 << 16;

}  // namespace

SitePicture::SitePicture(const Site& site, const std::string& name, Orders orders, const Listing& listing,
                         const std::string& unit)
    : site_(site), orders_(orders) {
    rf::svg::Spectrum& s = spectrum_;
    s.title = "straymix-scan: " + name;
    s.notes.push_back(plural(site.tx.size(), "transmitter", "transmitters") + ", " +
                      plural(site.rx.size(), "receiver", "receivers") + "; a mark for each hit, its height the number "
                      "of products at that frequency; orders " + orders_text(orders));
    for (auto& n : listing_notes(site, listing)) s.notes.push_back(std::move(n));
    s.unit = unit;
    rf::svg::add_site(s, site, orders);
    class_of_ = rf::svg::add_order_classes(s, orders);
    // Where the hits have levels, this is the place to say so: heights =
    // Heights::level, level_unit "dBm", the receivers' common threshold if
    // they share one, and stand_out_label "above threshold"; add() then
    // hands each mark its level and whether its margin is above 0.
    pic_.emplace(s);
}

void SitePicture::use_levels(const rf::Levels& levels, double min_margin) {
    levels_ = &levels;
    min_margin_ = min_margin;
    rf::svg::Spectrum& s = spectrum_;
    if (min_margin > -std::numeric_limits<double>::infinity()) {
        s.notes.push_back("only the hits of a margin of at least " + decimals_text(min_margin) +
                          " dB are drawn (--min-margin)");
    }
    s.notes[0] = plural(site_.tx.size(), "transmitter", "transmitters") + ", " +
                 plural(site_.rx.size(), "receiver", "receivers") +
                 "; a mark for each hit, its height the highest level at that frequency; orders " +
                 orders_text(orders_);
    s.heights = rf::svg::Heights::level;
    s.level_unit = "dBm";
    s.stand_out_label = "above its receiver's threshold";
    // One threshold line where the receivers share one.
    bool shared = !site_.rx.empty();
    for (std::uint32_t r = 1; r < site_.rx.size(); ++r) shared = shared && levels.threshold(r) == levels.threshold(0);
    if (shared) s.threshold = levels.threshold(0);
    pic_.emplace(s);
}

// The marks of a levelled batch: each receiver's row of levels made once,
// on the pool's threads, each with a picture of its own.
void SitePicture::add_levelled(const Grouped& batch, Pool& pool) {
    const auto& start = batch.rx_start;
    const std::size_t groups = start.size() - 1, parts = std::max<std::size_t>(1, pool.size());
    while (copies_.size() < parts) copies_.emplace_back(spectrum_);
    pool.run(parts, [&](std::size_t p) {
        rf::svg::Picture& pic = copies_[p];
        rf::Levels::AtReceiver row;
        std::uint64_t unknown = 0;
        for (std::size_t g = groups * p / parts; g < groups * (p + 1) / parts; ++g) {
            if (start[g] == start[g + 1]) continue;
            const std::uint32_t rx = batch.hit(start[g]).rx;
            levels_->fill(row, rx);
            const double threshold = levels_->threshold(rx);
            for (std::size_t k = start[g]; k < start[g + 1]; ++k) {
                const Hit& h = batch.hit(k);
                auto lv = level_of(*levels_, row, h);
                if (!kinds_.empty() && kinds_[rx] != Kind::im) lv = levels_->response_level(row, lv, kinds_[rx] == Kind::image);
                if (!lv) {
                    ++unknown;
                    continue;
                }
                if (lv->level - threshold < min_margin_) continue;
                pic.add_mark(std::abs(product_of(site_, h)), lv->level, class_of(class_of_, h), lv->level >= threshold);
            }
        }
        unknown_ += unknown;
    });
}

void SitePicture::add(const Grouped& batch, Pool& pool) {
    if (levels_) return add_levelled(batch, pool);
    // The mark of one hit: at the product's frequency, in its order's
    // class.  Its height is the count of products in its column; with
    // levels it would be the hit's level, standing out above threshold.
    auto mark = [&](rf::svg::Picture& pic, const Hit& h) {
        pic.add_mark(std::abs(product_of(site_, h)), 0, class_of(class_of_, h));
    };
    const std::size_t n = batch.size();
    if (n < parallel_from || pool.size() < 2) {
        for (std::size_t k = 0; k < n; ++k) mark(*pic_, batch.hit(k));
        return;
    }
    const std::size_t parts = pool.size();
    while (copies_.size() < parts) copies_.emplace_back(spectrum_);
    // The order of the marks does not matter: where the blocks hold the
    // batch's hits and no more, they are read in place, block by block,
    // rather than through the index, whose order jumps about the blocks.
    std::size_t held = 0;
    for (const auto& b : batch.blocks) held += b.size();
    if (held == n) {
        pool.run(batch.blocks.size(), [&](std::size_t b) {
            rf::svg::Picture& pic = pool.mine(copies_);
            for (const Hit& h : batch.blocks[b]) mark(pic, h);
        });
        return;
    }
    pool.run(parts, [&](std::size_t p) {
        for (std::size_t k = n * p / parts, end = n * (p + 1) / parts; k < end; ++k) mark(copies_[p], batch.hit(k));
    });
}

void SitePicture::counted_only(const Summary& exact) {
    rf::svg::Spectrum s = spectrum_;
    s.notes[0] = plural(site_.tx.size(), "transmitter", "transmitters") + ", " +
                 plural(site_.rx.size(), "receiver", "receivers") + "; orders " + orders_text(orders_);
    std::string by_order;
    for (int p = 2; p <= 9; ++p)
        if (orders_.has(p)) by_order += (by_order.empty() ? "" : ", ") + std::to_string(p) + ": " + rf::grouped(exact.by_order[p]);
    s.notes.push_back(rf::grouped(exact.hits) + " hits (by order " + by_order + "), counted with --summary and not drawn: "
                      "run without --summary to draw them");
    s.classes.clear();  // no legend of marks that are not there
    s.footer = rf::grouped(exact.hits) + " hits counted, none drawn (--summary)";
    pic_.emplace(std::move(s));
    copies_.clear();
}

void draw_counted(SitePicture& pic, const Site& site, const Summary& exact, Orders orders, Pool& pool,
                  std::size_t budget) {
    if (exact.hits > summary_marks_at_most) {
        pic.counted_only(exact);
        return;
    }
    Scope scope;
    scope.orders = orders;
    scope.budget = budget;
    stream_hits(site, scope, pool, [&](Grouped& batch) { pic.add(batch, pool); });
}

const rf::svg::Picture& SitePicture::picture() {
    if (unknown_ > 0) {
        // Said in the picture rather than drawn at a made-up height.
        rf::svg::Spectrum s = spectrum_;
        s.notes.push_back(rf::grouped(unknown_) + " hits of a level that cannot be worked out, not drawn");
        rf::svg::Picture with_note(s);
        with_note.merge(*pic_);
        for (const auto& c : copies_) with_note.merge(c);
        pic_.emplace(std::move(with_note));
        copies_.clear();
        unknown_ = 0;
    }
    for (const auto& c : copies_) pic_->merge(c);
    copies_.clear();
    return *pic_;
}

}  // namespace scan
