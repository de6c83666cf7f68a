// Every input file of both programs through the real binaries: a
// directory, a missing file, one that fails as it is read and a device of
// NUL bytes each stop the run with the file and the reason (status 2); a
// FIFO and a file of CR line ends read as the file itself; an endless
// standard input stops at its bound.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/input_forms.h"

#if defined(STRAYMIX_SCAN_BIN) && defined(STRAYMIX_PLAN_BIN)

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

// `command` through the shell, its outputs kept in `dir`.
Result run(const std::string& command, const fs::path& dir) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const int raw = std::system((command + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, sx_test::slurp(out), sx_test::slurp(err)};
}

std::string write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

const std::string site_text = "name,freq,role,bandwidth,power\nA,470.1,tx,0.2,30\nB,470.9,tx,0.2,30\nR,471.7,rx,0.2,\n";

// Each input of each program: its command around the file, and a text
// that it reads.
struct Input {
    const char* program;
    std::string before, after;  // the arguments around the file's name
    std::string text;
};

std::vector<Input> inputs(const fs::path& dir) {
    const std::string site = write(dir / "site.csv", site_text);
    const std::string plan = " --iterations 3 --threads 1 --csv";
    return {
        {STRAYMIX_SCAN_BIN, "", "", site_text},
        {STRAYMIX_SCAN_BIN, "--isolation", site, "a,b,isolation\nA,R,60\nB,R,70\nA,B,40\n"},
        {STRAYMIX_PLAN_BIN, "--range 470-476 --tx-tx 0.4" + plan + " --fixed", "", site_text},
        {STRAYMIX_PLAN_BIN, plan + " --groups", "", "name,count,ranges,tx_tx\nmics,3,470-476,0.4\n"},
        {STRAYMIX_PLAN_BIN, "--range 470-476 --tx-tx 0.4 --threshold -80" + plan + " --trace", "",
         "Analyzer\nFreq,Level\n470.0,-90\n470.1,-60\n470.2,-95\n"},
        {STRAYMIX_PLAN_BIN, "--range 470-476 --tx-tx 0.4" + plan + " --exclude-file", "", "# TV\n472-474\n"},
    };
}

std::string prefix(const Input& in) { return fs::path(in.program).filename().string() + ": "; }

std::string command(const Input& in, const std::string& file) {
    return std::string(in.program) + " " + in.before + " '" + file + "' " + in.after;
}

TEST(InputFiles, EveryInputThatCannotBeReadIsNamedWithTheReason) {
    const auto dir = sx_test::temp_dir();
    fs::create_directory(dir / "adir");
    const std::string nul = "a NUL byte (binary data, or text in UTF-16: save it as UTF-8)";
    for (const Input& in : inputs(dir)) {
        SCOPED_TRACE(in.before);
        // The scanner writes a line's error as it stands, the planner after its name.
        const std::string line_prefix = prefix(in) == "straymix-scan: " ? "" : prefix(in);
        const struct {
            std::string file, message;
        } cases[] = {
            {(dir / "adir").string(), prefix(in) + (dir / "adir").string() + ": Is a directory\n"},
            {(dir / "none.csv").string(), prefix(in) + (dir / "none.csv").string() + ": No such file or directory\n"},
            {"/proc/self/mem", prefix(in) + "/proc/self/mem: Input/output error\n"},
            {"/dev/zero", line_prefix + "/dev/zero:1: " + nul + "\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            const Result r = run(command(in, c.file), dir);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, c.message);
            EXPECT_EQ(r.out, "");
        }
    }
}

// A FIFO, standard input ("-" for the planner's files), and the same text
// with CR LF or CR line ends give the output of the file itself.
TEST(InputFiles, FifosStandardInputAndEveryLineEndReadAsTheFile) {
    const auto dir = sx_test::temp_dir();
    for (const Input& in : inputs(dir)) {
        SCOPED_TRACE(in.before);
        const Result file = run(command(in, write(dir / "input.csv", in.text)), dir);
        ASSERT_EQ(file.status, 0) << file.err;
        ASSERT_NE(file.out, "");
        const std::string fifo = (dir / "fifo").string();
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_EQ(run("(cat '" + (dir / "input.csv").string() + "' >'" + fifo + "' &); " + command(in, fifo), dir).out,
                  file.out);
        EXPECT_EQ(run(command(in, "-") + " <'" + (dir / "input.csv").string() + "'", dir).out, file.out);
        for (sx_test::LineEnd e : {sx_test::LineEnd::crlf, sx_test::LineEnd::cr}) {
            SCOPED_TRACE(sx_test::name_of(e));
            const Result other = run(command(in, write(dir / "other.csv", sx_test::with_line_end(in.text, e))), dir);
            EXPECT_EQ(other.status, 0) << other.err;
            EXPECT_EQ(other.out, file.out);
        }
    }
}

// An endless standard input is read as it comes and refused at 256 MiB,
// before memory runs short; the text is never held.
TEST(InputFiles, AnEndlessStandardInputStopsAtItsBound) {
    const auto dir = sx_test::temp_dir();
    const std::string blanks = "yes '                                                               '";
    Result r = run("{ echo name,freq,role; " + blanks + "; } | " STRAYMIX_SCAN_BIN, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "straymix-scan: standard input: larger than 256 MiB\n");
    r = run("yes '# a comment line, over and over again' | " STRAYMIX_PLAN_BIN " --range 470-476 --exclude-file -",
            dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "straymix-plan: standard input: larger than 256 MiB\n");
}

}  // namespace

#endif
