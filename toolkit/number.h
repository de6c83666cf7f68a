// Decimal numbers read the same in every locale, and powers of ten: a leaf
// of its own, shared by the calculator and the site files of rf/.
#pragma once

namespace num {

// The leading decimal number of s (blanks, sign, digits, point, exponent),
// read the same in every locale.  Hexadecimal, infinities and NaNs are not
// numbers here.  end, when given, is set past what was read.
double strtod(const char* s, const char** end);
double atof(const char* s);
double pow10(int n);

}  // namespace num
