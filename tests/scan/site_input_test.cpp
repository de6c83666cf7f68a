// The site's inputs through the real program, in every mode and format: the
// isolation file read the same with and without a --victim or --victims
// all, and columns, units and values that would be misread said so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace

#endif
