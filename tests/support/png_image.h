// Rendered pictures read back pixel by pixel: a PNG file decoded with
// libpng into RGB, for the picture tests and the probe that the end-to-end
// test of the scan's picture reads its pixels with.
#pragma once

#include <png.h>

#include <string>
#include <vector>

namespace sx_test {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
    bool dark() const { return r < 128 && g < 128 && b < 128; }
};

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

// The PNG file at `path` as RGB (the renderer writes no simpler raster
// format); false, with libpng's message in `error`, when it cannot be read.
inline bool read_png(const std::string& path, Image& out, std::string& error) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = img.message;
        return false;
    }
    img.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        error = img.message;
        return false;
    }
    return true;
}

}  // namespace sx_test
