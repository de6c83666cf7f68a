// Faults of the screen capture: a full device, a missing directory, a
// directory as the name, a file that may not be written, and the names at
// the edge of the field.  Each fault shows its message with the bell, and
// loses nothing: the form is as it was, and the next capture works.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

// The memory screen, with the command line as it stood at each bell: the
// capture's messages stand while the bell sounds.
class Watch : public con::MemoryScreen {
public:
    using MemoryScreen::MemoryScreen;
    void bell() override {
        MemoryScreen::bell();
        at_bell.push_back(row(25));
    }
    std::vector<std::string> at_bell;
};

// A run of the calculator; the screen model is shared by all runs, so the
// rows it left are kept.
struct Session {
    Watch screen;
    std::string rows_left;  // rows 1 to 24 as a capture holds them
    explicit Session(const std::string& keys) : screen(keys) {
        sx_test::fresh_globals();
        try {
            calc::run();
        } catch (const con::ScriptEnd&) {
        }
        for (int y = 1; y <= 24; ++y) rows_left += screen.row(y) + "\r\n";
    }
    const std::string& rows() const { return rows_left; }
};

std::string padded(std::string s) {
    s.resize(80, ' ');
    return s;
}

// A form worth keeping: values, products and a label.
const std::string filled = "11340<Enter>21240<Enter>LSite survey 12<Enter>";


class CaptureFault : public ::testing::Test {
protected:
    sx_test::InTempDir here{"sub"};
};

TEST_F(CaptureFault, EachFaultShowsItsMessageAndLosesNothing) {
    struct Case {
        const char* what;
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"a full device", "/dev/full", "!! FILE/DEVICE ERROR !! "},
        {"a missing directory", "nodir/x.txt", "!! CANNOT SAVE TO: nodir/x.txt              !!"},
        {"a directory", "sub", "!! CANNOT SAVE TO: sub                      !!"},
    };
    const Session before(filled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("good.txt");
        Session r(filled + "S" + c.name + "<Enter>" + "Sgood.txt<Enter>");
        ASSERT_EQ(r.screen.at_bell.size(), before.screen.at_bell.size() + 1);
        EXPECT_EQ(r.screen.at_bell.back(), padded(c.message));
        EXPECT_EQ(r.rows(), before.rows());
        EXPECT_EQ(r.screen.cursor_x(), 77) << "not back at the prompt";
        EXPECT_EQ(sx_test::slurp("good.txt"), before.rows()) << "the next capture failed";
    }
    EXPECT_FALSE(fs::exists("nodir"));
    EXPECT_TRUE(fs::is_empty("sub"));
}

// Inside the tracking mode a failed capture gives the mode back: its
// message returns and the arrows go on from the same cell.
TEST_F(CaptureFault, TrackingGoesOnAfterAFailedCapture) {
    Session r("198.9<Enter>3101.3<Enter><Right>S/dev/full<Enter><Down>");
    ASSERT_FALSE(r.screen.at_bell.empty());
    EXPECT_EQ(r.screen.at_bell.back(), padded("!! FILE/DEVICE ERROR !! "));
    EXPECT_EQ(r.screen.row(25),
              "    ++++ PRESS CURSOR KEYS to MOVE F3 through IM PRODUCTS, Esc to EXIT +++++    ");
    EXPECT_EQ(r.screen.text(41, 10, 11), "      101.3");  // cell 1F1 + 2F2, below 1F1 - 2F2
    EXPECT_EQ(r.screen.text(19, 20, 11), "        1.2");  // (101.3 - 98.9) / 2
    EXPECT_FALSE(r.screen.cursor_visible());
}

// A file that may not be written keeps what it held.  Root may write any
// file, so the capture then runs in a child that has given up root.
TEST_F(CaptureFault, AFileWithoutWritePermissionKeepsItsContent) {
    { std::ofstream("ro.txt") << "keep me\n"; }
    fs::permissions("ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(".", fs::perms::all);
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                std::fprintf(stderr, "cannot give up root\n");
                std::_Exit(2);
            }
            Session r("Sro.txt<Enter>");
            bool ok = !r.screen.at_bell.empty() &&
                      r.screen.at_bell.back() == padded("!! CANNOT SAVE TO: ro.txt                   !!");
            if (!ok) std::fprintf(stderr, "row 25 at the bell: '%s'\n",
                                  r.screen.at_bell.empty() ? "(no bell)" : r.screen.at_bell.back().c_str());
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(sx_test::slurp("ro.txt"), "keep me\n");
}

// Names at the edge: exactly 24 characters is used whole and a 25th is
// refused with the bell; inner blanks belong to the name, trailing ones
// that fill the field do not.
TEST_F(CaptureFault, NamesAtTheEdgeOfTheField) {
    struct Case {
        const char* what;
        std::string typed;
        std::string file;
        int extra_bells;
    };
    const Case cases[] = {
        {"24 characters", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx", 0},
        {"a 25th character", "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwx", 1},
        {"inner blanks", "site  survey 1.txt", "site  survey 1.txt", 0},
    };
    const Session before(filled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c.file);
        Session r(filled + "S" + c.typed + "<Enter>");
        EXPECT_EQ(r.screen.bells(), before.screen.bells() + c.extra_bells);
        EXPECT_EQ(sx_test::slurp(c.file), before.rows());
        EXPECT_EQ(r.rows(), before.rows());
    }
    EXPECT_FALSE(fs::exists("abcdefghijklmnopqrstuvwxy"));
}

}  // namespace
