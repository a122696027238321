// A small COM-PORT-OPTION server on a free loopback port, for what a real server on a
// pseudo-terminal cannot show: line errors and breaks it reports, the bytes of our own
// commands (break), flow-control suspend, and a server that never answers SET-CONTROL.
//
// One client at a time, served by a thread of its own: it greets with DO
// COM-PORT-OPTION, WILL and DO BINARY, answers every SET-* and PURGE-DATA with the value
// asked (SET-CONTROL only when AnswersControl), and records every byte the client sent.
// Send() queues raw bytes for the client. A server told to turn clients away says why
// in plain words (or says nothing) and closes, as a server whose port another client
// holds, or whose device is missing, does. Every
// wait is bounded; the destructor stops the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackSocket.h"

class FakeComPortServer {
public:
    explicit FakeComPortServer(bool answersControl = true);
    ~FakeComPortServer();
    FakeComPortServer(const FakeComPortServer&) = delete;
    FakeComPortServer& operator=(const FakeComPortServer&) = delete;

    uint16_t Port() const { return FPort; }
    void Send(std::vector<uint8_t> bytes);
    std::vector<uint8_t> Received();
    // True once the client's bytes so far contain `sequence`.
    bool WaitReceived(const std::vector<uint8_t>& sequence,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Drops the client's connection (a reset network).
    void DropClient();
    // Every client from now on gets `words` (nothing when empty) and is closed at once.
    void TurnAwayWith(std::string words);

private:
    void Serve();
    void Answer(LoopbackSocket& client, std::vector<uint8_t>& pending);

    bool FAnswersControl;
    LoopbackSocket FListener;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDrop{false};
    std::mutex FMutex;
    std::optional<std::string> FTurnAway;  // guarded by FMutex
    std::vector<uint8_t> FReceived;
    std::vector<uint8_t> FOutgoing;
    std::thread FThread;
};
