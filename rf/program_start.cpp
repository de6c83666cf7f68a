// The start that both command-line programs share (program_start.h).
#include "rf/program_start.h"

#include <cstdio>

#include "rf/interrupt.h"
#include "rf/output_file.h"

namespace rf {

std::optional<int> start_program(const ProgramStart& start) {
    // Before anything is opened: the first file would take standard
    // output's descriptor, and the report with it.
    if (!stdout_open()) {
        std::fprintf(stderr, "%s: standard output is closed\n", start.name);
        return 2;
    }
    if (start.asks_help) {
        std::fputs(start.help_text, stdout);
        return 0;
    }
    if (start.asks_version) {
        std::printf("%s %s\n", start.name, start.version);
        return 0;
    }
    catch_interrupts();
    return std::nullopt;
}

}  // namespace rf
