// The reference of the straymix-scan benchmark: every pair and triple of
// transmitters against every receiver, timed.  Prints the hits and seconds.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "rf/site.h"
#include "scan_reference.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_reference SITE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = std::chrono::steady_clock::now();
    const rf::Site site = rf::read_site(text, argv[1]);
    const auto hits = scan_ref::every_triple(site, scan::Orders{});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%zu %.3f\n", hits.size(), took.count());
    return 0;
}
