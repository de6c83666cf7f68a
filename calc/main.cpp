// straymix: the calculator on the real terminal.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "calc/straymix.h"
#include "toolkit/console/console.h"

// Answers --version and --help on plain standard output before the terminal is started, then runs
// the calculator between term::start and term::stop. The exit status is 0 after a normal run, 1
// when the terminal cannot start or an exception ends the run, and 2 for wrong arguments.
int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("straymix %s\n", STRAYMIX_VERSION);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::printf(
                "Usage: straymix\n"
                "Calculates the 2nd-, 3rd- and 5th-order intermodulation products of two\n"
                "frequencies F1 and F2 on an 80x25 form, and with F1 and an observed product\n"
                "F3 finds the F2 that would produce it.  Keys at the prompt:\n"
                "  1, 2, 3   enter F1, F2, or F3 (then arrows move F3 through the products)\n"
                "  C         clear the values          L   write a label line\n"
                "  S         save the screen as text   I   help pages (also ? and /)\n"
                "  V         identification            Q   quit (also Enter and Esc)\n"
                "See straymix(1).\n");
            return 0;
        }
        // Each option counts only when it stands alone, so --help with a second argument ends up
        // here too.
        std::fprintf(stderr, "usage: straymix [--help | --version]\n");
        return 2;
    }
    std::string err;
    if (!con::term::start(err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    try {
        calc::run();
    } catch (const std::exception& e) {
        // Stopping comes first, so that the message is written once the terminal session is over.
        con::term::stop();
        std::fprintf(stderr, "straymix: %s\n", e.what());
        return 1;
    }
    con::term::stop();
    return 0;
}
