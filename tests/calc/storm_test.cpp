// A storm of random keys on the memory screen: every byte 0 to 255,
// extended keys, bursts typed ahead, long runs inside the fields, the
// tracking mode, the help viewer and the capture dialogue.  The keys come
// from a seeded generator that looks at the screen to see where the
// program waits, and each time the calculator is back at its prompt the
// whole screen is checked against what must always hold there.
//
// STRAYMIX_STORM_SEED and STRAYMIX_STORM_KEYS choose another run:
//   make storm SEED=123 KEYS=10000000
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "toolkit/number.h"

namespace {

namespace fs = std::filesystem;
using con::ext;


const std::string prompt =
    "SELECT: F<1>, F<2>, F<3>, <C>lr Data, <L>abel, <S>ave Scrn, <I>nfo, <Q>uit < >";
const std::string quit_question = "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >";
const std::string track_msg =
    "    ++++ PRESS CURSOR KEYS to MOVE F3 through IM PRODUCTS, Esc to EXIT +++++   ";
const std::string save_prompt = "SAVE TO <DR:FILENAME.EXT>: ";

// The product cells with their multiples, column by column.
struct ProductCell {
    int col, row, m, n;
};
constexpr ProductCell product_cells[14] = {
    {15, 8, 1, -1},  {15, 10, 1, 1},  {41, 8, 1, -2},  {41, 10, 1, 2},  {41, 12, 2, -1},
    {41, 14, 2, 1},  {67, 8, 1, -4},  {67, 10, 1, 4},  {67, 12, 2, -3}, {67, 14, 2, 3},
    {67, 16, 3, -2}, {67, 18, 3, 2},  {67, 20, 4, -1}, {67, 22, 4, 1},
};
constexpr int f1_row = 18, f2_row = 20, f3_row = 22, field_col = 19;

using Screen = con::Cell[con::rows][con::cols];

const con::Cell& at(const Screen& s, int x, int y) { return s[y - 1][x - 1]; }

std::string text(const Screen& s, int x, int y, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += static_cast<char>(at(s, x + i, y).ch);
    return t;
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A value as "%11.*f" prints one: right-aligned, digits with at most one
// point that has digits on both sides, never a sign (every shown value is
// positive or an absolute value).
bool well_formed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    std::string v = s.substr(b);
    std::size_t point = v.find('.');
    auto digits = [](const std::string& d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string::npos;
    };
    if (point == std::string::npos) return digits(v);
    return digits(v.substr(0, point)) && digits(v.substr(point + 1));
}

int decimals(const std::string& s) {
    std::size_t point = s.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
}

struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Key in script notation, for the report of a broken run.
std::string key_name(int k) {
    static const std::pair<int, const char*> named[] = {
        {13, "Enter"}, {27, "Esc"}, {8, "BS"}, {9, "Tab"}, {'<', "lt"}, {'{', "lbrace"},
        {'}', "rbrace"}, {ext + 71, "Home"}, {ext + 72, "Up"}, {ext + 73, "PgUp"},
        {ext + 75, "Left"}, {ext + 77, "Right"}, {ext + 79, "End"}, {ext + 80, "Down"},
        {ext + 81, "PgDn"}, {ext + 82, "Ins"}, {ext + 83, "Del"}};
    for (auto& [code, name] : named)
        if (code == k) return std::string("<") + name + ">";
    if (k >= ext + 59 && k <= ext + 68) return "<F" + std::to_string(k - ext - 58) + ">";
    if (k >= ext) return "<ext " + std::to_string(k - ext) + ">";
    if (k >= 32 && k < 127) return std::string(1, static_cast<char>(k));
    return "<#" + std::to_string(k) + ">";
}

enum class Where { quit, field, label, name, track, help };

// The key generator and checker, as the back-end the program reads from.
class Storm : public con::Backend {
public:
    Storm(std::uint64_t seed, long budget) : seed_(seed), budget_(budget), rng_(seed) {}

    long keys() const { return sent_; }
    long commands() const { return commands_; }
    long captures() const { return captures_; }
    long tracked() const { return tracked_; }
    long helps() const { return helps_; }

    // A confirmed quit ended the program, which is then started afresh.
    void restarted() {
        first_prompt_ = true;
        quitting_ = false;
        cmd_ = -1;
    }

    int read_key(const con::Model& m) override {
        // Keys typed ahead are also read here, by the program throwing them
        // away; only a wait with nothing left to type asks where it is.
        if (quitting_) broken("the program goes on after a confirmed quit");
        if (at_prompt(m)) {
            if (pending_) check_capture();
            on_prompt(m);
            queue_.clear();
            if (sent_ >= budget_) throw con::ScriptEnd("storm done");
            plan_command();
        } else if (queue_.empty()) {
            Where w = where(m);
            if (pending_ && w != Where::name) check_capture();
            plan(w, m);
        }
        Key k = queue_.front();
        queue_.erase(queue_.begin());
        ++sent_;
        log_ += k.ahead ? "{" + key_name(k.code) + "}" : key_name(k.code);
        return k.code;
    }
    bool key_waiting(const con::Model&) override { return !queue_.empty() && queue_.front().ahead; }
    void bell() override {}
    void sleep_ms(const con::Model&, unsigned) override {}

    [[noreturn]] void broken(const std::string& what) const {
        const con::Model& m = con::model();
        std::ostringstream out;
        out << what << "\n  seed " << seed_ << ", command " << commands_ << ", key " << sent_
            << "\n  last commands, oldest first:\n";
        for (const auto& c : history_) out << "    " << c << "\n";
        out << "    " << log_ << "   (this one)\n  screen now (cursor " << m.x << "," << m.y
            << (m.cursor_visible() ? ", visible" : ", hidden") << ", attribute " << int(m.attr)
            << "):\n";
        for (int y = 1; y <= con::rows; ++y) {
            out << (y < 10 ? " " : "") << y << "|";
            for (int x = 1; x <= con::cols; ++x) {
                unsigned char c = at(m.cells, x, y).ch;
                out << (c >= 32 && c < 127 ? static_cast<char>(c) : '?');
            }
            out << "|\n";
        }
        throw Broken(out.str());
    }

private:
    struct Key {
        int code;
        bool ahead;
    };
    struct Capture {
        std::string name;     // as the file is named; empty when nothing is written
        std::string expected; // the file's bytes
    };

    // --- random choices ----------------------------------------------------
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    void push(int code, bool ahead = false) { queue_.push_back({code, ahead}); }
    int any_ext() {
        static constexpr int common[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 59, 60, 68, 133};
        return ext + (chance(70) ? common[pick(std::size(common))] : pick(256));
    }
    int arrow() {
        static constexpr int arrows[] = {72, 75, 77, 80};
        return ext + arrows[pick(4)];
    }
    // A key that no field, mode or viewer ends on: every byte but Enter,
    // Esc and the capture keys, or an extended key.
    int noise() {
        if (chance(20)) return any_ext();
        int b;
        do b = pick(256);
        while (b == 13 || b == 27 || b == 'S' || b == 's');
        return b;
    }
    // A byte that the line editor drops without changing the text: neither
    // printable nor one of its keys, nor the 0 that would take the next key
    // as a scan code.
    int silent() {
        if (chance(30)) return any_ext();
        int b;
        do b = pick(256);
        while ((b >= 32 && b <= 127) || b == 0 || b == 8 || b == 13 || b == 27);
        return b;
    }

    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    }
    std::string number() {
        switch (pick(12)) {
        case 0: case 1: return digits(1 + pick(10));
        case 2: case 3: case 4: return digits(pick(7)) + "." + digits(pick(9));
        case 5: return digits(1 + pick(3)) + "." + digits(pick(3)) + "e" + (chance(50) ? "-" : "") +
                       std::to_string(pick(13));
        case 6: return "-" + digits(1 + pick(5));
        case 7: { static const char* z[] = {"0", "0.000", ".", "0e5", "-0", ".5", "100.", "1.2.3", "12 34"};
                  return z[pick(std::size(z))]; }
        case 8: { std::string s; for (int i = pick(12); i > 0; --i) s += static_cast<char>(32 + pick(96));
                  return s; }
        case 9: return " " + digits(1 + pick(4));
        default: return digits(1 + pick(4)) + "." + digits(1 + pick(2));
        }
    }

    // --- where the program waits --------------------------------------------
    static bool at_prompt(const con::Model& m) {
        return m.y == 25 && m.x == 77 && at(m.cells, 1, 25).attr == 112 &&
               text(m.cells, 1, 25, static_cast<int>(prompt.size())) == prompt;
    }

    Where where(const con::Model& m) const {
        std::string r25 = text(m.cells, 1, 25, con::cols);
        if (m.y == 25 && m.x == 44 && r25.compare(0, quit_question.size(), quit_question) == 0)
            return Where::quit;
        if (m.y == 25 && r25.compare(0, save_prompt.size(), save_prompt) == 0) {
            if (m.x < 28 || m.x > 52) broken("the cursor left the name field");
            return Where::name;
        }
        if (cmd_ == 'L' || cmd_ == 'l') {
            if (m.y != 25 || m.x > 79) broken("the cursor left the label field");
            return Where::label;
        }
        if (r25.compare(0, 17, "ENTER Frequency F") == 0) {
            if (m.y != 25 || m.x < 21 || m.x > 31) broken("the cursor left the frequency field");
            return Where::field;
        }
        bool footer = text(m.cells, 1, 25, 7) == "[SCRN# " || text(m.cells, 1, 24, 9) == "[SCRN# 10";
        if (!m.cursor_visible() && footer) return Where::help;
        if (!m.cursor_visible() && r25.compare(0, track_msg.size(), track_msg) == 0) return Where::track;
        broken("the program waits for a key in no place a key is asked for");
    }

    // --- what the user types ------------------------------------------------
    void plan_command() {
        if (!log_.empty()) {
            history_.push_back(log_);
            if (history_.size() > 6) history_.erase(history_.begin());
        }
        log_.clear();
        ++commands_;
        int k;
        int r = pick(100);
        if (r < 22) k = '1';
        else if (r < 42) k = '2';
        else if (r < 52) k = '3';
        else if (r < 55) k = chance(50) ? 'C' : 'c';
        else if (r < 59) k = chance(50) ? 'L' : 'l';
        else if (r < 62) k = chance(50) ? 'S' : 's';
        else if (r < 67) k = "Ii?/"[pick(4)];
        else if (r < 69) k = chance(50) ? 'V' : 'v';
        else if (r < 73) k = "\r\x1bqQ"[pick(4)];
        else if (r < 94) k = pick(256);
        else k = any_ext();
        cmd_ = k;
        push(k);
    }

    void plan(Where w, const con::Model& m) {
        switch (w) {
        case Where::quit:
            if (chance(3)) {
                push(chance(50) ? 'y' : 'Y');
                quitting_ = true;
            } else {
                int k;
                do k = chance(15) ? any_ext() : pick(256);
                while (k == 'y' || k == 'Y');
                push(k);
            }
            break;
        case Where::field: plan_field(); break;
        case Where::label: plan_label(); break;
        case Where::name: plan_name(m); break;
        case Where::track: plan_track(); break;
        case Where::help: plan_help(); break;
        }
    }

    void plan_field() {
        bool ahead = chance(20);
        if (chance(12)) {  // a long run: fills, rubs out, rings at the full field
            for (int i = 20 + pick(150); i > 0; --i) push(chance(25) ? 8 : chance(50) ? '0' + pick(10) : noise(), ahead);
        } else {
            for (char c : number()) {
                if (chance(8)) push(noise(), ahead);
                if (chance(5)) { push('0' + pick(10), ahead); push(8, ahead); }
                push(static_cast<unsigned char>(c), ahead);
            }
        }
        push(chance(90) ? 13 : 27, ahead);
    }

    void plan_label() {
        bool ahead = chance(20);
        for (int i = pick(chance(20) ? 120 : 40); i > 0; --i)
            push(chance(10) ? 8 : chance(10) ? noise() : 32 + pick(96), ahead);
        push(chance(85) ? 13 : 27, ahead);
    }

    // A capture: the name is typed among keys that leave it as it is, so the
    // file it must give is known beforehand.
    void plan_name(const con::Model& m) {
        ++captures_;
        static const char* const fixed[] = {
            "a b c.txt", "two  spaces", "abcdefghijklmnopqrstuvwx", "nodir/x.txt", "sub",
            "abcdefghijklmnopqrstuvwxyz0123", "/dev/full"};
        std::string name;
        int r = pick(100);
        if (r < 70) name = "cap" + std::to_string(pick(20)) + ".txt";
        else if (r < 80) name = fixed[pick(std::size(fixed))];
        else if (r < 85) name = " lead";
        else if (r < 90) name = "";
        else name = "esc" + std::to_string(pick(5));
        bool esc = name.rfind("esc", 0) == 0;
        bool ahead = chance(20);
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (chance(10)) push(silent(), ahead);
            // A typo taken back; at a full field the typo would be refused
            // and the Backspace would take a character of the name.
            if (i < 24 && chance(5)) { push('x', ahead); push(8, ahead); }
            push(static_cast<unsigned char>(name[i]), ahead);
        }
        push(esc ? 27 : 13, ahead);

        std::string field = name.substr(0, 24);
        std::string file = field.substr(0, field.find_last_not_of(' ') + 1);
        pending_ = Capture{};
        if (esc || field.empty() || field[0] == ' ' || file.find('/') != std::string::npos ||
            file == "sub")
            return;  // nothing is written, or not where this test looks
        std::error_code ec;
        fs::remove(file, ec);
        pending_->name = file;
        for (int y = 1; y <= 24; ++y) pending_->expected += text(m.cells, 1, y, con::cols) + "\r\n";
    }

    void plan_track() {
        if (first_track_) {
            ++tracked_;
            first_track_ = false;
        }
        bool ahead = chance(15);
        for (int i = 1 + pick(20); i > 0; --i) push(chance(75) ? arrow() : noise(), ahead);
        int r = pick(100);
        if (r < 25) push(27, ahead);
        else if (r < 30) push(chance(50) ? 'S' : 's', ahead);
    }

    void plan_help() {
        ++helps_;
        static constexpr int keys[] = {13, ext + 80, ext + 81, ext + 72, ext + 73, ext + 71,
                                       ext + 79, '1', '5', '9', ':', '0', 'G', 'H', 'I', 'O',
                                       'P', 'Q', 'p', 'g', ext + 75, ext + 77};
        for (int i = 1 + pick(8); i > 0; --i) {
            push(chance(80) ? keys[pick(std::size(keys))] : noise());
            if (chance(20))  // held down: the repeats come in while the page is drawn
                for (int j = 1 + pick(5); j > 0; --j) push(ext + 81, true);
        }
        if (chance(20)) push(27);
    }

    // --- what must hold -------------------------------------------------------
    void check_capture() {
        Capture c = *pending_;
        pending_.reset();
        if (c.name.empty()) return;
        std::ifstream in(c.name, std::ios::binary);
        if (!in) broken("the capture wrote no file '" + c.name + "'");
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (got != c.expected)
            broken("the capture '" + c.name + "' holds " + std::to_string(got.size()) +
                   " bytes that are not the screen's rows 1 to 24");
    }

    void on_prompt(const con::Model& m) {
        first_track_ = true;
        const Screen& s = m.cells;
        if (!m.cursor_visible()) broken("the cursor is hidden at the prompt");
        if (m.attr != 7) broken("the attribute at the prompt is " + std::to_string(m.attr));
        for (int x = 1; x <= con::cols; ++x)
            if (at(s, x, 25).attr != (x <= 78 ? 112 : 7)) broken("row 25 is not the prompt in reverse video");
        if (text(s, 79, 25, 2) != "  ") broken("row 25 holds more than the prompt");

        bool owned[con::rows][con::cols] = {};
        auto own = [&](int x, int y, int n) {
            for (int i = 0; i < n; ++i) owned[y - 1][x + i - 1] = true;
        };
        for (int r : {f1_row, f2_row, f3_row}) own(field_col, r, 11);
        for (const auto& c : product_cells) own(c.col, c.row, 12);
        own(1, 3, 78);
        for (int y = 1; y <= 24; ++y) {
            const std::string& want = sx_test::startup_rows()[y - 1];
            for (int x = 1; x <= con::cols; ++x) {
                if (at(s, x, y).attr != 7)
                    broken("cell " + std::to_string(x) + "," + std::to_string(y) + " is not in attribute 7");
                if (!owned[y - 1][x - 1] && at(s, x, y).ch != static_cast<unsigned char>(want[x - 1]))
                    broken("the form is broken at " + std::to_string(x) + "," + std::to_string(y));
            }
        }
        for (int x = 1; x <= 78; ++x)
            if (at(s, x, 3).ch < 32 || at(s, x, 3).ch > 127) broken("the label holds a control byte");

        check_values(s);

        // Only the places the last command owns may have changed.
        if (!first_prompt_) {
            bool values = cmd_ == '1' || cmd_ == '2' || cmd_ == '3' || cmd_ == 'C' || cmd_ == 'c';
            bool label = cmd_ == 'L' || cmd_ == 'l';
            for (int y = 1; y <= 24; ++y)
                for (int x = 1; x <= con::cols; ++x) {
                    if (at(s, x, y) == at(last_, x, y)) continue;
                    bool ok = (label && y == 3) || (values && owned[y - 1][x - 1] && y != 3);
                    if (!ok)
                        broken("command " + key_name(cmd_) + " changed cell " + std::to_string(x) + "," +
                               std::to_string(y) + ", which it does not own");
                }
        }
        std::copy(&s[0][0], &s[0][0] + con::rows * con::cols, &last_[0][0]);
        first_prompt_ = false;
    }

    void check_values(const Screen& s) {
        std::string f1 = text(s, field_col, f1_row, 11), f2 = text(s, field_col, f2_row, 11);
        for (const std::string* f : {&f1, &f2})
            if (!blank(*f) && !well_formed(*f)) broken("a frequency field holds '" + *f + "'");
        if (!blank(text(s, field_col, f3_row, 11))) broken("F3's field is not blank at the prompt");

        int shown = 0, dp = -1;
        for (const auto& c : product_cells) {
            std::string v = text(s, c.col, c.row, 11);
            if (at(s, c.col + 11, c.row).ch != ' ') broken("the column after a product cell is not blank");
            if (blank(v)) continue;
            if (!well_formed(v)) broken("a product cell holds '" + v + "'");
            ++shown;
            if (dp >= 0 && decimals(v) != dp) broken("the products differ in their number of decimals");
            dp = decimals(v);
        }
        if (shown == 0) return;
        if (shown != 14) broken("only " + std::to_string(shown) + " of the 14 products are shown");
        if (blank(f1) || blank(f2)) broken("products are shown without F1 and F2");
        // The table is only ever drawn together with F2 in the same format;
        // F1 may keep older decimals after a refused F1 text.
        if (decimals(f2) != dp) broken("F2 and the products are shown with different decimals");

        // The shown values are the stored ones rounded to their decimals, so
        // a product may differ from the one of the shown F1 and F2 by half a
        // unit in the last place of each term, and of itself.
        double a = num::atof(f1.c_str()), b = num::atof(f2.c_str());
        double ua = 0.5 * std::pow(10.0, -decimals(f1.substr(f1.find_first_not_of(' ')))),
               ub = 0.5 * std::pow(10.0, -decimals(f2.substr(f2.find_first_not_of(' ')))),
               up = 0.5 * std::pow(10.0, -dp);
        for (const auto& c : product_cells) {
            double v = num::atof(text(s, c.col, c.row, 11).c_str());
            double want = std::fabs(c.m * a + c.n * b);
            double tol = (c.m * ua + std::abs(c.n) * ub + up) * (1 + 1e-9) + 1e-12 * want;
            if (std::fabs(v - want) > tol) {
                std::ostringstream o;
                o.precision(17);
                o << "product " << c.m << "F1 " << (c.n < 0 ? "- " : "+ ") << std::abs(c.n)
                  << "F2 shows " << v << " for F1 " << a << " and F2 " << b;
                broken(o.str());
            }
        }
    }

    std::uint64_t seed_;
    long budget_;
    std::mt19937_64 rng_;
    std::vector<Key> queue_;
    long sent_ = 0, commands_ = 0, captures_ = 0, tracked_ = 0, helps_ = 0;
    int cmd_ = -1;
    bool first_prompt_ = true;
    bool first_track_ = true;
    bool quitting_ = false;
    Screen last_{};
    std::optional<Capture> pending_;
    std::string log_;
    std::vector<std::string> history_;
};

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Runs the program until the storm has typed its keys, starting it again
// after every confirmed quit; every failure stops the run with a report.
struct StormRun {
    long keys = 0, commands = 0, quits = 0, captures = 0, tracked = 0, helps = 0;
    std::string failure;
};

StormRun storm(std::uint64_t seed, long budget) {
    StormRun run;
    Storm s(seed, budget);
    try {
        for (;;) {
            con::reset();
            con::set_backend(&s);
            sx_test::fresh_globals();
            try {
                calc::run();
            } catch (const con::ScriptEnd&) {
                break;
            }
            ++run.quits;
            const con::Model& m = con::model();
            for (int y = 1; y <= con::rows; ++y)
                for (int x = 1; x <= con::cols; ++x)
                    if (!(at(m.cells, x, y) == con::Cell{' ', 7}))
                        s.broken("the screen is not blank in attribute 7 after the quit");
            if (m.x != 1 || m.y != 1) s.broken("the cursor is not at 1,1 after the quit");
            s.restarted();
        }
    } catch (const Broken& b) {
        run.failure = b.what();
    }
    con::set_backend(nullptr);
    run.keys = s.keys();
    run.commands = s.commands();
    run.captures = s.captures();
    run.tracked = s.tracked();
    run.helps = s.helps();
    return run;
}


// Found by the storm: F1 370370370 is accepted with no decimals and
// 99999.9999 is refused by the guard.  Had the refused text left its four
// decimals in force, the tracking mode would show F2 = F1 + F3 as
// 370370371.0000, 14 characters in an 11-column field, over the frame.
TEST(Storm, TrackingAfterARefusedF1KeepsTheFrame) {
    const std::string keys = "1370370370<Enter>199999.9999<Enter>31<Enter>";
    sx_test::Calc during(keys);
    EXPECT_EQ(during.text(30, 20, 2), " |") << during.row(20);
    sx_test::Calc after(keys + "<Esc>");
    EXPECT_EQ(after.row(20),
              "| Frequency <F2>:             |  * for F2 & F3  *   | 4F1 - 1F2 =             | ");
}

TEST(Storm, RandomKeysKeepTheFormWhole) {
    sx_test::InTempDir here{"sub"};
    auto seed = static_cast<std::uint64_t>(env_number("STRAYMIX_STORM_SEED", 20261231));
    long budget = env_number("STRAYMIX_STORM_KEYS", 200000);
    StormRun r = storm(seed, budget);
    EXPECT_EQ(r.failure, "");
    EXPECT_GE(r.keys, budget);
    // The storm reached every place it is meant to: otherwise a change in
    // the program could quietly turn it into a test of the prompt alone.
    EXPECT_GT(r.tracked, 0);
    EXPECT_GT(r.helps, 0);
    EXPECT_GT(r.captures, 0);
    EXPECT_GT(r.quits, 0);
    std::printf("storm: seed %llu, %ld keys, %ld commands, %ld quits, %ld captures, %ld tracking runs, "
                "%ld help keys\n",
                static_cast<unsigned long long>(seed), r.keys, r.commands, r.quits, r.captures,
                r.tracked, r.helps);
}

}  // namespace
