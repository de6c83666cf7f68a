// Makes a site for the straymix-scan benchmark: N transmitters and R
// receivers spread over the usual service bands from 30 to 3,000 MHz, to
// the hertz, with bandwidths scaled so that the hits stay near N × R lines.
// The transmitters' bandwidths are within half of each other, or with
// `wide` spread over two decades, as on a site of mixed services.  With
// `dense`, the crowded site of land mobile radio instead: N transmitters
// and R receivers drawn at random from the 12.5 kHz channels of 400 to
// 500 MHz, each 12.5 kHz wide, where the hits run to many millions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Band {
    double lo, hi, weight;
};

// Low VHF, FM, air, high VHF, VHF TV, UHF land mobile, UHF TV, cellular,
// PCS/AWS, 2.4 GHz.
const Band bands[] = {{30, 50, 1},    {88, 108, 2},    {118, 137, 1},   {148, 174, 3},   {174, 216, 1},
                      {406, 512, 3},  {470, 698, 1},   {746, 960, 2},   {1710, 2200, 1}, {2400, 2700, 1}};

double frequency(std::mt19937_64& rng) {
    std::discrete_distribution<int> pick({1, 2, 1, 3, 1, 3, 1, 2, 1, 1});
    const Band& b = bands[pick(rng)];
    // Whole hertz, written in MHz.
    return std::uniform_int_distribution<long>(long(b.lo * 1e6), long(b.hi * 1e6))(rng) / 1e6;
}

}  // namespace

// A channel of the 12.5 kHz raster of 400 to 500 MHz, written in MHz.
double channel(std::mt19937_64& rng) {
    return (32000 + std::uniform_int_distribution<long>(0, 8000)(rng)) * 0.0125;
}

int main(int argc, char** argv) {
    const std::string kind = argc == 5 ? argv[4] : "";
    const bool wide = kind == "wide";
    if (argc != 4 && kind != "wide" && kind != "dense") {
        std::fprintf(stderr, "usage: scan_gen N R SEED [wide | dense]\n");
        return 2;
    }
    const long n = std::atol(argv[1]), r = std::atol(argv[2]);
    std::mt19937_64 rng(std::strtoull(argv[3], nullptr, 10));
    if (kind == "dense") {
        std::printf("name,freq,role,bandwidth\n");
        for (long i = 0; i < n; ++i) std::printf("TX%05ld,%.4f,tx,0.0125\n", i, channel(rng));
        for (long i = 0; i < r; ++i) std::printf("RX%05ld,%.4f,rx,0.0125\n", i, channel(rng));
        return 0;
    }
    // The three-tone products of N transmitters grow as N³; a window of
    // 1/(N·R) of the band keeps the hits near N·R (found by trial: 2.4e8 Hz²).
    const double window = 240.0 / (double(n) * double(r));  // MHz
    std::uniform_real_distribution<double> spread(0.5, 1.5), decades(-1, 1);
    std::printf("name,freq,role,bandwidth\n");
    for (long i = 0; i < n; ++i)
        std::printf("TX%05ld,%.6f,tx,%.3e\n", i, frequency(rng),
                    window / 5 * (wide ? std::pow(10.0, decades(rng)) : spread(rng)));
    for (long i = 0; i < r; ++i)
        std::printf("RX%05ld,%.6f,rx,%.3e\n", i, frequency(rng), window * spread(rng));
    return 0;
}
