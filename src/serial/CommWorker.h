// The common frame of the two port workers: a std::thread running Execute() on a shared
// session, a flag that tells when it has ended, and a join for whoever keeps it.
//
// A worker is never stopped by force: its owner requests termination through the
// session and joins it later (at the next Open or at the latest when the component is
// destroyed), so a worker has always finished before its object goes away.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "serial/CommShared.h"

class CommWorker {
public:
    explicit CommWorker(std::shared_ptr<CommShared> shared) : FShared(std::move(shared)) {}
    // Derived classes join in their own destructor, before their part is gone.
    virtual ~CommWorker();

    CommWorker(const CommWorker&) = delete;
    CommWorker& operator=(const CommWorker&) = delete;

    // Starts the thread; throws std::system_error when it cannot be created.
    void Start();
    // True once Execute() has returned (joining is then immediate).
    bool Finished() const { return FFinished.load(); }
    void Join();

protected:
    // Each worker rests this long after its loop ends, before its thread goes away.
    static constexpr int TailPauseMs = 100;

    virtual void Execute() = 0;
    CommShared& Shared() const { return *FShared; }

private:
    std::shared_ptr<CommShared> FShared;
    std::thread FThread;
    std::atomic<bool> FFinished{false};
};

// Sleeps `ms` milliseconds (nothing for 0 or less).
void SleepMs(int ms);
