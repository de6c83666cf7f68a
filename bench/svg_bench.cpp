// The spectrum picture's cost per mark and its bounded size: N marks
// (default 100 million) on the FM mast of svg_demo (three panels, order 2 to
// 9) binned into a Picture, against the floor of making the same marks and
// summing them; then the document written to memory.
//   svg_bench [N]
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "rf/svg.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A cheap, repeatable stream of marks: 45 % in the FM band, 45 % near the
// two receivers, 10 % nowhere near anything drawn.
struct Marks {
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    void get(double& f, int& cls, bool& out) {
        const std::uint64_t r = next();
        const double u = double(r >> 11) * 0x1p-53;
        const unsigned pick = r & 1023;
        f = pick < 460 ? 88 + 20 * u : pick < 690 ? 121 + u : pick < 920 ? 450 + u : 200 + 100 * u;
        cls = static_cast<int>((r >> 10) % 8);
        out = (r >> 13 & 1023) == 0;
    }
};

rf::svg::Spectrum fm_mast() {
    rf::svg::Spectrum s;
    s.unit = "MHz";
    for (double f : {88.5, 89.9, 91.3, 93.7, 94.5, 96.1, 97.3, 98.9, 100.7, 102.5, 104.3, 106.7})
        s.carriers.push_back({f, 0.2, "FM", 0, false});
    for (double r : {121.5, 450.5}) {
        s.windows.push_back({r - 0.0125, r + 0.0125, "rx", 0});
        s.reach.push_back({r - 0.52, r + 0.52, "", 0});
    }
    for (int o = 2; o <= 9; ++o) s.classes.push_back(rf::svg::order_class(o));
    s.stand_out_label = "above threshold";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const long long n = argc > 1 ? std::atoll(argv[1]) : 100'000'000;
    const long before = peak_kb();

    Marks floor_marks;
    double sum = 0;
    auto t0 = Clock::now();
    for (long long i = 0; i < n; ++i) {
        double f;
        int c;
        bool o;
        floor_marks.get(f, c, o);
        sum += f + c + o;
    }
    const double floor_s = seconds_since(t0);

    rf::svg::Picture pic(fm_mast());
    Marks marks;
    t0 = Clock::now();
    for (long long i = 0; i < n; ++i) {
        double f;
        int c;
        bool o;
        marks.get(f, c, o);
        pic.add_mark(f, 0, c, o);
    }
    const double bin_s = seconds_since(t0);

    t0 = Clock::now();
    std::ostringstream svg;
    pic.write(svg);
    const double write_s = seconds_since(t0);

    std::printf("marks                 %lld (%llu outside the panels)\n", n,
                static_cast<unsigned long long>(pic.marks_outside()));
    std::printf("floor: make and sum   %.3f s  %.2f ns/mark  (checksum %.0f)\n", floor_s, floor_s / n * 1e9, sum);
    std::printf("binned into Picture   %.3f s  %.2f ns/mark  %.2f x floor\n", bin_s, bin_s / n * 1e9, bin_s / floor_s);
    std::printf("written               %.3f s  %zu bytes\n", write_s, svg.str().size());
    std::printf("peak RSS              %ld kB before, %ld kB after (the document held in memory included)\n", before,
                peak_kb());
    return 0;
}
