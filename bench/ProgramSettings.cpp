// Every benchmark program runs under the settings the program itself starts
// with, so that the engine and the peers beside it (Clipper, GEOS, fwrite)
// are measured in the process the user gets. The allocator's thresholds
// matter most: under the C library's defaults a repeated large job maps and
// faults in its growing tables on every run.
#include "Core/Object/Memory.h"

namespace {

struct ProgramSettings {
    ProgramSettings() { iw::SetAllocatorThresholds(); }
};

const ProgramSettings settings;

}  // namespace
