// Terminal input to PC keys: the escape sequences of today's terminals
// (xterm, VT220, the Linux console, tmux, screen) turned into the 0 and scan
// code that a PC keyboard gives for the same key, and the characters of a
// UTF-8 terminal into the PC's bytes.  Pure, so it can be tested and fuzzed
// without a terminal.
#include "console.h"

namespace con::term {
namespace {

constexpr int home = ext + 71, up = ext + 72, pgup = ext + 73, left = ext + 75,
              right = ext + 77, end = ext + 79, down = ext + 80, pgdn = ext + 81,
              ins = ext + 82, del = ext + 83, f1 = ext + 59;

constexpr unsigned char esc = 27;

// The final letter of a CSI or SS3 sequence: arrows, Home, End, F1 to F4,
// Shift-Tab.
int letter_key(unsigned char c) {
    switch (c) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': return f1;
    case 'Q': return f1 + 1;
    case 'R': return f1 + 2;
    case 'S': return f1 + 3;
    case 'Z': return ext + 15;  // Shift-Tab
    default: return -1;
    }
}

// CSI n ~ : the editing keypad and the function keys.
int tilde_key(int n) {
    switch (n) {
    case 1: case 7: return home;
    case 2: return ins;
    case 3: return del;
    case 4: case 8: return end;
    case 5: return pgup;
    case 6: return pgdn;
    case 11: case 12: case 13: case 14: case 15: return f1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return f1 + 5 + (n - 17);
    case 23: return ext + 133;  // F11
    case 24: return ext + 134;  // F12
    default: return -1;
    }
}

// ESC [ ... : parameters and intermediates, then one final byte.
std::size_t csi(const unsigned char* b, std::size_t n, int& key) {
    std::size_t i = 2;
    if (i < n && b[i] == '[') {  // Linux console F1 to F5: ESC [ [ A..E
        if (i + 1 >= n) return 0;
        unsigned char c = b[i + 1];
        key = c >= 'A' && c <= 'E' ? f1 + (c - 'A') : -1;
        return i + 2;
    }
    int first = -1;  // first numeric parameter
    int num = 0;
    bool in_first = true;
    for (; i < n; ++i) {
        unsigned char c = b[i];
        if (c >= '0' && c <= '9') {
            if (in_first && num < 1000) num = num * 10 + (c - '0');
        } else if (c >= 0x3A && c <= 0x3F) {  // ; : < = > ?
            if (in_first) first = num;
            in_first = false;
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediate bytes: nothing a PC key needs
        } else if (c >= 0x40 && c <= 0x7E) {
            if (in_first) first = num;
            key = c == '~' ? tilde_key(first) : letter_key(c);
            return i + 1;
        } else {
            // Not part of a sequence: end the broken one before this byte.
            key = -1;
            return i;
        }
        if (i > 32) {  // far longer than any key: not ours
            key = -1;
            return i + 1;
        }
    }
    return 0;
}

// The PC's byte for a character, from the one table that also draws the
// screen.  The glyphs of the control bytes (1 to 31: arrows, the note, the
// sun...) stay unknown keys: typed or pasted, a "←" must not be Esc, nor a
// "♪" Enter.
int pc_byte(char32_t u) {
    for (int b = 127; b < 256; ++b)
        if (cp437[b] == u) return b;
    return unknown_key;
}

// One UTF-8 character at the front of b.  A byte that begins none, or a
// sequence broken off, is one unknown key for the bytes up to the break;
// the byte that broke it starts afresh.  Overlong forms and surrogates are
// broken sequences too.
std::size_t utf8_char(const unsigned char* b, std::size_t n, bool final, int& key) {
    unsigned char c = b[0];
    std::size_t len;
    char32_t u;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        u = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        u = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        key = unknown_key;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (i == n) {
            if (!final) return 0;
            key = unknown_key;
            return i;
        }
        if (b[i] < lo || b[i] > hi) {
            key = unknown_key;
            return i;
        }
        lo = 0x80;
        hi = 0xBF;
        u = u << 6 | (b[i] & 0x3F);
    }
    key = pc_byte(u);
    return len;
}

}  // namespace

std::size_t decode_key(const unsigned char* b, std::size_t n, bool final, bool utf8, int& key) {
    key = -1;
    if (n == 0) return 0;
    unsigned char c = b[0];
    if (utf8 && c >= 0x80) return utf8_char(b, n, final, key);
    if (c != esc) {
        // Most terminals send DEL for Backspace.  NUL is Ctrl-@ (Ctrl-2),
        // which a PC keyboard gives as an extended key; as a plain 0 it
        // would make the program take the next key for a scan code.
        key = c == 127 ? 8 : c == 0 ? ext + 3 : c;
        return 1;
    }
    if (n == 1) {
        if (!final) return 0;
        key = esc;
        return 1;
    }
    unsigned char c1 = b[1];
    if (c1 == '[') {
        std::size_t used = csi(b, n, key);
        if (used) return used;
        if (!final) return 0;
        key = esc;  // an Esc followed by '[' typed by hand
        return 1;
    }
    if (c1 == 'O') {
        if (n == 2) {
            if (!final) return 0;
            key = ext + alt_scan['O' - 'A'];
            return 2;
        }
        // The numeric keypad, should the terminal be left in application
        // mode: the keys give what they show.
        unsigned char c2 = b[2];
        if (c2 == 'M')
            key = 13;
        else if (c2 == 'X')
            key = '=';
        else if (c2 >= 'j' && c2 <= 'y')
            key = "*+,-./0123456789"[c2 - 'j'];
        else
            key = letter_key(c2);
        return 3;
    }
    unsigned char up_c = c1 >= 'a' && c1 <= 'z' ? static_cast<unsigned char>(c1 - 32) : c1;
    if (up_c >= 'A' && up_c <= 'Z') {
        key = ext + alt_scan[up_c - 'A'];
        return 2;
    }
    key = esc;  // Esc, then whatever follows as a key of its own
    return 1;
}

}  // namespace con::term
