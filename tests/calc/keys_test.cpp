// Keys: the terminal's byte sequences decoded into the keys a PC keyboard
// gives, and the key-script notation of the in-memory screen.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "toolkit/console/console.h"

namespace {

using namespace std::string_view_literals;

// The back-end key of a one-key script, so the two tables below speak of
// keys by the same names.
int key(std::string_view script) { return con::parse_keys(script).at(0).first; }

struct Decoded {
    std::size_t used;
    int key;
};

Decoded decode(std::string_view bytes, bool final, bool utf8 = false) {
    int k = -2;
    auto used = con::term::decode_key(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), final, utf8, k);
    return {used, k};
}

std::string shown(std::string_view bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 27)
            s += "ESC";
        else if (c < 32 || c > 126)
            s += "\\" + std::to_string(c);
        else
            s += static_cast<char>(c);
    }
    return s;
}

struct Whole {
    std::string_view bytes;
    int key;  // -1: a sequence that stands for no PC key
};

// Complete sequences: each is taken whole, with or without more input to
// come, and gives the same key either way.
TEST(DecodeKey, CompleteSequences) {
    const Whole cases[] = {
        {"a"sv, 'a'}, {"~"sv, '~'}, {"\r"sv, key("<Enter>")}, {"\t"sv, key("<Tab>")},
        {"\x7f"sv, key("<BS>")}, {"\b"sv, key("<BS>")}, {"\xe9"sv, 0xE9}, {"\x03"sv, 3},
        {"\0"sv, con::ext + 3},  // Ctrl-@, which the PC gives as 0 and 3
        // xterm, VT220 and tmux cursor and editing keys.
        {"\x1b[A"sv, key("<Up>")}, {"\x1b[B"sv, key("<Down>")}, {"\x1b[C"sv, key("<Right>")},
        {"\x1b[D"sv, key("<Left>")}, {"\x1b[H"sv, key("<Home>")}, {"\x1b[F"sv, key("<End>")},
        {"\x1bOA"sv, key("<Up>")}, {"\x1bOD"sv, key("<Left>")}, {"\x1bOH"sv, key("<Home>")},
        {"\x1bOF"sv, key("<End>")}, {"\x1b[1~"sv, key("<Home>")}, {"\x1b[2~"sv, key("<Ins>")},
        {"\x1b[3~"sv, key("<Del>")}, {"\x1b[4~"sv, key("<End>")}, {"\x1b[5~"sv, key("<PgUp>")},
        {"\x1b[6~"sv, key("<PgDn>")}, {"\x1b[7~"sv, key("<Home>")}, {"\x1b[8~"sv, key("<End>")},
        // Modified keys are the keys themselves.
        {"\x1b[1;5A"sv, key("<Up>")}, {"\x1b[1;2H"sv, key("<Home>")}, {"\x1b[3;5~"sv, key("<Del>")},
        {"\x1b[6;3~"sv, key("<PgDn>")},
        // Function keys in their several dialects.
        {"\x1bOP"sv, key("<F1>")}, {"\x1bOS"sv, key("<F4>")}, {"\x1b[11~"sv, key("<F1>")},
        {"\x1b[15~"sv, key("<F5>")}, {"\x1b[17~"sv, key("<F6>")}, {"\x1b[21~"sv, key("<F10>")},
        {"\x1b[[A"sv, key("<F1>")}, {"\x1b[[E"sv, key("<F5>")}, {"\x1b[1;2P"sv, key("<F1>")},
        {"\x1b[23~"sv, con::ext + 133}, {"\x1b[24~"sv, con::ext + 134},
        {"\x1b[Z"sv, con::ext + 15},  // Shift-Tab
        // The numeric keypad in application mode.
        {"\x1bOM"sv, key("<Enter>")}, {"\x1bOp"sv, '0'}, {"\x1bOy"sv, '9'}, {"\x1bOn"sv, '.'},
        {"\x1bOm"sv, '-'}, {"\x1bOk"sv, '+'},
        // Alt with a letter, either case.
        {"\x1b" "a"sv, key("<Alt-A>")}, {"\x1bZ"sv, key("<Alt-Z>")}, {"\x1bq"sv, key("<Alt-Q>")},
        {"\x1bm"sv, key("<Alt-M>")},
        // Sequences of no PC key are dropped whole.
        {"\x1b[99~"sv, -1}, {"\x1b[~"sv, -1}, {"\x1b[16~"sv, -1}, {"\x1b[E"sv, -1},
        {"\x1b[?25h"sv, -1}, {"\x1b[[Z"sv, -1}, {"\x1bOz"sv, -1},
    };
    for (const auto& c : cases)
        for (bool final : {false, true}) {
            SCOPED_TRACE(shown(c.bytes) + (final ? " final" : ""));
            auto d = decode(c.bytes, final);
            EXPECT_EQ(d.used, c.bytes.size());
            EXPECT_EQ(d.key, c.key);
            // What follows the key is left for the next call.
            std::string more(c.bytes);
            more += "\x1b[A";
            d = decode(more, final);
            EXPECT_EQ(d.used, c.bytes.size());
            EXPECT_EQ(d.key, c.key);
        }
}

struct Partial {
    std::string_view bytes;
    std::size_t used_final;  // bytes taken once no more input is coming
    int key_final;
};

// The beginnings of longer sequences wait for more; once nothing more
// comes (the final flag), they are the keys they are on their own, most
// often a lone Esc.
TEST(DecodeKey, PartialSequences) {
    const Partial cases[] = {
        {"\x1b"sv, 1, key("<Esc>")},       {"\x1b["sv, 1, key("<Esc>")},
        {"\x1b[1"sv, 1, key("<Esc>")},     {"\x1b[1;"sv, 1, key("<Esc>")},
        {"\x1b[1;5"sv, 1, key("<Esc>")},   {"\x1b[15"sv, 1, key("<Esc>")},
        {"\x1b[["sv, 1, key("<Esc>")},     {"\x1bO"sv, 2, key("<Alt-O>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        auto d = decode(c.bytes, false);
        EXPECT_EQ(d.used, 0u);
        d = decode(c.bytes, true);
        EXPECT_EQ(d.used, c.used_final);
        EXPECT_EQ(d.key, c.key_final);
    }
    EXPECT_EQ(decode(""sv, false).used, 0u);
    EXPECT_EQ(decode(""sv, true).used, 0u);
}

// An Esc before anything that cannot continue a sequence is the Esc key,
// and the rest is a key of its own: Esc typed before a command key.
TEST(DecodeKey, EscBeforeAnotherKey) {
    for (auto bytes : {"\x1b\x1b"sv, "\x1b" "1"sv, "\x1b\r"sv, "\x1b "sv, "\x1b\x7f"sv, "\x1b?"sv}) {
        SCOPED_TRACE(shown(bytes));
        for (bool final : {false, true}) {
            auto d = decode(bytes, final);
            EXPECT_EQ(d.used, 1u);
            EXPECT_EQ(d.key, key("<Esc>"));
        }
    }
}

// Input that breaks off a sequence ends it there; the bytes that follow
// decode on their own.  A parameter string longer than any key's is cut.
TEST(DecodeKey, BrokenAndRunawaySequences) {
    auto d = decode("\x1b[1\x1b[B"sv, false);
    EXPECT_EQ(d.used, 3u);
    EXPECT_EQ(d.key, -1);
    d = decode("\x1b[12\r"sv, false);
    EXPECT_EQ(d.used, 4u);
    EXPECT_EQ(d.key, -1);

    std::string runaway = "\x1b[" + std::string(200, '1');
    d = decode(runaway, false);
    EXPECT_GT(d.used, 2u);
    EXPECT_LT(d.used, 64u);
    EXPECT_EQ(d.key, -1);
}

// Whatever the bytes, a decode with the final flag takes at least one and
// never more than it was given, so the reader always gets on; and every
// key is a byte or an extended key.
TEST(DecodeKey, AlwaysProgressesOnFinalInput) {
    const unsigned char alphabet[] = {0, 1, 8, 13, 27, ' ', '0', '1', '5', ';', '?', '[', 'O',
                                      'A', 'P', 'Z', 'a', 'z', '~', 0x7f, 0x80, 0x9b, 0xa9, 0xbf,
                                      0xc3, 0xe0, 0xe2, 0xed, 0xf0, 0xf4, 0xff};
    std::vector<unsigned char> buf;
    auto check = [&] {
        for (bool final : {false, true})
            for (bool utf8 : {false, true}) {
                int k = -2;
                auto used = con::term::decode_key(buf.data(), buf.size(), final, utf8, k);
                ASSERT_LE(used, buf.size());
                if (final) {
                    ASSERT_GE(used, 1u);
                }
                if (used) {
                    ASSERT_TRUE(k == -1 || (k >= 0 && k < 256) || (k >= con::ext && k < con::ext + 256)) << k;
                }
            }
    };
    for (unsigned char a : alphabet) {
        buf = {a};
        check();
        for (unsigned char b : alphabet) {
            buf = {a, b};
            check();
            for (unsigned char c : alphabet)
                for (unsigned char e : {'~', 'A', '\x1b'}) {
                    buf = {a, b, c, e};
                    check();
                }
        }
    }
}

// In a UTF-8 terminal each character is one key: the PC's byte where its
// character set has the character (the table that draws the screen, read
// backwards), else the unknown key.  The glyphs that the PC shows for the
// control bytes are unknown keys too, so that a typed "←" is not Esc.
TEST(DecodeKey, Utf8CharactersAreOneKeyEach) {
    const int unknown = con::unknown_key;
    const Whole cases[] = {
        {"é"sv, 130}, {"ü"sv, 129}, {"Ç"sv, 128}, {"ÿ"sv, 152}, {"£"sv, 156}, {"ñ"sv, 164},
        {"½"sv, 171}, {"░"sv, 176}, {"═"sv, 205}, {"ß"sv, 225}, {"µ"sv, 230}, {"°"sv, 248},
        {"²"sv, 253}, {"■"sv, 254}, {"⌂"sv, 127},
        {"€"sv, unknown}, {"ő"sv, unknown}, {"Ж"sv, unknown}, {"字"sv, unknown},
        {"\u00a0"sv, 255},  // the no-break space
        {"😀"sv, unknown}, {"\u0085"sv, unknown},
        {"←"sv, unknown}, {"♪"sv, unknown}, {"☺"sv, unknown},
        // ASCII is unchanged; Backspace is still DEL.
        {"a"sv, 'a'}, {"\x7f"sv, key("<BS>")}, {"\x1b[A"sv, key("<Up>")},
    };
    for (const auto& c : cases)
        for (bool final : {false, true}) {
            SCOPED_TRACE(shown(c.bytes) + (final ? " final" : ""));
            auto d = decode(c.bytes, final, true);
            EXPECT_EQ(d.used, c.bytes.size());
            EXPECT_EQ(d.key, c.key);
            std::string more(c.bytes);
            more += "é";
            d = decode(more, final, true);
            EXPECT_EQ(d.used, c.bytes.size());
            EXPECT_EQ(d.key, c.key);
        }
    // Without UTF-8 the same bytes are keys of their own.
    EXPECT_EQ(decode("é"sv, false).used, 1u);
    EXPECT_EQ(decode("é"sv, false).key, 0xC3);
    EXPECT_EQ(decode("\xe9"sv, false).key, 0xE9);
}

// A character cut short waits for its rest, and is one unknown key once
// no more is coming.  Broken and overlong sequences, surrogates and stray
// bytes are unknown keys too, one for the bytes up to the break; the byte
// that broke a sequence is decoded afresh.
TEST(DecodeKey, BrokenUtf8IsOneUnknownKey) {
    for (auto bytes : {"\xc3"sv, "\xe2"sv, "\xe2\x82"sv, "\xf0\x9f"sv, "\xf0\x9f\x98"sv}) {
        SCOPED_TRACE(shown(bytes));
        EXPECT_EQ(decode(bytes, false, true).used, 0u);
        auto d = decode(bytes, true, true);
        EXPECT_EQ(d.used, bytes.size());
        EXPECT_EQ(d.key, con::unknown_key);
    }
    struct Broken {
        std::string_view bytes;
        std::size_t used;
    };
    const Broken cases[] = {
        {"\xe9x"sv, 1},          // a Latin-1 é from a terminal set up wrong
        {"\xa9x"sv, 1},          // a lone continuation byte
        {"\xc3x"sv, 1},          // cut short by an ASCII key
        {"\xc3\x1b[A"sv, 1},    // ... or by an arrow key
        {"\xe2\x82x"sv, 2},
        {"\xc0\xa9"sv, 1},      // overlong
        {"\xe0\x80\x80"sv, 1}, // overlong
        {"\xed\xa0\x80"sv, 1}, // a surrogate
        {"\xf4\x90\x80\x80"sv, 1},  // beyond U+10FFFF
        {"\xf5"sv, 1}, {"\xff"sv, 1},
    };
    for (const auto& c : cases)
        for (bool final : {false, true}) {
            SCOPED_TRACE(shown(c.bytes) + (final ? " final" : ""));
            auto d = decode(c.bytes, final, true);
            EXPECT_EQ(d.used, c.used);
            EXPECT_EQ(d.key, con::unknown_key);
        }
    auto d = decode("\xc3\x1b[A"sv.substr(1), false, true);
    EXPECT_EQ(d.key, key("<Up>"));
}

// The unknown key (a character a UTF-8 terminal sends that the PC's set
// lacks) is the key it says everywhere: a run with it ends on the same
// screen as the run without, with the bell only where a key selects
// nothing: at the prompt and at a full field.
TEST(UnknownKey, SelectsNothingAnywhere) {
    struct Case {
        const char* where;
        std::string with, without;
        int bells;
    };
    const Case cases[] = {
        {"the prompt", "<Unknown>", "", 1},
        {"the quit question", "q<Unknown>", "qn", 0},
        {"a field with room", "112<Unknown>", "112", 0},
        {"a full field", "11234567890<Unknown>", "11234567890", 1},
        {"the help viewer", "i<PgDn><Unknown>", "i<PgDn>", 0},
        {"the tracking mode", "198.9<Enter>3101.3<Enter><Right><Unknown>", "198.9<Enter>3101.3<Enter><Right>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        sx_test::Calc a(c.without);
        int bells = a.screen.bells();
        sx_test::Calc b(c.with);
        EXPECT_FALSE(b.quit);
        EXPECT_EQ(b.screen.bells() - bells, c.bells);
        for (int y = 1; y <= con::rows; ++y) {
            EXPECT_EQ(b.row(y), a.row(y)) << "row " << y;
            for (int x = 1; x <= con::cols; ++x)
                EXPECT_EQ(b.last.cells[y - 1][x - 1].attr, a.last.cells[y - 1][x - 1].attr) << x << "," << y;
        }
        EXPECT_EQ(b.last.x, a.last.x);
        EXPECT_EQ(b.last.y, a.last.y);
    }
}

// The script notation of the in-memory screen.
TEST(KeyScript, NamesAndTypedAhead) {
    struct Case {
        std::string_view script;
        std::vector<std::pair<int, bool>> keys;
    };
    const int e = con::ext;
    const Case cases[] = {
        {"1a Z", {{'1', false}, {'a', false}, {' ', false}, {'Z', false}}},
        {"<Enter><Esc><BS><Tab>", {{13, false}, {27, false}, {8, false}, {9, false}}},
        {"<Home><Up><PgUp><Left><Right><End><Down><PgDn><Ins><Del>",
         {{e + 71, false}, {e + 72, false}, {e + 73, false}, {e + 75, false}, {e + 77, false},
          {e + 79, false}, {e + 80, false}, {e + 81, false}, {e + 82, false}, {e + 83, false}}},
        {"<F1><F9><F10>", {{e + 59, false}, {e + 67, false}, {e + 68, false}}},
        {"<Alt-A><Alt-z><Alt-M>", {{e + 30, false}, {e + 44, false}, {e + 50, false}}},
        {"<lt><lbrace><rbrace>>", {{'<', false}, {'{', false}, {'}', false}, {'>', false}}},
        {"<#0><#200><#255>", {{0, false}, {200, false}, {255, false}}},
        {"a{b<Up>}c", {{'a', false}, {'b', true}, {e + 72, true}, {'c', false}}},
        {"<Unknown>", {{e, false}}},
        {"{}", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script));
        EXPECT_EQ(con::parse_keys(c.script), c.keys);
    }
    for (auto bad : {"<Up"sv, "<Nope>"sv, "<F0>"sv, "<F11>"sv, "<#256>"sv, "<Alt-1>"sv, "<>"sv}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_THROW(con::parse_keys(bad), std::invalid_argument);
    }
}

}  // namespace
