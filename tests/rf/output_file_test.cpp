// The output files of both programs (rf/output_file.h): written beside and
// renamed into place, nothing left by a failure, the mode of a plain
// create, links followed, devices written in place, and the clashes
// between outputs, inputs and standard output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/files.h"
#include "rf/output_file.h"
#include "rf/svg.h"

namespace {

namespace fs = std::filesystem;
using rf::OutputError;
using rf::OutputFile;
using sx_test::slurp;
using sx_test::temp_dir;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The names in a directory, hidden ones included.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const OutputError& e) {
        return e.what();
    }
    return "no error";
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Until commit() the old file stands as it was and the new text waits in a
// hidden file beside it; a file never committed leaves nothing.
TEST(OutputFile, TheOldFileStandsUntilTheNewOneIsWhole) {
    const auto dir = temp_dir();
    const auto path = dir / "plan.csv";
    put(path, "old\n");
    {
        OutputFile f(path.string());
        f.write("new ");
        EXPECT_EQ(slurp(path), "old\n");
        ASSERT_EQ(names_in(dir).size(), 2u);
        EXPECT_TRUE(names_in(dir)[0].starts_with(".plan.csv.")) << names_in(dir)[0];
        f.write("text\n");
        f.commit();
        EXPECT_THROW(f.commit(), OutputError);
    }
    EXPECT_EQ(slurp(path), "new text\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"plan.csv"});
    {
        OutputFile f(path.string());
        f.write("abandoned");
    }
    EXPECT_EQ(slurp(path), "new text\n");
    {
        OutputFile f((dir / "never.csv").string());
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"plan.csv"});
}

// A write cut short (here by a file size limit) is reported with the name
// and leaves no file of that name, nor the old one changed.
TEST(OutputFile, AFailedWriteLeavesNothingAndTheOldFileAsItWas) {
    const auto dir = temp_dir();
    rf::svg::Spectrum s;
    s.carriers.push_back({98.9, 0.2, "F1", 0, false});
    s.classes.push_back(rf::svg::order_class(3));
    rf::svg::Picture pic(s);
    for (int i = 0; i < 100'000; ++i) pic.add_mark(98 + i * 2e-5, 0, 0);
    std::ostringstream whole;
    pic.write(whole);
    ASSERT_GT(whole.str().size(), 4096u);

    const auto fresh = dir / "new.svg", old = dir / "old.svg";
    put(old, "old picture");
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 4096;
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<std::string> errors;
    for (const auto& p : {fresh, old})
        errors.push_back(error_of([&] {
            OutputFile f(p.string());
            pic.write([&](std::string_view piece) { f.write(piece); });
            f.commit();
        }));
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(errors[0], fresh.string() + ": File too large");
    EXPECT_EQ(errors[1], old.string() + ": File too large");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"old.svg"});
    EXPECT_EQ(slurp(old), "old picture");

    // Without the limit: the picture's bytes, as into a stream.
    OutputFile f(fresh.string());
    pic.write([&](std::string_view piece) { f.write(piece); });
    f.commit();
    EXPECT_EQ(slurp(fresh), whole.str());
}

// A new file gets 0666 less the umask, as a plain create gives it; an
// existing one keeps its mode, as a plain create leaves it.
TEST(OutputFile, TheModeIsThatOfAPlainCreate) {
    const auto dir = temp_dir();
    const mode_t old_mask = ::umask(027);
    {
        OutputFile f((dir / "new.svg").string());
        f.commit();
    }
    put(dir / "kept.svg", "x");
    fs::permissions(dir / "kept.svg", fs::perms(0604));
    {
        OutputFile f((dir / "kept.svg").string());
        f.commit();
    }
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir / "new.svg"), 0640u);
    EXPECT_EQ(mode_of(dir / "kept.svg"), 0604u);
}

// A link is followed: the file it points to is replaced and the link stays
// a link, also when it points to nothing yet.
TEST(OutputFile, ALinkIsFollowedAndStaysALink) {
    const auto dir = temp_dir();
    fs::create_directories(dir / "sub");
    put(dir / "sub" / "target.csv", "old");
    fs::create_symlink("sub/target.csv", dir / "link.csv");
    fs::create_symlink("sub/later.csv", dir / "dangling.csv");
    for (const char* name : {"link.csv", "dangling.csv"}) {
        OutputFile f((dir / name).string());
        f.write(name);
        f.commit();
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(slurp(dir / "sub" / "target.csv"), "link.csv");
    EXPECT_EQ(slurp(dir / "sub" / "later.csv"), "dangling.csv");
    EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"later.csv", "target.csv"}));
}

// Names that cannot be written fail when opened, before any work, each
// with the name as given and the reason.  Devices are written in place.
TEST(OutputFile, NamesThatCannotBeWrittenFailWhenOpened) {
    const auto dir = temp_dir();
    put(dir / "read-only.csv", "keep");
    fs::permissions(dir / "read-only.csv", fs::perms(0444));
    put(dir / "plain", "");
    fs::create_symlink("loop", dir / "loop");
    const bool root = ::geteuid() == 0;  // who writes over a read-only file
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {dir / "no such dir" / "p.svg", "No such file or directory"},
        {dir, "Is a directory"},
        {dir / "plain" / "p.svg", "Not a directory"},
        {dir / "loop", "Too many levels of symbolic links"},
        {"", "an empty name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { OutputFile f(c.path.string()); }), c.path.string() + ": " + c.reason);
    if (!root) {
        EXPECT_EQ(error_of([&] { OutputFile f((dir / "read-only.csv").string()); }),
                  (dir / "read-only.csv").string() + ": Permission denied");
    }
    {
        OutputFile null("/dev/null");
        null.write("anything");
        null.commit();
    }
    if (fs::exists("/dev/full")) {
        OutputFile full("/dev/full");
        EXPECT_EQ(error_of([&] { full.write(std::string(1 << 16, 'x')); }), "/dev/full: No space left on device");
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Outputs against inputs, standard output and each other, whatever the
// name: the same, ./name, a link, a hard link; a file that does not exist
// yet clashes with another output of the same place.  The null device
// clashes with nothing.
TEST(OutputFile, ClashesAreFoundByTheFileNotTheName) {
    const auto dir = temp_dir();
    put(dir / "site.csv", "name,freq,role\n");
    fs::create_symlink("site.csv", dir / "link.csv");
    fs::create_hard_link(dir / "site.csv", dir / "hard.csv");
    const std::vector<rf::NamedInput> inputs{{(dir / "site.csv").string(), "the file of --fixed"}};
    const struct {
        std::string name;
        bool clash;
    } cases[] = {
        {(dir / "site.csv").string(), true}, {(dir / "." / "site.csv").string(), true},
        {(dir / "link.csv").string(), true}, {(dir / "hard.csv").string(), true},
        {(dir / "other.csv").string(), false}, {"/dev/null", false},
    };
    for (const auto& c : cases) {
        OutputFile f(c.name);
        EXPECT_EQ(rf::output_clash({{&f, "--site"}}, inputs),
                  c.clash ? "--site: " + c.name + " is the file of --fixed" : "")
            << c.name;
    }
    fs::create_directories(dir / "sub");
    OutputFile a((dir / "new.csv").string());
    OutputFile c((dir / "sub" / ".." / "new.csv").string()), null1("/dev/null"), null2("/dev/null");
    EXPECT_EQ(rf::output_clash({{&a, "--site"}, {&c, "--svg"}}, {}),
              "--svg: " + (dir / "sub" / ".." / "new.csv").string() + " is the file of --site");
    EXPECT_EQ(rf::output_clash({{&null1, "--site"}, {&null2, "--svg"}}, {}), "");
}

}  // namespace
