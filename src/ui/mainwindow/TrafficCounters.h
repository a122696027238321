// The two byte counts the status bar shows ("RX: n", "TX: n"): every byte read from the
// port, and every byte the port took for sending. The window owns one; the parts that
// receive and send add to it, the clear commands reset it.
//
// User-interface thread only. Each count is a 32-bit count that wraps past 2^31 - 1 to
// negative numbers, as the status bar has always shown it after a long session.
#pragma once

#include <cstdint>

class TTrafficCounters {
public:
    int Received() const { return FReceived; }
    int Transmitted() const { return FTransmitted; }

    void AddReceived(int64_t bytes) { FReceived = Wrapped(FReceived, bytes); }
    void AddTransmitted(int64_t bytes) { FTransmitted = Wrapped(FTransmitted, bytes); }
    void ClearReceived() { FReceived = 0; }
    void ClearTransmitted() { FTransmitted = 0; }

private:
    static int Wrapped(int count, int64_t bytes) { return int(uint32_t(count) + uint32_t(bytes)); }

    int FReceived = 0;
    int FTransmitted = 0;
};
