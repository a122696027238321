// Helpers of the remote-port tests: a component whose COM<n> is a remote address, and
// a collector of what the component receives.
#pragma once

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "platform/net/NetCommDriver.h"
#include "serial/CommX.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

// Wide: these tests also run under sanitizers on a loaded machine.
constexpr std::chrono::milliseconds LongWait = std::chrono::seconds(60);

// A driver that gives COM<portNo> to `address` and every other number to the local driver.
inline std::shared_ptr<CommDriver> RemoteDriver(int portNo, const QString& address, NetOpenOptions options = {})
{
    const std::optional<RemoteAddress> parsed = ParseRemoteAddress(address).Address;
    EXPECT_TRUE(parsed) << address.toStdString();
    return std::make_shared<RemoteAwareCommDriver>(
        DefaultCommDriver(),
        [portNo, parsed](int n) { return n == portNo ? parsed : std::nullopt; }, std::move(options));
}

inline RemoteAddress Address(const QString& text)
{
    return ParseRemoteAddress(text).Address.value_or(RemoteAddress{});
}

// Deterministic bytes in which every value 0x00 to 0xFF occurs.
inline QByteArray EveryByteValuePattern(int size, uint32_t seed)
{
    QByteArray data(size, 0);
    uint32_t x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(i < 256 ? i : x);
    }
    return data;
}

// Everything the component reports through OnReceive, read at once.
inline void CollectInto(TCommX& comm, QByteArray& received)
{
    comm.OnReceive = [&received](TCustomCommX* sender, int size) {
        QByteArray buffer(size, 0);
        const int n = sender->Read(buffer.data(), size);
        if (n > 0)
            received.append(buffer.constData(), n);
    };
}

// The cause-and-remedy text of a failed Open (the error's detail).
inline QString OpenFailureDetail(TCommX& comm)
{
    try {
        comm.Open();
    } catch (const ECommError& e) {
        return e.Detail();
    }
    return QStringLiteral("<opened>");
}
