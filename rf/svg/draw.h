// The drawing of one panel: its bands, the heights' grid, the marks, the
// carriers' bars, the frame and axes, and the labels.
#pragma once

#include <span>

#include "rf/svg.h"
#include "rf/svg/out.h"
#include "rf/svg/scale.h"

namespace rf::svg {

// Panel p with the bins of its marks: for each class of the spectrum, in
// their order, its Panel::bins() bins in this panel, or null where no mark
// of the class lands in it.
void draw_panel(Out& o, const Spectrum& s, const Panel& p, std::span<const MarkBin* const> bins, const Scale& scale,
                const HeightTicks& yticks);

}  // namespace rf::svg
