// Helpers of the serial component tests: waits on conditions with a deadline (running
// the event loop meanwhile), the message an operation raises, and a fixture with a
// component on a scripted driver.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

#include "serial/CommX.h"
#include "support/ScriptedCommDriver.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

// Runs the event loop for `span`: a real pause, see PauseFor.
inline void RunEvents(std::chrono::milliseconds span)
{
    PauseFor(span);
}

// The message of the ECommError `action` raises, or a note that it raised none.
inline QString RaisedMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ECommError& e) {
        return e.Message();
    }
    return QStringLiteral("<no ECommError>");
}

// The ECommError `action` raises (message, code and open cause together), or nothing.
inline std::optional<ECommError> RaisedFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ECommError& e) {
        return e;
    }
    return std::nullopt;
}

// Runs `action` from the event loop after `delay` (inside whatever wait is running).
inline void Later(std::chrono::milliseconds delay, std::function<void()> action)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(action));
}

inline double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class ScriptedCommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Driver = std::make_shared<ScriptedCommDriver>();
        Comm = std::make_unique<TCommX>(nullptr, Driver);
    }

    void TearDown() override { Comm.reset(); }

    // Opens the port and returns its device.
    std::shared_ptr<ScriptedCommDevice> OpenPort()
    {
        Comm->Open();
        return Driver->LastDevice();
    }

    bool WaitNothingPending() { return WaitUntil([&] { return Comm->TransPending() == 0; }); }

    std::shared_ptr<ScriptedCommDriver> Driver;
    std::unique_ptr<TCommX> Comm;
};
