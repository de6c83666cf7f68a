// Files for the tests that write them: a directory of its own for each
// test, a file read back whole, a test run inside a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace sx_test {

// A directory of its own for each test that writes files.
inline std::filesystem::path temp_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* base = std::getenv("STRAYMIX_TEST_TMP");
    auto dir = (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
               ("straymix-test-" + std::string(info->test_suite_name()) + "-" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Captures open their names relative to the working directory: a test that
// writes them works inside a fresh directory of its own, holding the given
// subdirectories (to stand for names that are directories).
struct InTempDir {
    std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::path dir = temp_dir();
    explicit InTempDir(std::initializer_list<const char*> subdirs = {}) {
        for (const char* sub : subdirs) std::filesystem::create_directories(dir / sub);
        std::filesystem::current_path(dir);
    }
    ~InTempDir() {
        std::filesystem::current_path(home);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;
};

}  // namespace sx_test
