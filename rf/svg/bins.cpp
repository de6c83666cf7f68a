// The marks binned as they come: for each panel and class a bin for every
// Panel::bin_width columns, made when the first mark of that class lands in
// that panel, so that the memory is bounded by the picture, not the marks;
// and the bins of the threads' copies merged into one.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>
#include <string>

#include "rf/format.h"
#include "rf/svg.h"
#include "rf/svg/describe.h"

namespace rf::svg {

int Panel::bin_of(double f) const {
    if (!(f >= low && f <= high)) return -1;
    // Computed as add_mark computes it, to the last bit.
    const double bins_per_unit = bins() / (high - low);
    return std::min(static_cast<int>((f - low) * bins_per_unit), bins() - 1);
}

Picture::Picture(Spectrum s) : s_(std::move(s)) {
    check_spectrum(s_);
    layout_ = lay_out(s_);
    bins_.resize(layout_.panels.size() * s_.classes.size());
    class_marks_.assign(s_.classes.size(), 0);
    for (const Panel& p : layout_.panels) reach_.push_back({p.low, p.high, p.bins() / (p.high - p.low), p.bins() - 1});
}

void Picture::add_mark(double freq, double height, int cls, bool stands_out) {
    if (cls < 0 || static_cast<std::size_t>(cls) >= s_.classes.size())
        throw BadSpectrum("mark at " + fixed_text(freq, 6) + ": no class " + std::to_string(cls));
    const bool levels = s_.heights == Heights::level;
    if (levels && !std::isfinite(height))
        throw BadSpectrum("mark at " + fixed_text(freq, 6) + ": a level that is not a number");
    ++marks_;
    ++class_marks_[static_cast<std::size_t>(cls)];
    bool inside = false;
    for (std::size_t i = 0; i < reach_.size(); ++i) {
        const Reach& r = reach_[i];
        if (!(freq >= r.low && freq <= r.high)) continue;
        const int col = std::min(static_cast<int>((freq - r.low) * r.bins_per_unit), r.last);
        assert(col >= 0);  // freq is at least the panel's low end
        const std::size_t at = i * s_.classes.size() + static_cast<std::size_t>(cls);
        assert(at < bins_.size());
        auto& bins = bins_[at];
        if (bins.empty()) bins.resize(static_cast<std::size_t>(r.last) + 1);
        MarkBin& b = bins[static_cast<std::size_t>(col)];
        if (levels) b.top = b.count == 0 ? static_cast<float>(height) : std::max(b.top, static_cast<float>(height));
        ++b.count;
        b.stands_out = b.stands_out || stands_out;
        inside = true;
        if (s_.views.empty()) return;  // clusters do not overlap
    }
    if (!inside) ++outside_;
}

void Picture::merge(const Picture& other) {
    bool alike = other.s_.classes.size() == s_.classes.size() && other.s_.heights == s_.heights &&
                 other.layout_.panels.size() == layout_.panels.size();
    for (std::size_t i = 0; alike && i < layout_.panels.size(); ++i)
        alike = other.layout_.panels[i].low == layout_.panels[i].low && other.layout_.panels[i].high == layout_.panels[i].high;
    if (!alike) throw std::invalid_argument("pictures of different spectra cannot be merged");
    // Alike, the two hold a list of bins for each panel and class, and a
    // list once made has the bins of its panel.
    assert(other.bins_.size() == bins_.size() && other.class_marks_.size() == class_marks_.size());
    const bool levels = s_.heights == Heights::level;
    for (std::size_t k = 0; k < bins_.size(); ++k) {
        const auto& from = other.bins_[k];
        if (from.empty()) continue;
        auto& to = bins_[k];
        if (to.empty()) to.resize(from.size());
        assert(to.size() == from.size());
        for (std::size_t c = 0; c < from.size(); ++c) {
            if (from[c].count == 0) continue;
            MarkBin& b = to[c];
            if (levels) b.top = b.count == 0 ? from[c].top : std::max(b.top, from[c].top);
            b.count += from[c].count;
            b.stands_out = b.stands_out || from[c].stands_out;
        }
    }
    for (std::size_t k = 0; k < class_marks_.size(); ++k) class_marks_[k] += other.class_marks_[k];
    marks_ += other.marks_;
    outside_ += other.outside_;
}

}  // namespace rf::svg
