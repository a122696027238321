// The transmit worker: takes blocks from the session's queue in order and writes them to
// the port, one blocking device write at a time, counting each block off exactly once
// whatever becomes of it. For the half-duplex flow controls it switches RTS around
// each batch (the blocks it finds queued between two waits).
//
// While ClearTrans runs (CommShared::Clearing) and after termination is requested,
// queued blocks are discarded and counted off without being written.
#pragma once

#include "serial/CommWorker.h"

class TCommTransThread : public CommWorker {
public:
    using CommWorker::CommWorker;
    ~TCommTransThread() override { Join(); }

    // The half-duplex helpers; they read the session's FlowCtrl each time they run.
    void BeginSend();
    void EndSend();

protected:
    void Execute() override;

private:
    bool StopWriting() const;
    void WriteBlock(const TransQueue::Block& block);
};
