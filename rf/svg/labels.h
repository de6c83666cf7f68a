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

// Carrier labels standing upright above their bars (Spectrum::
// upright_labels), for a picture of many close carriers: each over its
// carrier where it can be, else pushed aside by a label's height from its
// neighbour, with a leader from its bar; those beyond the panel's room
// counted in `dropped`.
struct Upright {
    double anchor, x;
    std::string text;
};
constexpr double upright_pitch = 13;
std::vector<Upright> upright_labels(const Spectrum& s, const Panel& p, int& dropped);
// The room they take above a panel's bars: the longest, and its leader.
int upright_height(const Spectrum& s, const Panel& p);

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
