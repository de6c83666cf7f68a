// How a run of straymix-scan holds its memory: the heap's settings, the
// limit of the address space (ulimit -v) and the share of it that the hits
// held at once may take.
#pragma once

#include <cstddef>

namespace scan::command {

// The limit of the address space (ulimit -v) in bytes, 0 for none.
std::size_t address_limit();

// The heap set for a run (see run_memory.cpp), before the work.
void keep_memory();

// The hits held at once: within a limit of the address space, a share of
// it; 0 when there is no such limit, and the search chooses.
std::size_t hit_budget();
// The same for a levelled search, `windows` when its receivers come with
// their response windows.
std::size_t levelled_budget(bool windows);

}  // namespace scan::command
