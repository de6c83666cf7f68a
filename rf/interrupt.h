// Interrupts (SIGINT, SIGTERM) for the command-line programs: the first asks
// the run to stop and keep what it found, a second ends it at once.  Also
// the registry of the temporary files that such an end removes.
#pragma once

namespace rf {

// Installs the handlers, but for a signal ignored from the start.  The
// first signal only raises a flag that the work polls (interrupted()); a
// second one removes the registered temporary files and ends the process
// with _exit(128 + signal).
void catch_interrupts();

// Whether a signal has asked the run to stop.
bool interrupted();
// The exit status of a run that stopped for it: 128 + the first signal
// (130 for SIGINT, 143 for SIGTERM); 0 when none came.
int interrupted_status();

// A temporary file that an immediate end must not leave behind: its path
// is copied into a fixed table the signal handler can read.  Returns the
// slot for forget_temporary(), or -1 when the path is too long or the table
// is full (the file is then left by such an end, nothing else changes).
int register_temporary(const char* path);
void forget_temporary(int slot);

// Thrown where long work polls for an interrupt: the work ends there, and
// what it wrote stays written.
struct Interrupted {};
inline void stop_if_interrupted() {
    if (interrupted()) throw Interrupted{};
}

}  // namespace rf
