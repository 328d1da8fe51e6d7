// The semi-real random generator's ties to the platform: the counter it
// times its probes with and the temporary-path query its allocation installs
// both come through here, so that tests can put stand-ins in their place.
#pragma once

#include <cstdint>

namespace qelkit::srr {

uint64_t counter();
uint32_t tempPath(char* buf, uint32_t length);

}  // namespace qelkit::srr

namespace qelkit::testhook {

// Replace the performance counter and the temporary-path query (the
// platform's contract, see platform.h) for every generator; null restores the
// platform's own. Tests only; nothing in the library sets them.
using CounterFunction = uint64_t (*)();
using TempPathFunction = uint32_t (*)(char* buf, uint32_t length);
void setPerformanceCounter(CounterFunction counter);
void setTempPathQuery(TempPathFunction query);

}  // namespace qelkit::testhook
