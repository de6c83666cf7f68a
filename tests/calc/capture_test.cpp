// The screen capture: its dialogue on the command line and the file of 24
// lines of 80 characters with CR LF that it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string prompt = "SAVE TO <DR:FILENAME.EXT>: ";
const std::string blank80(80, ' ');

std::string pad80(std::string s) {
    s.resize(80, ' ');
    return s;
}

const std::vector<std::string>& startup_lines = sx_test::startup_rows();

std::string join_crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Splits a capture at its CR LF pairs; the file must end with one.
std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t e; (e = file.find("\r\n", at)) != std::string::npos; at = e + 2)
        out.push_back(file.substr(at, e - at));
    EXPECT_EQ(at, file.size()) << "bytes after the last line end";
    return out;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// Each test captures inside a directory of its own.
struct Capture : ::testing::Test {
    sx_test::InTempDir here;
    const fs::path& dir = here.dir;
};

TEST_F(Capture, StartupScreenByteForByte) {
    sx_test::Calc c("Scap.txt<Enter>");
    ASSERT_FALSE(c.quit);
    const std::string file = sx_test::slurp("cap.txt");
    EXPECT_EQ(file.size(), 1968u);
    EXPECT_EQ(file, join_crlf(startup_lines));
    EXPECT_EQ(c.screen.bells(), 1) << "only the start-up bell";
    EXPECT_EQ(c.screen.clock(), 0u) << "a complete capture holds nothing";
}

TEST_F(Capture, LabelStandsInLineThree) {
    sx_test::Calc c("LBand 3 check, site 12<Enter>Scap.txt<Enter>");
    auto lines = lines_of(sx_test::slurp("cap.txt"));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[2], pad80("Band 3 check, site 12"));
}

// The file is emptied first: a longer file under the name is cut to the
// new capture, and a second capture replaces the first.
TEST_F(Capture, SecondCaptureReplacesTheFirst) {
    std::ofstream("cap.txt") << std::string(5000, 'x');
    sx_test::Calc c("Scap.txt<Enter>198.9<Enter>Scap.txt<Enter>");
    auto lines = lines_of(sx_test::slurp("cap.txt"));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[17], pad80("| Frequency <F1>:        98.9 |  * F1 controls  *   | 3F1 + 2F2 =             |"));
    lines[17] = startup_lines[17];
    EXPECT_EQ(join_crlf(lines), join_crlf(startup_lines));
}

// The name is the field without the blanks that fill it, opened as typed:
// inner blanks and shell characters are part of the name, a relative
// directory is the working directory's, and 24 characters fill the field.
TEST_F(Capture, NameIsTakenAsTyped) {
    fs::create_directory("sub");
    const struct {
        const char* keys;
        const char* file;
    } cases[] = {
        {"cap.txt<Enter>", "cap.txt"},
        {"my cap.txt<Enter>", "my cap.txt"},
        {"$(touch x);y*<Enter>", "$(touch x);y*"},
        {"sub/in.txt<Enter>", "sub/in.txt"},
        {"abc<BS><BS>xy.txt<Enter>", "axy.txt"},
        {"abcdefghijklmnopqrstuvwx<Enter>", "abcdefghijklmnopqrstuvwx"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        sx_test::Calc c(std::string("S") + k.keys);
        EXPECT_EQ(sx_test::slurp(k.file), join_crlf(startup_lines));
    }
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_EQ(entries(dir).size(), 6u);
}

TEST_F(Capture, TwentyFifthCharacterIsRefusedWithTheBell) {
    sx_test::Calc c("Sabcdefghijklmnopqrstuvwxy<Enter>");
    EXPECT_TRUE(fs::exists("abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(entries(dir).size(), 1u);
    EXPECT_EQ(c.screen.bells(), 2) << "start-up and the refused character";
}

// The dialogue itself, called as the command loop calls it: the cursor on
// the cleared command line.
struct Dialogue : Capture {
    con::MemoryScreen screen;
    void call(const std::string& keys) {
        screen.type(keys);
        tk::clr_cmd_line();
        tk::save_scrn_to_disk();
    }
};

TEST_F(Dialogue, CancelWritesNothingAndRingsNothing) {
    const struct {
        const char* keys;
        std::string row;  // command line afterwards
    } cases[] = {
        {"<Enter>", prompt},
        {"<Esc>", prompt},
        {"cap.txt<Esc>", prompt + "cap.txt"},
        {" lead.txt<Enter>", prompt + " lead.txt"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        call(k.keys);
        EXPECT_EQ(screen.row(25), pad80(k.row));
        EXPECT_EQ(screen.cursor_x(), static_cast<int>(k.row.size()) + 1);
        EXPECT_EQ(screen.cursor_y(), 25);
    }
    EXPECT_TRUE(entries(dir).empty());
    EXPECT_EQ(screen.bells(), 0);
    EXPECT_EQ(screen.clock(), 0u);
}

TEST_F(Dialogue, CompleteCaptureLeavesRowBlankAndCursorOnLastCell) {
    call("cap.txt<Enter>");
    EXPECT_EQ(screen.row(25), blank80);
    EXPECT_EQ(screen.cursor_x(), 80);
    EXPECT_EQ(screen.cursor_y(), 24);
    EXPECT_EQ(screen.bells(), 0);
    EXPECT_EQ(sx_test::slurp("cap.txt"), join_crlf(std::vector<std::string>(24, blank80)));
}

// Characters are written as the cells hold them, whatever their attribute;
// row 25 is never part of the file.
TEST_F(Dialogue, BytesAreTheCellsCharactersUnchanged) {
    auto& m = con::model();
    m.cells[0][0] = {0, 0};
    m.cells[0][79] = {0xDB, 112};
    m.cells[11][40] = {'\n', 7};
    m.cells[23][79] = {'\r', 0x1F};
    call("cap.txt<Enter>");
    const std::string file = sx_test::slurp("cap.txt");
    ASSERT_EQ(file.size(), 1968u);
    EXPECT_EQ(file[0], '\0');
    EXPECT_EQ(static_cast<unsigned char>(file[79]), 0xDB);
    EXPECT_EQ(file.substr(80, 2), "\r\n");
    EXPECT_EQ(file[11 * 82 + 40], '\n');
    EXPECT_EQ(file.substr(23 * 82 + 79), "\r\r\n");
}

// The dialogue stands on the cursor's row and that row is cleared before
// the first cell is read.
TEST_F(Dialogue, DialogueRowInsideTheCaptureIsCapturedBlank) {
    con::gotoxy(1, 10);
    con::printf("row ten");
    con::gotoxy(1, 11);
    con::printf("row eleven");
    screen.type("cap.txt<Enter>");
    con::gotoxy(5, 10);
    tk::save_scrn_to_disk();
    auto lines = lines_of(sx_test::slurp("cap.txt"));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[9], blank80);
    EXPECT_EQ(lines[10], pad80("row eleven"));
    EXPECT_EQ(screen.row(10), blank80);
}

TEST_F(Dialogue, NameThatCannotBeCreated) {
    fs::create_directory("taken");
    for (const char* name : {"nodir/cap.txt", "taken"}) {
        SCOPED_TRACE(name);
        const int bells = screen.bells();
        const auto clock = screen.clock();
        call(std::string(name) + "<Enter>");
        std::string field = name;
        field.resize(24, ' ');
        const std::string msg = "!! CANNOT SAVE TO: " + field + " !!";
        EXPECT_EQ(screen.row(25), pad80(msg));
        EXPECT_EQ(screen.text(20, 25, 24), field);
        EXPECT_EQ(screen.text(44, 25, 3), " !!");
        EXPECT_EQ(screen.cursor_x(), 47);
        EXPECT_EQ(screen.bells(), bells + 1);
        EXPECT_EQ(screen.clock(), clock + 1000) << "the message is held to be read";
        EXPECT_EQ(screen.cell(1, 25).attr, 7);
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"taken"});
}

TEST_F(Dialogue, FullDeviceReportsTheWriteFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    con::gotoxy(1, 5);
    con::printf("form text");
    call("/dev/full<Enter>");
    EXPECT_EQ(screen.row(25), pad80("!! FILE/DEVICE ERROR !! "));
    EXPECT_EQ(screen.cursor_x(), 25);
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(screen.clock(), 1000u);
    EXPECT_EQ(screen.row(5), pad80("form text"));
}

// A file that may grow only so far: the bytes before the failure stay in
// the file, and the failure is reported even when it falls inside a line
// end.  The file-size signal keeps its default action, which ends the
// process: the capture itself must keep it from doing so.
struct SizeLimited : Dialogue {
    struct rlimit saved {};
    struct sigaction saved_xfsz {};
    void SetUp() override {
        Dialogue::SetUp();
        getrlimit(RLIMIT_FSIZE, &saved);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGXFSZ, &dfl, &saved_xfsz);
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &saved_xfsz, nullptr);
        Dialogue::TearDown();
    }
    void limit(rlim_t bytes) {
        struct rlimit l = saved;
        l.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    }
};

TEST_F(SizeLimited, WriteFailureKeepsWhatWasWritten) {
    for (int y = 1; y <= 24; ++y) {
        con::gotoxy(1, y);
        con::printf("line %02d", y);
    }
    std::vector<std::string> want;
    for (int y = 1; y <= 24; ++y) want.push_back(screen.row(y));
    const std::string full = join_crlf(want);

    for (rlim_t at : {rlim_t{1}, rlim_t{100}, rlim_t{81}, rlim_t{1967}}) {
        SCOPED_TRACE(at);
        const int bells = screen.bells();
        limit(at);
        call("cap.txt<Enter>");
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(screen.row(25), pad80("!! FILE/DEVICE ERROR !! "));
        EXPECT_EQ(screen.bells(), bells + 1);
        EXPECT_EQ(sx_test::slurp("cap.txt"), full.substr(0, at));
        struct sigaction now {};
        sigaction(SIGXFSZ, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "the signal's action is given back";
    }
}

// In the calculator the message stands for its second before the next
// prompt clears the row.
TEST_F(Capture, FailureIsHeldBeforeTheNextPrompt) {
    sx_test::Calc c("Snodir/cap.txt<Enter>");
    EXPECT_EQ(c.screen.clock(), 1000u);
    EXPECT_EQ(c.screen.bells(), 2);
    EXPECT_EQ(c.text(1, 25, 8), "SELECT: ");
}

}  // namespace
