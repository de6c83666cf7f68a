// Fuzzes the terminal's key decoding as the terminal's read loop drives it:
// bytes arrive in reads of any size, each read is decoded as far as it
// goes, and when no more bytes come the rest is decoded as final.
//
// What must hold, for a terminal in UTF-8 and for one in bytes: every call
// returns a key a PC keyboard can give (a byte, or 0 and a scan code) or -1;
// it never claims more bytes than it has; a wait for more bytes only ever
// happens on a short sequence that begins with Esc, or in UTF-8 on the
// first bytes of a character; with the final flag every byte is used; and
// the keys do not depend on how the reads split the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolkit/console/console.h"

namespace {

void fail(const char* what, std::size_t at) {
    std::fprintf(stderr, "decode_key: %s (at byte %zu)\n", what, at);
    std::abort();
}

bool valid_key(int k) { return k == -1 || (k >= 0 && k <= 255) || (k >= con::ext && k <= con::ext + 255); }

// Decodes buf as far as it goes; returns the bytes used and appends the keys.
std::size_t decode(const std::vector<unsigned char>& buf, bool final, bool utf8, std::vector<int>& keys) {
    std::size_t at = 0;
    while (at < buf.size()) {
        int key = -2;
        std::size_t left = buf.size() - at;
        std::size_t used = con::term::decode_key(buf.data() + at, left, final, utf8, key);
        if (used > left) fail("used more bytes than it was given", at);
        if (!valid_key(key)) fail("returned a key no keyboard gives", at);
        if (used == 0) {
            if (final) fail("made no progress on the final bytes", at);
            bool lead = utf8 && buf[at] >= 0xC2 && buf[at] <= 0xF4;
            if (buf[at] != 27 && !lead) fail("waits for more bytes after a byte that is not Esc", at);
            if (left > (lead ? 3 : 64)) fail("waits for more bytes on a sequence longer than any key", at);
            break;
        }
        if (key >= 0) keys.push_back(key);
        at += used;
    }
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses how the reads split the rest, and its low bit
    // whether the terminal sends UTF-8.
    unsigned split = data[0];
    bool utf8 = data[0] & 1;
    const std::uint8_t* bytes = data + 1;
    std::size_t n = size - 1;

    std::vector<unsigned char> whole(bytes, bytes + n);
    std::vector<int> at_once;
    std::size_t used = decode(whole, false, utf8, at_once);
    whole.erase(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(used));
    if (decode(whole, true, utf8, at_once) != whole.size()) fail("left final bytes unused", used);

    std::vector<unsigned char> raw;  // what the read loop holds
    std::vector<int> chunked;
    std::size_t i = 0;
    while (i < n) {
        std::size_t chunk = 1 + (split + i) % 7;
        for (std::size_t j = 0; j < chunk && i < n; ++j) raw.push_back(bytes[i++]);
        std::size_t u = decode(raw, false, utf8, chunked);
        raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(u));
    }
    decode(raw, true, utf8, chunked);
    if (chunked != at_once) fail("the keys depend on how the reads split the bytes", 0);
    return 0;
}
