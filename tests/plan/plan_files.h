// What the planner's tests of its inputs share: a file written in a test's
// own directory, a problem built from the arguments as the program builds
// it, and the message a build stops with.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/options.h"

namespace plan_test {

inline plan::Setup build(const std::vector<std::string>& args) { return plan::build_problem(plan::parse_args(args)); }

inline std::string write(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    auto path = dir / name;
    std::ofstream(path) << text;
    return path.string();
}

// The message of the error a build stops with; "" for none.
inline std::string error_of(const std::vector<std::string>& args) {
    try {
        build(args);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace plan_test
