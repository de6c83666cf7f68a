// What both command-line programs do once their options are read and before
// any work: refuse a closed standard output, answer --help and --version,
// and catch interrupts.
#pragma once

#include <optional>

namespace rf {

struct ProgramStart {
    const char* name;       // "straymix-scan", the prefix of its messages
    const char* help_text;  // written for --help
    const char* version;    // written after the name for --version
    bool asks_help = false;
    bool asks_version = false;
};

// The exit status when the program is done before its work (help or
// version written: 0; standard output closed: 2, said on standard error);
// nothing when the work goes on, interrupts then caught.
std::optional<int> start_program(const ProgramStart& start);

}  // namespace rf
