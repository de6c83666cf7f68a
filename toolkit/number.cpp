// Decimal numbers read and powers of ten, the same in every locale: the
// C library's strtod follows LC_NUMERIC and also reads hexadecimal
// numbers, infinities and NaNs, none of which are numbers here.
#include "toolkit/number.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace num {

double strtod(const char* s, const char** end) {
    const char* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    const char* digits = p;
    int lead = 0;        // digits before the point
    int first_nz = -1;   // position of the first non-zero digit, relative to the point
    int pos = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (first_nz < 0 && *p != '0') first_nz = pos;
        ++p, ++lead, ++pos;
    }
    int frac = 0;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            if (first_nz < 0 && *p != '0') first_nz = pos;
            ++p, ++frac, ++pos;
        }
    }
    if (lead + frac == 0) {
        if (end) *end = s;
        return 0.0;
    }
    const char* mant_end = p;
    long exp10 = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool eneg = false;
        if (*q == '+' || *q == '-') eneg = *q++ == '-';
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q))) {
                if (exp10 < 100000) exp10 = exp10 * 10 + (*q - '0');
                ++q;
            }
            if (eneg) exp10 = -exp10;
            p = q;
        }
    }
    if (end) *end = p;

    // from_chars reads the same pattern, but library versions differ over
    // a mantissa that begins or ends with its point ("5.", ".5e1"): hand it
    // the plainest spelling, one path for every text.
    std::string t(digits, mant_end);
    if (t.back() == '.') t.pop_back();
    if (t.front() == '.') t.insert(t.begin(), '0');
    t.append(mant_end, p);
    double v = 0.0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the magnitude decides which.
        long mag = first_nz < 0 ? -1 : lead - first_nz + exp10;
        v = mag > 0 ? HUGE_VAL : 0.0;
    }
    return neg ? -v : v;
}

double atof(const char* s) { return strtod(s, nullptr); }

double pow10(int n) { return std::pow(10.0, n); }

}  // namespace num
