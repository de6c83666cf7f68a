// The calculator on the in-memory screen, for the benchmarks: runs a key
// script to its end (for instruction counts under callgrind), or counts the
// screen cells that a step of keys changes.
//
//   calc_bench none                  returns before the calculator starts
//   calc_bench run SCRIPT            runs SCRIPT, e.g. "11340<Enter>"
//   calc_bench cells PREFIX STEP     cells that differ between the screen
//                                    after PREFIX and after PREFIX + STEP
//   calc_bench drawn SCRIPT          cells after SCRIPT that are not blank
//                                    in attribute 7, as a cleared terminal is
//   calc_bench text SCRIPT           the screen after SCRIPT as 25 lines of
//                                    text, the last without a line end
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calc/straymix.h"
#include "toolkit/console/console.h"

namespace {

// The screen as it stands when the program waits for the key after the
// script, read back cell by cell.
std::vector<con::Cell> screen_after(const std::string& script) {
    con::MemoryScreen s(script);
    try {
        calc::run();
    } catch (const con::ScriptEnd&) {
    }
    std::vector<con::Cell> cells;
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x) cells.push_back(s.cell(x, y));
    return cells;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "none" && argc == 2) return 0;
    if (mode == "run" && argc == 3) {
        con::MemoryScreen s(argv[2]);
        try {
            calc::run();
        } catch (const con::ScriptEnd&) {
        }
        return 0;
    }
    if (mode == "cells" && argc == 4) {
        auto a = screen_after(argv[2]);
        // The program's globals carry over between runs in one process, as
        // they would not between two starts; put them back.
        calc::dec_pt = calc::len = 0;
        std::memset(calc::im, 0, sizeof calc::im);
        std::memset(calc::idx, 0, sizeof calc::idx);
        auto b = screen_after(std::string(argv[2]) + argv[3]);
        int changed = 0;
        for (std::size_t i = 0; i < a.size(); ++i) changed += !(a[i] == b[i]);
        std::printf("%d\n", changed);
        return 0;
    }
    if (mode == "drawn" && argc == 3) {
        int drawn = 0;
        for (const con::Cell& c : screen_after(argv[2])) drawn += !(c == con::Cell{' ', 7});
        std::printf("%d\n", drawn);
        return 0;
    }
    if (mode == "text" && argc == 3) {
        auto cells = screen_after(argv[2]);
        for (int y = 0; y < con::rows; ++y) {
            for (int x = 0; x < con::cols; ++x) std::putchar(cells[static_cast<std::size_t>(y * con::cols + x)].ch);
            if (y + 1 < con::rows) std::putchar('\n');
        }
        return 0;
    }
    std::fprintf(stderr, "usage: calc_bench none | run SCRIPT | cells PREFIX STEP | drawn SCRIPT | text SCRIPT\n");
    return 2;
}
