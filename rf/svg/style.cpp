// The colours of a picture: the checks of those given, the tints made of
// them, and the palettes' colours of the products' orders.
#include "rf/svg/style.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace rf::svg {

bool is_colour(const std::string& c) {
    if (c.size() != 7 || c[0] != '#') return false;
    return std::all_of(c.begin() + 1, c.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
}

std::string tint(const std::string& c, double t) {
    // Each channel stays within 0 to 255: two hex digits each, "#rrggbb" in
    // the room of seven characters and the NUL.
    assert(is_colour(c) && t >= 0 && t <= 1);
    auto hex = [&](int i) { return std::stoi(c.substr(i, 2), nullptr, 16); };
    char out[8];
    const int r = hex(1), g = hex(3), b = hex(5);
    auto mix = [t](int v) { return static_cast<int>(std::lround(v + (255 - v) * t)); };
    std::snprintf(out, sizeof out, "#%02x%02x%02x", mix(r), mix(g), mix(b));
    return out;
}

std::string group_colour(const Spectrum& s, std::size_t g) {
    assert(s.groups.empty() || g < s.groups.size());
    return s.groups.empty() ? std::string(group_palette[0]) : s.groups[g].colour;
}

std::string order_colour(int order) {
    if (order < 2 || order > 9) return "#808080";
    return order_palette[static_cast<std::size_t>(order - 2)];
}

MarkClass order_class(int order) { return {"order " + std::to_string(order), order_colour(order)}; }

}  // namespace rf::svg
