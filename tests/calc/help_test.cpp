// The help viewer and its ten pages: the page text itself, how a page is
// drawn with its footer, the keys of the viewer, the demonstration screens
// against the calculator's own, and the info command's restore.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "harness.h"

namespace {

using sx_test::Calc;

constexpr int last_page = 9;

const std::string blank80(80, ' ');

std::string line_of(int page, int line) { return tk::info_pages[page - 1][line - 1]; }

// The page whose footer is on the screen, counted from 1; 0 when there is
// none.  Pages 1 to 9 have it on row 25, page 10 on row 24.
int shown_page(const con::MemoryScreen& s) {
    for (int y : {25, 24}) {
        std::string r = s.row(y);
        if (r.rfind("[SCRN# ", 0) == 0) return std::atoi(r.c_str() + 7);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The page text.

static_assert(sizeof tk::info_pages == 19440, "ten pages of 24 slots of 81 characters");

TEST(HelpPages, EveryLineFillsExactlyOneRowOfPrintableText) {
    for (int p = 1; p <= 10; ++p)
        for (int l = 1; l <= 24; ++l) {
            SCOPED_TRACE("page " + std::to_string(p) + " line " + std::to_string(l));
            const char* text = tk::info_pages[p - 1][l - 1];
            std::size_t want = (p == 10 && l == 24) ? 0 : 80;
            EXPECT_EQ(std::strlen(text), want);
            for (const char* c = text; *c; ++c) EXPECT_TRUE(*c >= 32 && *c <= 126) << int(*c);
        }
}

TEST(HelpPages, LinesLeftBlankByTheLayout) {
    struct Range {
        int page, first, last;
    };
    const Range ranges[] = {{2, 22, 24}, {6, 8, 24}, {8, 13, 24}};
    for (const auto& r : ranges)
        for (int l = r.first; l <= r.last; ++l) {
            SCOPED_TRACE("page " + std::to_string(r.page) + " line " + std::to_string(l));
            EXPECT_EQ(line_of(r.page, l), blank80);
        }
}

TEST(HelpPages, DemonstrationHeadingsIntroduceTheirScreens) {
    struct Heading {
        int page, line;
        const char* text;
    };
    const Heading headings[] = {{4, 17, "DEMO 1:"}, {6, 1, "DEMO 2:"}, {8, 1, "DEMO 3:"}};
    for (const auto& h : headings) {
        SCOPED_TRACE(h.text);
        EXPECT_NE(line_of(h.page, h.line).find(h.text), std::string::npos) << line_of(h.page, h.line);
    }
}

TEST(HelpPages, CommandListOfThePageTen) {
    const char* const want[] = {
        "SELECT:  F<1>, F<2>, F<3> to ENTER the FREQUENCY.                               ",
        "         <C>lr Data       to CLEAR ALL DATA.                                    ",
        "         <L>abel          to Write a LINE LABELing the analysis at top of scrn. ",
        "         <S>ave Scrn      to a DISK FILE for use in a wordprocessing program.   ",
        "         <I>nfo           to READ this.                                         ",
        "         <Q>uit           to QUIT the program and EXIT to DOS...                ",
    };
    for (int l = 5; l <= 10; ++l) EXPECT_EQ(line_of(10, l), want[l - 5]) << "line " << l;
}

// ---------------------------------------------------------------------------
// The demonstration screens are the calculator's own screen for their keys:
// the title row, the form rows 5 to 23 and the command line, without the
// label row and the blank rows around it.

struct Demo {
    int page;
    const char* keys;
};

class HelpDemo : public ::testing::TestWithParam<Demo> {};

TEST_P(HelpDemo, PageIsTheCalculatorScreenForItsKeys) {
    const Demo& d = GetParam();
    Calc c(d.keys);
    ASSERT_FALSE(c.quit);
    ASSERT_EQ(c.screen.keys_left(), 0u);
    EXPECT_EQ(line_of(d.page, 1), c.row(1));
    for (int l : {2, 22, 24}) EXPECT_EQ(line_of(d.page, l), blank80) << "line " << l;
    for (int l = 3; l <= 21; ++l) EXPECT_EQ(line_of(d.page, l), c.row(l + 2)) << "line " << l;
    EXPECT_EQ(line_of(d.page, 23), c.row(25));
}

INSTANTIATE_TEST_SUITE_P(
    , HelpDemo,
    ::testing::Values(Demo{5, "11340<Enter>21240<Enter>"}, Demo{7, "1946.625<Enter>2946.375<Enter>"},
                      Demo{9, "198.9<Enter>296.5<Enter>3101.3<Enter><Right><Down><Down><Down>"}),
    [](const auto& info) { return "Page" + std::to_string(info.param.page); });

// ---------------------------------------------------------------------------
// Drawing a page.

// The footer as it reads on page 1 (177 shaded block, 25 arrow down, 24
// arrow up); the other pages differ only in the number.
const std::string footer_rest =
    "PRESS:\xB1<ENTER>\xB1<\x19>\xB1<Pg Dn>\xB1<\x18>\xB1<Pg Up>"
    "\xB1\xB1\xB1+++ <Esc> to EXIT +++\xB1";

TEST(HelpPage, FooterOfTheFirstPageTakesRow25UpToColumn79) {
    con::MemoryScreen s;
    tk::page(tk::info_pages, 0, last_page);
    EXPECT_EQ(s.row(25), "[SCRN# 1 of 10]\xB1" + footer_rest + " ");
    for (int x = 1; x <= 79; ++x) EXPECT_EQ(s.cell(x, 25).attr, 112) << "column " << x;
    EXPECT_EQ(s.cell(80, 25).attr, 7);
    EXPECT_EQ(s.cursor_x(), 80);
    EXPECT_EQ(s.cursor_y(), 25);
}

TEST(HelpPage, FooterOfTheLastPageFillsRow24AndLeavesRow25Blank) {
    con::MemoryScreen s;
    tk::page(tk::info_pages, 9, last_page);
    EXPECT_EQ(s.row(24), "[SCRN# 10 of 10]\xB1" + footer_rest);
    for (int x = 1; x <= 80; ++x) {
        EXPECT_EQ(s.cell(x, 24).attr, 112) << "column " << x;
        EXPECT_EQ(s.cell(x, 25), (con::Cell{' ', 7})) << "column " << x;
    }
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 25);
}

// Every page stands on rows 1 to 24 without scrolling, in attribute 7 with
// its footer in 112, whatever was on the screen before.
TEST(HelpPage, EveryPageIsDrawnWholeWithoutScrolling) {
    for (int p = 1; p <= 10; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        con::MemoryScreen s;
        for (auto& row : con::model().cells)
            for (auto& c : row) c = con::Cell{'#', 0x4F};
        tk::page(tk::info_pages, p - 1, last_page);
        int text_rows = p == 10 ? 23 : 24;
        for (int y = 1; y <= text_rows; ++y) {
            EXPECT_EQ(s.row(y), line_of(p, y)) << "row " << y;
            for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.cell(x, y).attr, 7) << x << "," << y;
        }
        EXPECT_EQ(shown_page(s), p);
        EXPECT_EQ(con::model().attr, 7);
        EXPECT_FALSE(s.cursor_visible());
        EXPECT_EQ(s.bells(), 0);
    }
}

// A "%" in a line is text, not a format.
TEST(HelpPage, LinesAreWrittenAsTheyAre) {
    static tk::help_page pages[1] = {};
    std::snprintf(pages[0][0], 81, "%-80s", "100% of %d and %s");
    con::MemoryScreen s;
    tk::page(pages, 0, 0);
    EXPECT_EQ(s.row(1), pages[0][0]);
    EXPECT_EQ(s.row(2).rfind("[SCRN# 1 of 1]\xB1", 0), 0u) << s.row(2);
}

// ---------------------------------------------------------------------------
// The viewer's keys.

// The memory screen with a hook on one key read: just before the program
// gets the key under test, the screen is marked, so that a redraw shows as
// the mark's disappearance, and the bells so far are counted.
class Probe : public con::MemoryScreen {
public:
    Probe(const std::string& setup, std::string_view key)
        : MemoryScreen(setup), at_(static_cast<int>(con::parse_keys(setup).size())) {
        type(key);
        type("<Esc>");
    }
    int read_key(const con::Model& m) override {
        if (key_reads() == at_) {
            con::model().cells[11][39] = con::Cell{'#', 0x4F};
            bells_before = bells();
        }
        return MemoryScreen::read_key(m);
    }
    bool redrawn() const { return cell(40, 12).attr != 0x4F; }
    int bells_before = -1;

private:
    int at_;
};

// The key that shows page p, counted from 1, when the viewer opens on 1.
std::string go_to(int p) { return p == 1 ? "" : p == 10 ? ":" : std::string(1, char('0' + p)); }

TEST(HelpViewer, NavigationKeys) {
    struct Nav {
        const char* key;
        int before, after, bells;
        bool redraw;
    };
    const Nav cases[] = {
        // next page: Enter, Down, PgDn and the capitals P and Q
        {"<Enter>", 1, 2, 0, true},
        {"<Down>", 4, 5, 0, true},
        {"<PgDn>", 9, 10, 0, true},
        {"P", 1, 2, 0, true},
        {"Q", 5, 6, 0, true},
        {"<Enter>", 10, 10, 1, false},
        {"<Down>", 10, 10, 1, false},
        {"<PgDn>", 10, 10, 1, false},
        {"P", 10, 10, 1, false},
        {"Q", 10, 10, 1, false},
        // previous page: Up, PgUp and the capitals H and I
        {"<Up>", 2, 1, 0, true},
        {"<PgUp>", 10, 9, 0, true},
        {"H", 6, 5, 0, true},
        {"I", 3, 2, 0, true},
        {"<Up>", 1, 1, 1, false},
        {"<PgUp>", 1, 1, 1, false},
        {"H", 1, 1, 1, false},
        {"I", 1, 1, 1, false},
        // first and last page: Home and G, End and O
        {"<Home>", 7, 1, 0, true},
        {"G", 10, 1, 0, true},
        {"<Home>", 1, 1, 1, false},
        {"G", 1, 1, 1, false},
        {"<End>", 2, 10, 0, true},
        {"O", 1, 10, 0, true},
        {"<End>", 10, 10, 1, false},
        {"O", 10, 10, 1, false},
        // page keys "1" to "9" and ":", also onto the page shown; the scan
        // codes of Alt+N and Alt+M equal "1" and "2"
        {"1", 1, 1, 0, true},
        {"5", 2, 5, 0, true},
        {"9", 10, 9, 0, true},
        {":", 1, 10, 0, true},
        {":", 10, 10, 0, true},
        {"<Alt-N>", 4, 1, 0, true},
        {"<Alt-M>", 4, 2, 0, true},
        // keys without a meaning: no bell, no redraw
        {"0", 4, 4, 0, false},
        {";", 4, 4, 0, false},
        {"p", 4, 4, 0, false},
        {"q", 10, 10, 0, false},
        {"g", 4, 4, 0, false},
        {"h", 1, 1, 0, false},
        {"i", 4, 4, 0, false},
        {"o", 4, 4, 0, false},
        {"<Left>", 4, 4, 0, false},
        {"<Right>", 4, 4, 0, false},
        {"<Ins>", 4, 4, 0, false},
        {"<Del>", 4, 4, 0, false},
        {"<F1>", 4, 4, 0, false},
        {"<F10>", 4, 4, 0, false},
        {"<Alt-B>", 4, 4, 0, false},
        {"<Tab>", 4, 4, 0, false},
        {"<BS>", 4, 4, 0, false},
        {"<#177>", 4, 4, 0, false},
        // PgDn held down: the repeats that come in while the page is drawn
        // are thrown away
        {"<PgDn>{<PgDn><PgDn><End>}", 1, 2, 0, true},
    };
    for (const auto& n : cases) {
        SCOPED_TRACE(std::string(n.key) + " on page " + std::to_string(n.before));
        Probe s(go_to(n.before), n.key);
        tk::help(tk::info_pages, last_page);
        ASSERT_GE(s.bells_before, 0) << "the key was never read";
        EXPECT_EQ(s.keys_left(), 0u);
        EXPECT_EQ(shown_page(s), n.after);
        EXPECT_EQ(s.bells() - s.bells_before, n.bells);
        EXPECT_EQ(s.redrawn(), n.redraw);
        EXPECT_TRUE(s.cursor_visible());
    }
}

TEST(HelpViewer, OpensOnThePageOneAtEveryCall) {
    Calc c("i5<Esc>?");
    EXPECT_EQ(shown_page(c.screen), 1);
    EXPECT_EQ(c.screen.row(1), line_of(1, 1));
    EXPECT_FALSE(c.screen.cursor_visible());
}

// The viewer takes the number of pages from its caller.  With more than 22
// pages the page keys reach the codes of the moving keys, which win: "G"
// (71) is Home, not page 23, while "F" (70) shows page 22.
TEST(HelpViewer, AnyNumberOfPages) {
    static tk::help_page many[25] = {};
    for (int p = 0; p < 25; ++p)
        for (int l = 0; l < 23; ++l) std::snprintf(many[p][l], 81, "page %02d line %02d%65s", p + 1, l + 1, "");
    struct Case {
        int last;
        const char* keys;
        int shown;
    };
    const Case cases[] = {
        {2, "<End>", 3}, {2, "4", 1},   {2, "3", 3},    {0, "<Down>", 1},
        {24, "F", 22},   {24, "5G", 1}, {24, "5H", 4},  {24, "<End>", 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " with last page " + std::to_string(c.last));
        con::MemoryScreen s(std::string(c.keys) + "<Esc>");
        tk::help(many, c.last);
        EXPECT_EQ(s.row(1).substr(0, 7), "page " + std::string(c.shown < 10 ? "0" : "") + std::to_string(c.shown));
        std::string footer = "[SCRN# " + std::to_string(c.shown) + " of " + std::to_string(c.last + 1) + "]\xB1";
        EXPECT_EQ(s.row(24).substr(0, footer.size()), footer);
    }
}

// ---------------------------------------------------------------------------
// The info command.

// Whatever stood on the screen, in whatever attributes, comes back cell by
// cell after the viewer, and the cursor keeps its shape and is shown.
TEST(InfoCommand, ScreenStackAroundTheViewerKeepsEveryCell) {
    con::MemoryScreen s("<PgDn><End><Home><Esc>");
    int i = 0;
    for (auto& row : con::model().cells)
        for (auto& c : row) {
            c = con::Cell{static_cast<unsigned char>(i % 256), static_cast<unsigned char>(i * 7 % 256)};
            ++i;
        }
    con::model().cur_start = 0x0B;
    con::model().cur_end = 0x0C;
    const con::Model before = con::model();
    tk::push_scrn();
    tk::help(tk::info_pages, last_page);
    tk::pop_scrn();
    EXPECT_EQ(s.keys_left(), 0u);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(s.cell(x, y), before.cells[y - 1][x - 1]) << "cell " << x << "," << y;
    EXPECT_EQ(con::model().cur_start, 0x0B);
    EXPECT_EQ(con::model().cur_end, 0x0C);
    EXPECT_EQ(con::model().attr, 7);
}

// With a label and values on the form, each of the four keys opens the
// viewer and leaves the screen as it was before the key.
TEST(InfoCommand, FormComesBackAsItWasBeforeTheKey) {
    const std::string setup = "11340<Enter>21240<Enter>LNEAR THE NORTH TOWER<Enter>";
    con::Model before;
    int bells_before = 0;
    {
        Calc c(setup);
        ASSERT_EQ(c.text(1, 3, 21), "NEAR THE NORTH TOWER ");
        before = con::model();
        bells_before = c.screen.bells();
    }
    for (const char* key : {"I", "i", "?", "/"}) {
        SCOPED_TRACE(key);
        Calc c(setup + key + "<PgDn><End>" + key + "<Esc>");
        ASSERT_FALSE(c.quit);
        EXPECT_EQ(c.screen.keys_left(), 0u);
        EXPECT_EQ(c.screen.bells(), bells_before);
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_EQ(c.screen.cell(x, y), before.cells[y - 1][x - 1]) << "cell " << x << "," << y;
        EXPECT_EQ(c.screen.cursor_x(), 77);
        EXPECT_EQ(c.screen.cursor_y(), 25);
        EXPECT_TRUE(c.screen.cursor_visible());
    }
}

}  // namespace
