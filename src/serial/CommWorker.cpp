/*
 * Runs Execute on its own thread, flags its return, and joins at most once however often Join is
 * called.
 */
#include "serial/CommWorker.h"

#include <chrono>

CommWorker::~CommWorker()
{
    Join();
}

void CommWorker::Start()
{
    FThread = std::thread([this] {
        Execute();
        FFinished = true;
    });
}

void CommWorker::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
