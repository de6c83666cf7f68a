// The floor of the straymix-scan benchmark: reads the same site and writes
// the same number of bytes of result lines, and does nothing else.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
    // Lines of 64 bytes in pieces of the size the scanner writes.
    std::string piece;
    const std::string line = "RX00001  2·TX00001 + TX00002 − TX00003      3  123.456789  0.000012\n";
    while (piece.size() < (1u << 19)) piece += line.substr(0, 63) + "\n";
    while (left > 0) {
        const std::size_t n = left < piece.size() ? left : piece.size();
        if (::write(STDOUT_FILENO, piece.data(), n) != static_cast<ssize_t>(n)) return 1;
        left -= n;
    }
    return site.tx.empty() ? 1 : 0;
}
