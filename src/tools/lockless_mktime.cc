// zorvek-scan's readers convert the stored local times of archive members
// with mktime, libarchive's among them, on every core at once. The C
// library's mktime takes its zone lock several times a call, and on a
// collection of ZIPs the threads spent more time waiting for it than
// reading. Defined in the program, this mktime is the one the libraries
// bind to; it gives the same answers (io/local_time.h). zorvek-scan never
// changes its time zone while it runs.
#include <ctime>

#include "io/local_time.h"

// The C library's header names the parameter with a reserved name.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
std::time_t mktime(std::tm* local) noexcept { return zorvek::mktimeWithoutLock(local); }
