// A picture of a spectrum as plain SVG 1.1: carriers as labelled bars,
// receiver windows, ranges, exclusions and guards as bands, and any number of
// products as marks binned into pixel columns, so that the file stays small
// whatever their number.  Both the scan and the planner describe what they
// want drawn in a Spectrum and hand their products to a Picture one by one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rf/products.h"
#include "rf/site.h"

namespace rf::svg {

// A transmitter, or a planned channel.  `group` indexes Spectrum::groups
// (0 when there are none); a fixed one is drawn dark, whatever its group.
struct Carrier {
    double freq = 0;
    double bandwidth = 0;  // 0: drawn as a thin bar
    std::string label;
    int group = 0;
    bool fixed = false;
};

// A stretch of spectrum: a receiver's window, a tuning range, an exclusion
// ("TV 21"), or a guard around a member (then `group` gives its colour).
struct Band {
    double low = 0, high = 0;
    std::string label;
    int group = 0;
};

// A kind of mark with its legend text, e.g. the products of one order.
// An empty colour takes the palette's colour for the class's place.
struct MarkClass {
    std::string label;
    std::string colour;  // "#rrggbb"
};

// A group of carriers for the legend and their colour (empty: the palette's).
struct Group {
    std::string label;
    std::string colour;
};

// What a mark's height means: the number of products in its pixel column,
// or the highest level among them (in `level_unit`, say "dBm").
enum class Heights { count, level };

struct Spectrum {
    std::string title;
    std::vector<std::string> notes;  // lines under the title
    std::string unit;                // frequency unit for the axes, e.g. "MHz"; may be empty
    std::vector<Carrier> carriers;
    std::vector<Group> groups;       // none: all carriers in one colour, no legend entry
    std::string carriers_label = "transmitters";
    std::vector<Band> windows;       // receivers' windows, shaded
    std::vector<Band> ranges;        // tuning ranges, lightly tinted
    std::vector<Band> exclusions;    // hatched
    std::vector<Band> guards;        // tinted in their group's colour
    // Stretches where marks may land that must be in view though nothing is
    // drawn there, e.g. a receiver's window widened by the product rule's slack.
    std::vector<Band> reach;
    // The panels' frequencies, in this order, instead of the clusters'
    // (at most max_panels, each low < high): an overview with zoomed
    // panels beside it, say.  Views may overlap; a mark is then binned in
    // every panel that holds it.  Labels are not drawn.
    std::vector<Band> views;
    std::vector<MarkClass> classes;  // a mark's class indexes this
    Heights heights = Heights::count;
    std::string level_unit;
    std::optional<double> threshold;  // drawn as a line when heights are levels
    // Legend text for marks that stand out; empty when nothing can.
    std::string stand_out_label;
    // A measured trace (frequency, level), drawn over the marks as a line
    // whose levels run from trace_low at the plot's foot to trace_high at
    // its top, the threshold dashed; trace_label is its legend entry.
    std::vector<std::pair<double, double>> trace;
    double trace_low = -120, trace_high = -20;
    std::optional<double> trace_threshold;
    std::string trace_label = "measured trace";
    // Marks drawn fainter and each carrier as a line through the plot over
    // them, so that a wall of products hides no carrier.
    bool carriers_over_marks = false;
    // Carrier labels upright instead of in rows, each over its bar or
    // pushed aside from its neighbour with a leader: a label a line high,
    // so that close carriers keep theirs.  Each is cut at
    // upright_label_chars.
    bool upright_labels = false;
    // The line at the foot instead of the marks' count, for a picture whose
    // marks were left out on purpose (it must then say why); empty for
    // the count.
    std::string footer;
};

// The colour of the products of order 2 to 9, the same in every picture,
// and a class for them ("order 3").
std::string order_colour(int order);
MarkClass order_class(int order);

// A site's stations added to a picture: its transmitters as carriers in
// group 0 (dark when `fixed`), its receivers as windows of their bandwidth,
// each with its name; and, kept in view, the stretch around each receiver
// where a product of the wanted orders can still hit it (window_slack with
// the widest transmitter bandwidth and the highest order).
void add_site(Spectrum& s, const Site& site, Orders orders, bool fixed = false);

// A class for each wanted order, in increasing order; returns the class
// of each order 0 to 9 (-1 for the orders not wanted), to give add_mark.
std::array<int, 10> add_order_classes(Spectrum& s, Orders orders);

// Where things are drawn, in pixels of the picture.  A panel shows the
// frequencies [low, high] across the columns [x0, x0 + columns).
struct Panel {
    double low = 0, high = 0;
    int x0 = 0, columns = 0;
    int label_top = 0;              // carrier labels, up to label_rows rows
    int strip_top = 0, strip_bottom = 0;  // carrier bars
    int plot_top = 0, plot_bottom = 0;    // bands and marks
    int axis_y = 0;                 // the frequency axis, under the plot
    double x_of(double f) const { return x0 + (f - low) / (high - low) * columns; }
    // Marks are counted in bins of bin_width columns: a mark one column
    // wide is too thin to see.  The bin of a frequency, or -1 outside.
    static constexpr int bin_width = 2;
    int bins() const { return columns / bin_width; }
    int bin_of(double f) const;
};

struct Layout {
    int width = 0, height = 0;
    std::vector<Panel> panels;
};

// Panels at most: further clusters are joined to their nearest neighbour.
constexpr int max_panels = 6;
// The characters an upright label shows; longer ones are cut with "…".
constexpr std::size_t upright_label_chars = 28;

// Groups the frequencies of a spectrum into panels (see svg/layout.cpp for
// the rule) and places them one under the other.
Layout lay_out(const Spectrum& s);

// A description that cannot be drawn: a frequency that is not finite, a
// band whose low end lies above its high end, a class or group out of range.
struct BadSpectrum : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Writing the picture into a stream failed.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The marks of one class in one bin of a panel.
struct MarkBin {
    std::uint64_t count = 0;
    float top = 0;  // the highest level, when heights are levels
    bool stands_out = false;
};

// A picture being made: the description laid out once, then the marks
// binned as they come, in memory that does not grow with their number.
// One thread at a time: threads that share the marks out bin them in
// copies of their own, merged at the end.
class Picture {
public:
    // Checks the description and lays it out; throws BadSpectrum.
    explicit Picture(Spectrum s);

    // One product at `freq`: `height` is its level when the heights are
    // levels (and must then be finite) and is ignored for counts.  Marks
    // outside every panel are counted and the picture says how many.
    // Throws BadSpectrum for a class out of range or a missing level.
    void add_mark(double freq, double height, int cls, bool stands_out = false);

    // The marks of a copy of this picture added to these, so that threads
    // can each bin their share in a copy of their own.  Throws
    // std::invalid_argument when the two were not made alike.
    void merge(const Picture& other);

    const Layout& layout() const { return layout_; }
    std::uint64_t marks() const { return marks_; }
    std::uint64_t marks_outside() const { return outside_; }

    // The SVG document, handed to `put` in pieces of some tens of kB.
    void write(const std::function<void(std::string_view)>& put) const;
    // The same into a stream; throws WriteError when the stream fails.
    // (Files are written through rf::OutputFile.)
    void write(std::ostream& out) const;

private:
    Spectrum s_;
    Layout layout_;
    // bins_[panel * classes + class], each Panel::bins() long once used.
    std::vector<std::vector<MarkBin>> bins_;
    std::vector<std::uint64_t> class_marks_;
    struct Reach {
        double low, high, bins_per_unit;
        int last;
    };
    std::vector<Reach> reach_;  // the panels as add_mark needs them
    std::uint64_t marks_ = 0, outside_ = 0;
};

// Text fit for XML character data and attribute values: &, <, >, quotes
// escaped, characters that XML forbids and bytes that are not UTF-8
// replaced by U+FFFD.
std::string xml_text(std::string_view s);

}  // namespace rf::svg
