// The whole document: the XML header, the title, the notes and the legend
// with each class's count, the panels one under the other, and the line
// at the foot that says what the picture holds and leaves out; handed on
// in pieces, or into a stream.
#include <cassert>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "rf/format.h"
#include "rf/svg.h"
#include "rf/svg/draw.h"
#include "rf/svg/labels.h"
#include "rf/svg/out.h"
#include "rf/svg/scale.h"
#include "rf/svg/style.h"

namespace rf::svg {

namespace {

// Writes the binned marks and their description out as one SVG document, from top to bottom.
// Picture::write takes one scale and one set of height ticks from the bins of all panels, so that
// bars can be compared between panels, then writes the head, each panel and the foot through a
// single Out. The head leaves a group open that sets font and ink for all that follows, and the
// foot closes it. The stream version wraps the other in a callback, and nothing here changes the
// picture.
void write_head(Out& o, const Spectrum& s, const Layout& layout, const std::vector<std::uint64_t>& class_marks) {
    const int H = layout.height, W = layout.width;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << W << "\" height=\"" << H
      << "\" viewBox=\"0 0 " << W << " " << H << "\">\n";
    o << "<title>" << xml_text(s.title.empty() ? std::string("spectrum") : s.title) << "</title>\n";
    // The two short strokes at the tile's corners continue the diagonals of its neighbours, so
    // that the hatching shows no gaps where tiles meet.
    o << "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"6\" height=\"6\" fill=\"#f0f0f0\"/><path d=\"M0 6L6 0M-1 1L1 -1M5 7L7 5\" "
         "stroke=\"#9a9a9a\" stroke-width=\"1\"/></pattern></defs>\n";
    o << "<rect width=\"" << W << "\" height=\"" << H << "\" fill=\"#ffffff\"/>\n";
    o << "<g font-family=\"DejaVu Sans, Verdana, Arial, Helvetica, sans-serif\" fill=\"" << ink << "\">\n";
    int y = 12;
    if (!s.title.empty()) {
        y += title_height;
        text(o, margin_left, y - 6, s.title, nullptr, "font-size=\"16\" font-weight=\"bold\"");
    }
    for (const auto& n : s.notes) {
        y += note_height;
        text(o, margin_left, y - 4, n, nullptr, "font-size=\"11\" fill=\"#333333\"");
    }
    Legend lg = legend_of(s);
    assert(lg.items.size() >= class_marks.size());  // a class's item for each, first
    // These counts include marks outside the panels, and a mark binned in several overlapping
    // views counts once, as add_mark counts before it looks for a panel.
    for (std::size_t i = 0; i < class_marks.size(); ++i) lg.items[i].text += " (" + grouped(class_marks[i]) + ")";
    o << "<g font-size=\"11\">\n";
    for (const auto& it : lg.items) {
        const int ly = y + legend_row * it.row + 4;
        // An empty colour stands for the hatch pattern defined above.
        o << "<rect x=\"" << it.x << "\" y=\"" << ly << "\" width=\"14\" height=\"10\" fill=\""
          << (it.colour.empty() ? std::string("url(#hatch)") : it.colour) << "\" stroke=\"#888888\" stroke-width=\"0.5\"/>";
        text(o, it.x + 20, ly + 9, it.text);
    }
    o << "</g>\n";
}

}  // namespace

void Picture::write(const std::function<void(std::string_view)>& put) const {
    Out o(put);
    const Scale scale = scale_of(s_, bins_);
    const auto yticks = height_ticks(scale, s_.heights == Heights::level);
    write_head(o, s_, layout_, class_marks_);
    const std::size_t nclasses = s_.classes.size();
    std::vector<const MarkBin*> panel_bins(nclasses);
    assert(bins_.size() == layout_.panels.size() * nclasses);
    for (std::size_t pi = 0; pi < layout_.panels.size(); ++pi) {
        const Panel& p = layout_.panels[pi];
        for (std::size_t k = 0; k < nclasses; ++k) {
            // With 3 classes, class 2 of panel 1 is at 1 * 3 + 2 = 5. A list still empty had no
            // mark and is passed as a null pointer, which draw_marks skips.
            const auto& v = bins_[pi * nclasses + k];
            assert(v.empty() || v.size() == static_cast<std::size_t>(p.bins()));
            panel_bins[k] = v.empty() ? nullptr : v.data();
        }
        draw_panel(o, s_, p, panel_bins, scale, yticks);
    }
    // What the picture holds, and what it leaves out.
    std::string footer = grouped(marks_) + (marks_ == 1 ? " product" : " products");
    if (outside_ > 0) footer += ", " + grouped(outside_) + " of them outside the panels and not drawn";
    // Replaces the whole line, the count of marks outside included; the note on a picture without
    // panels is still added after it.
    if (!s_.footer.empty()) footer = s_.footer;
    if (layout_.panels.empty()) footer += "; nothing to draw";
    text(o, margin_left, layout_.height - 8, footer, nullptr, "font-size=\"11\" fill=\"#333333\"");
    o << "</g>\n</svg>\n";
    o.flush();
}

void Picture::write(std::ostream& out) const {
    // Tested after each piece, so that a full disk, say, ends the drawing at once instead of after
    // the last panel.
    write([&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) throw WriteError("writing the picture failed");
    });
    // A stream may hold back data and fail only when flushed, hence the second test.
    out.flush();
    if (!out) throw WriteError("writing the picture failed");
}

}  // namespace rf::svg
