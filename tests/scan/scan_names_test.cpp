// Station names holding a line break or another control character (a
// quoted CSV field may carry one) in every text output of the real
// program: escaped as the messages show them, so that the table's columns
// hold; CSV and JSON keep quoting and escaping them as they always did.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

#if defined(STRAYMIX_SCAN_BIN)

namespace {

namespace fs = std::filesystem;

// The program's standard output on `file`, in the C locale.
std::string scan_output(const std::string& options, const fs::path& file, const fs::path& dir) {
    const fs::path out = dir / "stdout";
    const std::string command = "LC_ALL=C " STRAYMIX_SCAN_BIN " " + options + " '" + file.string() + "' >'" +
                                out.string() + "' 2>'" + (dir / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n" << sx_test::slurp(dir / "stderr");
    return sx_test::slurp(out);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Three transmitters and two receivers named with a line break, a tab, an
// escape and a SOH, their products hitting both receivers; with powers (a
// levelled report) or with a receiver of an IF (named with a DEL), whose
// image window 2·North − red hits, in a section of its own.
std::string site_text(bool levelled, bool with_if) {
    std::string s = std::string("name,freq,role,bandwidth") + (levelled ? ",power" : "") + (with_if ? ",if" : "") + "\n";
    auto row = [&](const char* name, const char* freq, const char* role, bool has_if) {
        s += std::string("\"") + name + "\"," + freq + "," + role + ",0.2" + (levelled ? (role[0] == 't' ? ",30" : ",") : "") +
             (with_if ? (has_if ? ",10.7" : ",") : "") + "\n";
    };
    row("North\nmast", "100.0", "tx", false);
    row("East\tside", "100.5", "tx", false);
    row("\x1b[31mred", "101.5", "tx", false);
    row("Link\x01RX", "99.5", "rx", false);
    row("plain", "101.0", "rx", false);
    if (with_if) row("Li\x7fnk", "119.9", "rx", true);
    return s;
}

TEST(ScanNames, ControlCharactersEscapedInEveryTextOutput) {
    const fs::path dir = sx_test::temp_dir();
    const struct {
        bool levelled, with_if;
        const char* options;
        std::vector<std::string> shown;  // names as the output shows them
    } cases[] = {
        {false, false, "", {"North\\nmast", "East\\tside", "\\x1b[31mred", "Link\\x01RX"}},
        {false, false, "--summary", {"Link\\x01RX", "East\\tside"}},
        {false, false, "--victims all --min-spacing 1", {"North\\nmast", "\\x1b[31mred", "Link\\x01RX"}},
        {false, true, "", {"Li\\x7fnk", "North\\nmast", "East\\tside"}},
        {true, false, "", {"North\\nmast", "Link\\x01RX"}},
        {true, false, "--summary", {"Link\\x01RX"}},
        {true, false, "--victims all --min-spacing 1", {"North\\nmast", "\\x1b[31mred", "Link\\x01RX"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.levelled ? "levelled" : "unlevelled") << (c.with_if ? ", IF" : "")
                                        << ", options '" << c.options << "'");
        const fs::path file = dir / "site.csv";
        std::ofstream(file, std::ios::binary) << site_text(c.levelled, c.with_if);
        const std::string out = scan_output(c.options, file, dir);
        EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](char ch) {
            const auto u = static_cast<unsigned char>(ch);
            return (u < 0x20 && ch != '\n') || u == 0x7f;
        })) << out;
        for (const std::string& name : c.shown) EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
        if (c.levelled || std::string(c.options) == "--summary") continue;
        // The table's head and its lines, up to the blank line after them,
        // are of one length, but for the flag of a self hit: every column
        // in its place, one line a hit.
        const auto lines = lines_of(out);
        const auto end = std::find(lines.begin(), lines.end(), "");
        ASSERT_GT(end - lines.begin(), 1);
        for (auto l = lines.begin(); l != end; ++l) {
            const std::string line = l->ends_with("  self") ? l->substr(0, l->size() - 6) : *l;
            EXPECT_EQ(line.size(), lines.front().size()) << *l;
        }
    }
    // CSV quotes the name whole, JSON escapes it (\u000a): as before.
    const fs::path file = dir / "site.csv";
    std::ofstream(file, std::ios::binary) << site_text(false, false);
    EXPECT_NE(scan_output("--csv", file, dir).find("\"North\nmast\""), std::string::npos);
    EXPECT_NE(scan_output("--json", file, dir).find("North\\u000amast"), std::string::npos);
}

}  // namespace

#endif
