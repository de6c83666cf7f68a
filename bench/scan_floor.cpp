// The floor of the straymix-scan benchmark: reads the same site, then makes
// as many bytes of result lines in memory, each line stored anew with its
// own number in it, and writes them; nothing else.  Writing one unchanged
// buffer again and again would cost nothing on /dev/null and measure
// nothing: here every byte of the output is produced once, as the scanner
// must produce it, by one thread.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rf/site.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan_floor SITE BYTES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const rf::Site site = rf::read_site(text, argv[1]);
    std::size_t left = std::strtoull(argv[2], nullptr, 10);
    // Lines of 64 bytes, the first 7 the line's number, in pieces of the
    // size the scanner writes.
    std::string line = "RX00001  2·TX00001 + TX00002 − TX00003      3  123.456789  0.000012";
    line.resize(63);
    line += '\n';
    std::vector<char> piece(std::size_t{1} << 19);
    std::size_t number = 0;
    while (left > 0) {
        const std::size_t n = left < piece.size() ? left : piece.size();
        for (std::size_t at = 0; at < n; at += line.size(), ++number) {
            char* out = piece.data() + at;
            const std::size_t len = std::min(line.size(), n - at);
            std::memcpy(out, line.data(), len);
            std::size_t v = number;
            for (std::size_t d = std::min<std::size_t>(7, len); d-- > 0; v /= 10) out[d] = char('0' + v % 10);
        }
        if (::write(STDOUT_FILENO, piece.data(), n) != static_cast<ssize_t>(n)) return 1;
        left -= n;
    }
    return site.tx.empty() ? 1 : 0;
}
