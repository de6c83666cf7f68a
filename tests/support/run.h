// A program run as a shell runs it, for the tests that go through the real
// binaries: its standard output and error in out.txt and err.txt of a
// directory, its exit status (128 + the signal that ended it).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace sx_test {

// `limit` runs it in a shell with that ulimit first (such as "-v 262144").
inline int run(const std::string& program, const std::filesystem::path& dir, const std::string& args,
               const std::string& limit = "") {
    std::string cmd = program + " " + args + " >'" + (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    if (!limit.empty()) cmd = "bash -c \"ulimit " + limit + " && exec " + cmd + "\"";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Standard error without the planner's progress lines ("straymix-plan:
// 1 s: 22 channels so far"), which a run slowed by a loaded machine writes
// once it passes a second: what else it says must not depend on that.
inline std::string without_progress(const std::string& err) {
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        std::size_t digits = colon == std::string::npos ? 0 : colon + 2;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        const bool progress = colon != std::string::npos && digits > colon + 2 && line.compare(digits, 4, " s: ") == 0;
        if (!progress) kept += line + "\n";
    }
    return kept;
}

}  // namespace sx_test
