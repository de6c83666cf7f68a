// The site's inputs through the real program, in every mode and format: the
// isolation file read the same with and without a --victim or --victims
// all, and columns, units and values that would be misread said so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "support/files.h"
#include "support/run.h"

#if defined(STRAYMIX_SCAN_BIN)

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

const char* const formats[] = {"", "--csv", "--json", "--jsonl", "--summary"};

// A repeater's duplexer row names one station twice, and a receiver that a
// --victim stands in for is named too; both files take semicolons and
// decimal commas.
TEST(SiteInput, IsolationFileReadInEveryMode) {
    const fs::path dir = sx_test::temp_dir();
    write(dir / "site.csv", "name;freq;role;power;x;y;z\nA;152;tx;47;0;0;0\nB;153,2;tx;47;0;10;0\n"
                            "Rep;150,8;txrx;40;0;20;0\nU;154,4;rx;;0;30;0\n");
    write(dir / "iso.csv", "a;b;isolation\nRep;Rep;70,5\nA;U;61,5\nA;Rep;45\n");
    const std::string modes[] = {"", "--victim 150.8", "--victims all", "--victim 154.4 --min-margin 0"};
    for (const std::string& mode : modes)
        for (const char* format : formats) {
            SCOPED_TRACE(mode + " " + format);
            const std::string args = mode + " " + format + " --orders 3 --isolation '" + (dir / "iso.csv").string() +
                                     "' '" + (dir / "site.csv").string() + "'";
            EXPECT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, args), 0) << sx_test::slurp(dir / "err.txt");
        }
}

// A kHz site says so in its header: its margins are those of the same site
// in MHz, in every format, and a --unit that contradicts it is an error.
// Values no station has and a station far from the rest are warned of on
// standard error, once each, and the run goes on.
TEST(SiteInput, HeaderUnitsAndWarnings) {
    const fs::path dir = sx_test::temp_dir();
    const std::string rows[][2] = {{"A", "152.0"}, {"B", "153.2"}, {"C", "150.8"}};
    std::string mhz = "name,freq,role,Power (dBm),x,y,z\n", khz = "Name,Freq_kHz,Role,power_dbm,X,Y,Z\n";
    for (const auto& [name, freq] : rows) {
        const bool tx = name != "C";
        const std::string rest = std::string(tx ? ",tx,47" : ",rx,") + ",0," + (tx ? "10" : "2000") + ",30\n";
        mhz += name + "," + freq + rest;
        khz += name + "," + std::to_string(static_cast<int>(std::stod(freq) * 1000)) + rest;
    }
    write(dir / "mhz.csv", mhz);
    write(dir / "khz.csv", khz);
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        const std::string args = std::string(format) + " --decimals 1 --orders 3 '";
        ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, args + (dir / "mhz.csv").string() + "'"), 0);
        const std::string in_mhz = sx_test::slurp(dir / "out.txt");
        ASSERT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, args + (dir / "khz.csv").string() + "'"), 0)
            << sx_test::slurp(dir / "err.txt");
        // The frequencies are written as each file writes them; the margin
        // is the same, 40.0 dB.
        const std::string in_khz = sx_test::slurp(dir / "out.txt");
        EXPECT_NE(in_mhz.find("40.0"), std::string::npos) << in_mhz;
        EXPECT_NE(in_khz.find("40.0"), std::string::npos) << in_khz;
    }
    EXPECT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, "--unit MHz '" + (dir / "khz.csv").string() + "'"), 2);
    EXPECT_EQ(sx_test::slurp(dir / "err.txt"),
              (dir / "khz.csv").string() + ":1: the header gives the frequencies in kHz, --unit MHz\n");

    write(dir / "odd.csv", "name,freq,role,power,threshold,lat,lon,height\nA,152,tx,50000,,51.5,-0.1,30\n"
                           "B,153.2,tx,47,,51.501,-0.1,30\nC,150.8,rx,,,51.5,-0.101,30\nD,150.8,rx,,,-0.1,51.5,30\n");
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        EXPECT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, std::string(format) + " '" + (dir / "odd.csv").string() + "'"), 0);
        const std::string file = (dir / "odd.csv").string();
        EXPECT_EQ(sx_test::slurp(dir / "err.txt"),
                  file + ":2: warning: power '50000' of 'A' is outside what a radio station has (-60 to 100 dBm)\n" +
                      file + ":5: warning: 'D' stands 7056 km from the rest of the site (a position mistyped, lat and "
                             "lon swapped?)\n");
    }
}

// A receiver's threshold from its noise figure moves with --criterion: the
// same hit's margin 4 dB less at -10 than at the default -6, and a given
// threshold does not move.
TEST(SiteInput, CriterionMovesTheThresholdsFromNoiseFigures) {
    const fs::path dir = sx_test::temp_dir();
    write(dir / "site.csv", "name,freq,role,bandwidth,power,x,y,z,nf,threshold\nA,152,tx,,47,0,0,30,,\n"
                            "B,153.2,tx,,47,0,10,30,,\nC,150.8,rx,0.0125,,0,2000,30,8,\nD,150.8,rx,0.0125,,0,2000,31,8,-120\n");
    auto margins = [&](const std::string& criterion) {
        EXPECT_EQ(sx_test::run(STRAYMIX_SCAN_BIN, dir, criterion + " --csv --orders 3 '" + (dir / "site.csv").string() + "'"),
                  0)
            << sx_test::slurp(dir / "err.txt");
        std::vector<double> out;  // C's, then D's
        std::istringstream in(sx_test::slurp(dir / "out.txt"));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
            if (f.at(12) == "im") out.push_back(std::stod(f.at(16)));  // a product's margin, not a tx-noise row's
        }
        return out;
    };
    const auto by_default = margins(""), at_10 = margins("--criterion -10");
    ASSERT_EQ(by_default.size(), 2u);
    ASSERT_EQ(at_10.size(), 2u);
    EXPECT_NEAR(at_10[0] - by_default[0], 4, 0.05);
    EXPECT_NEAR(at_10[1] - by_default[1], 0, 0.05);
}

}  // namespace

#endif
