// A device that floods: a thread on a pseudo-terminal's master end that writes a
// pseudo-random byte stream as fast as the port takes it and reads whatever the port
// sends. Used by the open/close storms and the soak.
//
// The stream is a pure function of a seed and the byte's position (StreamBytes), so a
// receiver can check every byte it got, in order, without the device keeping a copy.
//
// Threads. Start, Stop and the destructor belong to the thread that made the object;
// the counters may be read from any thread; the sink runs on the device's thread.
// The master descriptor must stay open until Stop() has returned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <QByteArray>

// Bytes [from, from + count) of the stream with `seed`.
QByteArray StreamBytes(uint64_t seed, uint64_t from, std::size_t count);

class FloodingDevice {
public:
    // Gets every byte the port sent, in order, on the device's thread.
    using Sink = std::function<void(const uint8_t* data, std::size_t length)>;

    // `masterFd` is the pty master (non-blocking). Nothing runs before Start().
    FloodingDevice(int masterFd, uint64_t seed, Sink sink = nullptr);
    ~FloodingDevice();  // stops
    FloodingDevice(const FloodingDevice&) = delete;
    FloodingDevice& operator=(const FloodingDevice&) = delete;

    void Start();
    // Ends the thread; the counters stay readable.
    void Stop();
    // Stops writing once `total` bytes of the stream have been written (0: no limit).
    void LimitTo(uint64_t total) { FLimit = total; }

    uint64_t Seed() const { return FSeed; }
    // Bytes of the stream written to the port so far.
    uint64_t Sent() const { return FSent.load(); }
    // Bytes read from the port so far.
    uint64_t Received() const { return FReceived.load(); }

private:
    void Run();
    void WriteSome();
    bool ReadSome();

    const int FMaster;
    const uint64_t FSeed;
    Sink FSink;
    int FStopFd = -1;
    std::thread FThread;
    std::atomic<uint64_t> FLimit{0};
    std::atomic<uint64_t> FSent{0};
    std::atomic<uint64_t> FReceived{0};
};
