// The in-memory back-end: the screen model as it is, keys from a script, a
// virtual clock for delays and a count of bells.  Tests drive the program
// through it exactly as a person at the keyboard would.
#include "console.h"

#include <cstdlib>
#include <map>

namespace con {
namespace {

// Tries the fixed names first, then the patterns F, Alt- and #. A name that fits a pattern but is
// out of range, such as F11 or #256, falls through to the throw.
int named_key(std::string_view name) {
    static const std::map<std::string_view, int> keys = {
        {"Enter", 13}, {"Esc", 27}, {"BS", 8}, {"Tab", 9}, {"lt", '<'},
        {"lbrace", '{'}, {"rbrace", '}'}, {"Home", ext + 71}, {"Up", ext + 72},
        {"PgUp", ext + 73}, {"Left", ext + 75}, {"Right", ext + 77}, {"End", ext + 79},
        {"Down", ext + 80}, {"PgDn", ext + 81}, {"Ins", ext + 82}, {"Del", ext + 83},
        {"Unknown", unknown_key},
    };
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    if (name.size() >= 2 && name[0] == 'F') {
        // The copy into a string gives atoi the terminating zero that a string_view lacks.
        int n = std::atoi(std::string(name.substr(1)).c_str());
        // F1 is ext + 59, so F3 gives 256 + 58 + 3 = 317.
        if (n >= 1 && n <= 10) return ext + 58 + n;
    }
    if (name.size() == 5 && name.substr(0, 4) == "Alt-") {
        char c = name[4];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') return ext + alt_scan[c - 'A'];
    }
    if (name.size() >= 2 && name[0] == '#') {
        int n = std::atoi(std::string(name.substr(1)).c_str());
        if (n >= 0 && n <= 255) return n;
    }
    throw std::invalid_argument("unknown key <" + std::string(name) + "> in key script");
}

}  // namespace

std::vector<std::pair<int, bool>> parse_keys(std::string_view s) {
    std::vector<std::pair<int, bool>> out;
    bool ahead = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '{' || c == '}') {
            // A flag, not a depth: one } ends typing ahead however many { came before it.
            ahead = c == '{';
        } else if (c == '<') {
            std::size_t close = s.find('>', i + 1);
            if (close == std::string_view::npos) throw std::invalid_argument("unclosed < in key script");
            out.emplace_back(named_key(s.substr(i + 1, close - i - 1)), ahead);
            // Leaves i on the >, which the loop's own increment then steps over.
            i = close;
        } else {
            // Without the cast, a byte above 127 would turn negative where char is signed: 0xE9
            // must give 233, not -23.
            out.emplace_back(static_cast<unsigned char>(c), ahead);
        }
    }
    return out;
}

// The screen model and the back-end pointer are global, so a new object blanks the shared screen
// and takes over the keyboard. Keep one alive at a time, as the destructor clears the pointer
// whoever set it.
MemoryScreen::MemoryScreen(std::string_view script) {
    reset();
    set_backend(this);
    type(script);
}

MemoryScreen::~MemoryScreen() { set_backend(nullptr); }

// The whole script is parsed before the first key is queued, so a malformed one throws and leaves
// the queue unchanged. New keys go behind the unread ones.
void MemoryScreen::type(std::string_view script) {
    for (auto& k : parse_keys(script)) keys_.push_back(k);
}

int MemoryScreen::read_key(const Model&) {
    if (keys_.empty()) throw ScriptEnd("the program waits for a key, but the key script is used up");
    // The typed-ahead mark is ignored here; it matters only to key_waiting.
    int k = keys_.front().first;
    keys_.pop_front();
    ++reads_;
    idle_polls_ = 0;
    return k;
}

// A program that asks for keys over and over without ever reading one
// would wait forever here, for keys that are only given to a read.
bool MemoryScreen::key_waiting(const Model&) {
    // Only the front key counts: with a{b} queued the answer is no until a has been read.
    bool waiting = !keys_.empty() && keys_.front().second;
    if (waiting)
        idle_polls_ = 0;
    else if (++idle_polls_ > max_idle_polls)
        throw ScriptEnd("the program polls the keyboard without ever reading a key");
    return waiting;
}

void MemoryScreen::sleep_ms(const Model&, unsigned ms) { clock_ += ms; }

// Coordinates are 1-based and unchecked: x must be 1 to 80 and y 1 to 25.
Cell MemoryScreen::cell(int x, int y) const { return model().cells[y - 1][x - 1]; }

std::string MemoryScreen::text(int x, int y, int n) const {
    std::string s;
    // Stops at the right edge instead of wrapping: text(78, 1, 10) gives 3 characters. They are
    // the screen's raw bytes, not UTF-8.
    for (int i = 0; i < n && x + i <= cols; ++i) s += static_cast<char>(cell(x + i, y).ch);
    return s;
}

std::string MemoryScreen::row(int y) const { return text(1, y, cols); }
int MemoryScreen::cursor_x() const { return model().x; }
int MemoryScreen::cursor_y() const { return model().y; }
bool MemoryScreen::cursor_visible() const { return model().cursor_visible(); }

}  // namespace con
