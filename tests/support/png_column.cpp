// png_column: a rendered picture's pixels for the shell tests.
//   png_column FILE.png      prints "WIDTH HEIGHT"
//   png_column FILE.png X    prints the colour of each pixel of column X,
//                            top to bottom, as #rrggbb, one a line
#include <cstdio>
#include <cstdlib>
#include <string>

#include "png_image.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: png_column FILE.png [X]\n");
        return 2;
    }
    sx_test::Image img;
    std::string error;
    if (!sx_test::read_png(argv[1], img, error)) {
        std::fprintf(stderr, "png_column: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (argc == 2) {
        std::printf("%d %d\n", img.width, img.height);
        return 0;
    }
    char* end = nullptr;
    const long x = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || x < 0 || x >= img.width) {
        std::fprintf(stderr, "png_column: %s: no column %s\n", argv[1], argv[2]);
        return 2;
    }
    for (int y = 0; y < img.height; ++y) {
        const sx_test::Rgb c = img.at(static_cast<int>(x), y);
        std::printf("#%02x%02x%02x\n", c.r, c.g, c.b);
    }
    return 0;
}
