// Fuzzes the planner's fixed site: the site file read as the planner reads
// it (from its descriptor, as --fixed names it) and turned into ticks with
// the range and the raster around it, each fixed station's tick within
// the limit and its frequency's, the candidates that its receivers leave
// in order, and the check of a set of one with the fixed transmitters.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/inputs.h"
#include "plan/build.h"
#include "plan/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fixed", 0);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) fuzz::fail("fixed", "no memory file");
    // The raster sets the tick with the site's decimals: the finest of them
    // meets the ticks' limit soonest.
    static const char* const steps[] = {"0.025", "1", "0.001", "0.000001", "0.000000001"};
    plan::Options o;
    o.ranges = {size > 1 && data[1] & 1 ? "1000000-1000000.01" : "470-470.5"};
    o.step = steps[(size > 0 ? data[0] : 0) % 5];
    o.tx_tx = "0.01";  // no wider than the narrow range: a guard wider is an error before the checks
    o.im3 = "0.01";
    o.fixed_file = "/proc/self/fd/" + std::to_string(fd);
    try {
        const plan::Setup setup = plan::build_problem(o);
        const plan::Problem& p = setup.problem;
        for (const auto* list : {&p.fixed_tx, &p.fixed_rx})
            for (const plan::FixedStation& s : *list)
                if (s.freq < 0 || s.freq >= plan::max_ticks || std::llround(s.exact * p.scale) != s.freq)
                    fuzz::fail("fixed", "a station's tick out of range");
        for (const plan::Group& g : p.groups) {
            for (std::size_t i = 1; i < g.candidates.size(); ++i)
                if (g.candidates[i - 1] >= g.candidates[i]) fuzz::fail("fixed", "candidates out of order");
            if (!g.candidates.empty()) plan::check_plan(p, {plan::Chosen{0, g.candidates.front()}});
        }
    } catch (const plan::UsageError&) {
    } catch (const rf::InputError&) {
    } catch (const rf::FileError&) {
    }
    ::close(fd);
    return 0;
}
