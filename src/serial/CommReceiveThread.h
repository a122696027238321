// The receive worker: waits for port events and reports them to the user-interface
// thread, after each wake-up in this order: line errors, break, received characters.
// It reads no data; each report returns only after the user-interface thread has
// handled it, so the next wait starts after OnReceive has fetched the bytes. A wait that
// fails without a termination request means the device went away: the worker marks
// the session (CommShared::DeviceLost), reports it once and sleeps until Close.
#pragma once

#include "serial/CommWorker.h"

class TCommReceiveThread : public CommWorker {
public:
    using CommWorker::CommWorker;
    ~TCommReceiveThread() override { Join(); }

protected:
    void Execute() override;
};
