// Where the picture's text goes: the room that text is given, the labels of
// carriers and bands in rows over and under a panel, and the legend's
// places.  The layout sizes the panels by them and the drawing draws them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rf/svg.h"

namespace rf::svg {

// The width that text is given room for: there are no font metrics here,
// so generously, a sans-serif letter at 0.62 em and anything beyond ASCII
// (often wider) at 1 em.
double text_width(std::string_view s, double font);

// A label as placed in a row, centred on its anchor where it fits.
struct Placed {
    std::string text;
    double anchor, left, right;
    int row;
};

// The labels of a panel as placed, how many could not be, and the rows
// that they take.
struct Labels {
    std::vector<Placed> placed;
    int dropped = 0, rows = 0;
};

// The carriers' labels above the panel's strip, up to max_label_rows rows.
Labels carrier_labels(const Spectrum& s, const Panel& p);
// The windows', ranges' and exclusions' labels under its axis.
Labels band_labels(const Spectrum& s, const Panel& p);

struct Legend {
    struct Item {
        std::string colour;  // "" for the hatch
        std::string text;
        int x, row;
    };
    std::vector<Item> items;  // the classes first, one each, in their order
    int rows = 0;
};

// The legend's places; the classes come first, with room for their counts.
Legend legend_of(const Spectrum& s);

}  // namespace rf::svg
