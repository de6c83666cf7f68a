// What a picture may be asked to draw: the check of a description, before
// anything is laid out.
#pragma once

#include "rf/svg.h"

namespace rf::svg {

// Throws BadSpectrum for what cannot be drawn (a frequency that is not
// finite, a band upside down, a group, colour or view out of range) and
// gives the classes and groups without a colour their palette's.
void check_spectrum(Spectrum& s);

}  // namespace rf::svg
