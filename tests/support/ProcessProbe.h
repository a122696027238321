// What the test process holds right now, read from /proc/self: open descriptors,
// threads, pseudo-terminals, resident memory and CPU time. Used to show that a port
// that opens and closes, or loses its device, leaves nothing behind and goes idle.
// Any thread; every figure is a snapshot.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace ProcessProbe {

// Entries of /proc/self/fd (the descriptor used to list them is not counted).
int OpenDescriptors();
// Descriptors that refer to a pseudo-terminal (/dev/ptmx or /dev/pts/*).
int PseudoTerminalDescriptors();
// Entries of /proc/self/task.
int Threads();
// Resident set size in bytes (/proc/self/statm).
std::size_t ResidentBytes();
// User plus system CPU time of the whole process so far.
std::chrono::microseconds CpuTime();
// The same in milliseconds, for figures compared against a budget.
inline double CpuMilliseconds() { return double(CpuTime().count()) / 1000.0; }
// The process's CPU time while the calling thread's event loop runs for `span` with
// nothing to do but what is already scheduled: next to nothing, unless something spins.
// The loop sleeps between events (no polling), so it adds no CPU of its own.
std::chrono::milliseconds CpuOfIdleEventLoop(std::chrono::milliseconds span);

// Starts and joins one thread. Sanitizer runtimes start a helper thread of their own
// when the process makes its first thread; call this before taking a baseline, so that
// helper is counted in it.
void WarmUpThreads();

// The descriptors and threads at one moment, and how a later moment differs.
struct Resources {
    int Descriptors = 0;
    int PseudoTerminals = 0;
    int ThreadCount = 0;

    static Resources Now();
    bool operator==(const Resources&) const = default;
    std::string Describe() const;
};

}  // namespace ProcessProbe
