// Pictures as a real SVG renderer draws them: rsvg-convert writes a PNG,
// which png_image.h reads back for the tests to look at its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "png_image.h"

namespace sx_test {

inline bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The SVG file rendered beside itself (name.png) and decoded.
inline Image render_file(const std::filesystem::path& svg) {
    auto png = svg;
    png.replace_extension(".png");
    const std::string cmd = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Image out;
    std::string error;
    if (!read_png(png.string(), out, error)) ADD_FAILURE() << "cannot read " << png << ": " << error;
    return out;
}

}  // namespace sx_test

#define NEED_RENDERER() \
    if (!sx_test::have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (tools/deps.sh installs librsvg2-bin)"
