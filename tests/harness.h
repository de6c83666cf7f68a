// Runs the calculator on the in-memory screen: keys from a script, the
// screen read back afterwards.  A run stops when the program quits or when
// it waits for a key that the script does not have.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "calc/straymix.h"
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

// A directory of its own for each test that writes files.
inline std::filesystem::path temp_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* base = std::getenv("STRAYMIX_TEST_TMP");
    auto dir = (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
               ("straymix-test-" + std::string(info->test_suite_name()) + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace sx_test
