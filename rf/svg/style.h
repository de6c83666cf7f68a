// The look of every spectrum picture: its sizes in pixels, its fonts and
// its colours, shared by the layout, which places things, and the drawing,
// which draws them there.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "rf/svg.h"

namespace rf::svg {

// The picture's geometry, in pixels.
constexpr int picture_width = 1200;
constexpr int margin_left = 70, margin_right = 24;
constexpr int plot_columns = picture_width - margin_left - margin_right;
constexpr int label_row = 13, max_label_rows = 3;
constexpr int strip_height = 10;
constexpr int plot_height = 150;
constexpr int band_label_rows = 2;
constexpr int panel_gap = 20;
constexpr int rug_height = 5;
constexpr int cap_height = 3;
constexpr int title_height = 24, note_height = 16, legend_row = 18, footer_height = 22;
constexpr double label_font = 11, tick_font = 10;
constexpr std::size_t label_chars = 18;   // longer labels are cut with "…",
constexpr std::size_t legend_chars = 40;  // in the legend a little later

// A panel's columns are binned whole: a bin never reaches past its panel.
static_assert(plot_columns % Panel::bin_width == 0);

// Colours: dark text on white, light bands under strong marks.
constexpr const char* ink = "#111111";
constexpr const char* soft_ink = "#444444";
constexpr const char* frame_colour = "#555555";
constexpr const char* grid_colour = "#e6e6e6";
constexpr const char* window_fill = "#d4e4f4";
constexpr const char* range_fill = "#f7f1dc";
constexpr const char* fixed_colour = "#222222";
constexpr const char* stand_out_colour = "#d62728";
constexpr const char* trace_colour = "#2b2b2b";

// Products of order 2 to 9; no red (kept for what stands out), no yellow
// (too faint on white).
constexpr std::array<const char*, 8> order_palette = {"#4e79a7", "#f28e2b", "#76b7b2", "#59a14f",
                                                      "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};
// Carrier groups: darker, so that bars and guards are not taken for marks.
constexpr std::array<const char*, 8> group_palette = {"#1f3b73", "#8c2d04", "#006d2c", "#54278f",
                                                      "#7a0177", "#005f73", "#7f6000", "#3f3f3f"};

// Whether c is "#rrggbb".
bool is_colour(const std::string& c);

// c ("#rrggbb") mixed with white: t = 0 gives c, t = 1 white.
std::string tint(const std::string& c, double t);

// The colour of group g's carriers and guards (the first of the palette
// when the spectrum has no groups).
std::string group_colour(const Spectrum& s, std::size_t g);

}  // namespace rf::svg
