/*
 * Reads the process's peak resident memory through getrusage, giving 0 if the call fails.
 */
#include <sys/resource.h>

#include "engine/FrameStats.h"

namespace km {

uint64_t PeakResidentBytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024u;  // kilobytes on Linux
}

}  // namespace km
