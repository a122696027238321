// Two engines wired to each other in memory, on a clock that jumps to the next deadline
// whenever no bytes are on their way: a whole transfer with its timeouts runs in
// microseconds. Each direction goes through a line that may damage, drop or hold bytes.
#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

#include "transfer/TransferEngine.h"

struct EngineLoop {
    using LineFunction = std::function<QByteArray(const QByteArray& chunk, int index)>;

    EngineLoop(transfer::TransferEngine& a, transfer::TransferEngine& b) : A(a), B(b) {}

    transfer::TransferEngine& A;
    transfer::TransferEngine& B;
    LineFunction AToB;  // unset: every byte arrives
    LineFunction BToA;
    // Called before each step, with the step's time; may cancel an engine.
    std::function<void(qint64 now)> BeforeStep;
    // Whether time runs on for an engine's tail after its end (the far side's bytes
    // still on their way are delivered either way).
    bool RunTails = false;
    qint64 Now = 0;
    int Steps = 0;
    int ChunksAToB = 0;
    int ChunksBToA = 0;
    std::vector<transfer::TransferEvent> EventsA;
    std::vector<transfer::TransferEvent> EventsB;

    // Runs until both ended and nothing is left to deliver, or `maxSteps` steps.
    bool Run(int maxSteps = 200000)
    {
        A.Start(Now);
        B.Start(Now);
        for (; Steps < maxSteps; ++Steps) {
            if (BeforeStep)
                BeforeStep(Now);
            Collect();
            const QByteArray ab = A.TakeOutput();
            const QByteArray ba = B.TakeOutput();
            if (!ab.isEmpty() || !ba.isEmpty()) {
                if (!ab.isEmpty()) {
                    A.OutputDrained(Now);
                    B.Receive(AToB ? AToB(ab, ChunksAToB) : ab, Now);
                    ++ChunksAToB;
                }
                if (!ba.isEmpty()) {
                    B.OutputDrained(Now);
                    A.Receive(BToA ? BToA(ba, ChunksBToA) : ba, Now);
                    ++ChunksBToA;
                }
                continue;
            }
            if (A.Finished() && B.Finished() && (!RunTails || (!A.InTail() && !B.InTail())))
                break;
            qint64 next = -1;
            for (const transfer::TransferEngine* e : {&A, &B})
                if (const qint64 deadline = e->NextDeadline();
                    deadline >= 0 && (next < 0 || deadline < next) && (RunTails || !e->Finished()))
                    next = deadline;
            if (next < 0)
                break;  // both wait for each other: stuck
            Now = std::max(Now, next);
            A.Tick(Now);
            B.Tick(Now);
        }
        Collect();
        return A.Finished() && B.Finished();
    }

    void Collect()
    {
        for (auto& e : A.TakeEvents())
            EventsA.push_back(e);
        for (auto& e : B.TakeEvents())
            EventsB.push_back(e);
    }
};

// Timing small enough to read in a test, in the customary proportions.
inline transfer::TransferTiming TestTiming()
{
    transfer::TransferTiming timing;
    timing.RetryMs = 1000;
    timing.StartRetryMs = 300;
    timing.MaxRetries = 10;
    timing.SilenceLimitMs = 6000;
    timing.PurgeQuietMs = 100;
    return timing;
}

inline QByteArray RandomBytes(qsizetype size, uint32_t seed)
{
    QByteArray data(size, Qt::Uninitialized);
    uint32_t x = 2463534242u ^ seed;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x >> 7);
    }
    return data;
}
