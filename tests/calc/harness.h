// Runs the calculator on the in-memory screen: keys from a script, the
// screen read back afterwards.  A run stops when the program quits or when
// it waits for a key that the script does not have.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "calc/straymix.h"
#include "support/files.h"
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace sx_test {

// The calculator's globals start at 0 in every run, as they do in a fresh
// process.
inline void fresh_globals() {
    calc::dec_pt = 0;
    calc::len = 0;
    std::memset(calc::im, 0, sizeof calc::im);
    std::memset(calc::idx, 0, sizeof calc::idx);
    std::memset(tk::scrn_buff, 0, sizeof tk::scrn_buff);
}

struct Calc {
    con::MemoryScreen screen;
    bool quit = false;

    // Types keys into a fresh calculator and runs it until it quits or waits
    // for a key that is not in the script.
    explicit Calc(std::string_view keys) : screen(keys) {
        fresh_globals();
        try {
            calc::run();
            quit = true;
        } catch (const con::ScriptEnd&) {
        }
        last = con::model();
    }
    // The screen as this run left it, even after another run has used the
    // one screen model since.
    std::string text(int x, int y, int n) const {
        std::string s;
        for (int i = 0; i < n && x + i <= con::cols; ++i) s += static_cast<char>(last.cells[y - 1][x + i - 1].ch);
        return s;
    }
    std::string row(int y) const { return text(1, y, con::cols); }
    con::Model last;
};

// Rows 1 to 24 of the screen right after start-up, 80 characters each: the
// title, the blank label row and the form with its fields and cells blank.
inline const std::vector<std::string>& startup_rows() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> r = {
            "STRAYMIX  +++ CALCULATE INTERMODULATION & STRAYMIX PRODUCTS +++",
            "",
            "",
            "",
            "PRODUCTS ---------->",
            "  ------ 2ND ORDER ------   ------ 3RD ORDER ------   ------ 5TH ORDER ------",
            "+-------------------------+-------------------------+-------------------------+",
            "| 1F1 - 1F2 =             | 1F1 - 2F2 =             | 1F1 - 4F2 =             |",
            "+-------------------------+-------------------------+-------------------------+",
            "| 1F1 + 1F2 =             | 1F1 + 2F2 =             | 1F1 + 4F2 =             |",
            "+-------------------------+-------------------------+-------------------------+",
            "                          | 2F1 - 1F2 =             | 2F1 - 3F2 =             |",
            "                          +-------------------------+-------------------------+",
            "                          | 2F1 + 1F2 =             | 2F1 + 3F2 =             |",
            "                          +-------------------------+-------------------------+",
            "                                                    | 3F1 - 2F2 =             |",
            "+---------------+-------------+  ****************   +-------------------------+",
            "| Frequency <F1>:             |  * F1 controls  *   | 3F1 + 2F2 =             |",
            "+---------------+-------------+  * digit format *   +-------------------------+",
            "| Frequency <F2>:             |  * for F2 & F3  *   | 4F1 - 1F2 =             |",
            "+---------------+-------------+  ****************   +-------------------------+",
            "| Product   <F3>:             |                     | 4F1 + 1F2 =             |",
            "+---------------+-------------+                     +-------------------------+",
            "",
        };
        for (auto& row : r) row.resize(con::cols, ' ');
        return r;
    }();
    return rows;
}

}  // namespace sx_test
