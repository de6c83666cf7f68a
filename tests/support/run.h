// A program run as a shell runs it, for the tests that go through the real
// binaries: its standard output and error in out.txt and err.txt of a
// directory, its exit status (128 + the signal that ended it).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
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

}  // namespace sx_test
