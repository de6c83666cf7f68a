// Pictures as a real SVG renderer draws them: rsvg-convert writes a PNG,
// libpng reads it back, and the tests look at its pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sx_test {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
    bool dark() const { return r < 128 && g < 128 && b < 128; }
};

// "#rrggbb"
inline Rgb rgb_of(const std::string& hex) {
    return {std::stoi(hex.substr(1, 2), nullptr, 16), std::stoi(hex.substr(3, 2), nullptr, 16),
            std::stoi(hex.substr(5, 2), nullptr, 16)};
}

inline const Rgb white{255, 255, 255};

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The SVG file rendered beside itself (name.png) and decoded with libpng
// (the renderer writes no simpler raster format).
inline Image render_file(const std::filesystem::path& svg) {
    auto png = svg;
    png.replace_extension(".png");
    const std::string cmd = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&img, png.c_str())) {
        ADD_FAILURE() << "cannot read " << png << ": " << img.message;
        return out;
    }
    img.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) ADD_FAILURE() << img.message;
    return out;
}

}  // namespace sx_test

#define NEED_RENDERER() \
    if (!sx_test::have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (tools/deps.sh installs librsvg2-bin)"
