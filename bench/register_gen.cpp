// Makes a synthetic register for the straymix-scan benchmark: M masts at
// random over a square of W km a side (about 47° N), ten transmitters and
// ten receivers a mast, each on a 12.5 kHz channel of the land mobile bands
// (146-174 MHz with a 4.6 MHz duplex split, 440-470 MHz with 10 MHz), with
// powers, antenna gains, lat, lon and a height on the mast.
//
//     register_gen MASTS [KM [SEED]]  >register.csv
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

struct Band {
    double lo, split;  // lowest transmit channel, MHz; the receivers sit split below
    int channels;      // of 12.5 kHz
};
const Band bands[] = {{150.0, 4.6, 1920}, {450.0, 10.0, 1600}};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: register_gen MASTS [KM [SEED]]\n");
        return 2;
    }
    const long masts = std::atol(argv[1]);
    const double km = argc > 2 ? std::atof(argv[2]) : 1000;
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 25);
    std::uniform_real_distribution<double> unit(0, 1);
    const double lat0 = 47, km_per_lat = 111.32, km_per_lon = 111.32 * std::cos(lat0 * M_PI / 180);
    std::printf("name,freq,role,bandwidth,power,gain,lat,lon,height\n");
    for (long m = 0; m < masts; ++m) {
        const double lat = lat0 + (unit(rng) - 0.5) * km / km_per_lat;
        const double lon = 10 + (unit(rng) - 0.5) * km / km_per_lon;
        const double top = 15 + 45 * unit(rng);  // the mast's height, m
        const Band& band = bands[unit(rng) < 0.6 ? 0 : 1];
        for (int i = 0; i < 10; ++i) {
            const long ch = std::uniform_int_distribution<long>(0, band.channels - 1)(rng);
            const double f = band.lo + ch * 0.0125;
            const double height = top - 3 * (i % 4);
            std::printf("M%ldT%d,%.4f,tx,0.011,%.1f,%.1f,%.6f,%.6f,%.1f\n", m, i, f, 30 + 17 * unit(rng),
                        2 + 7 * unit(rng), lat, lon, height);
            std::printf("M%ldR%d,%.4f,rx,0.0125,,%.1f,%.6f,%.6f,%.1f\n", m, i, f - band.split, 2 + 7 * unit(rng),
                        lat, lon, height - 1.5);
        }
    }
    return 0;
}
