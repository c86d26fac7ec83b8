// What the test process holds, read from /proc: its open descriptors, and the peak of its
// resident memory since the last reset.
#pragma once

#include <cstdint>

// Entries in /proc/self/fd (the directory's own descriptor not counted).
int OpenDescriptors();
// Starts the peak of resident memory afresh at the current size (Linux 4.0 and later).
void ResetPeakMemory();
// The peak of resident memory since the last reset (VmHWM), and the size now (VmRSS), in KiB.
std::int64_t PeakMemoryKib();
std::int64_t ResidentMemoryKib();
