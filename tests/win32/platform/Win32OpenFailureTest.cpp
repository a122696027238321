// Why a COM port would not open on Windows: each error code CreateFile gives for a port
// has its cause, the system's own message comes without its line end, and the driver
// tells the cause of a real failed open (a port number nothing answers to, and no port
// chosen at all).
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/OpenFailure.h"
#include "platform/win32/Win32CommDriver.h"

namespace {

// A number no test port or Wine's own mapping uses.
constexpr int AbsentPort = 200;

TEST(Win32OpenFailure, EachErrorCodeHasItsCause)
{
    const struct {
        DWORD Error;
        OpenFailureCause Cause;
    } cases[] = {
        // The system opens a port for one program at a time: another program's hold
        // reads as a denied access.
        {ERROR_ACCESS_DENIED, OpenFailureCause::InUse},
        {ERROR_SHARING_VIOLATION, OpenFailureCause::InUse},
        {ERROR_BUSY, OpenFailureCause::InUse},
        {ERROR_PRIVILEGE_NOT_HELD, OpenFailureCause::NoPermission},
        {ERROR_FILE_NOT_FOUND, OpenFailureCause::NotPresent},
        {ERROR_PATH_NOT_FOUND, OpenFailureCause::NotPresent},
        {ERROR_DEVICE_NOT_CONNECTED, OpenFailureCause::NotPresent},
        {ERROR_DEV_NOT_EXIST, OpenFailureCause::NotPresent},
        {ERROR_GEN_FAILURE, OpenFailureCause::Other},
        {ERROR_INVALID_PARAMETER, OpenFailureCause::Other},
        {ERROR_NOT_ENOUGH_MEMORY, OpenFailureCause::Other},
    };
    for (const auto& c : cases) {
        const OpenFailure failure = DiagnoseOpenFailure(int(c.Error), QStringLiteral("COM7"));
        EXPECT_EQ(failure.Cause, c.Cause) << c.Error;
        EXPECT_EQ(failure.Error, int(c.Error));
        EXPECT_EQ(failure.Device, "COM7");
        EXPECT_FALSE(failure.SystemMessage.isEmpty()) << c.Error;
        EXPECT_EQ(failure.SystemMessage, failure.SystemMessage.trimmed()) << c.Error;
        // No ports folder on Windows: a missing port names no link.
        EXPECT_FALSE(failure.PortsMayBeLinks);
        EXPECT_TRUE(failure.Group.isEmpty());
        EXPECT_EQ(failure.HolderPid, 0);
    }
}

TEST(Win32OpenFailure, ACodeWithoutSystemTextIsNamedByItsNumber)
{
    constexpr DWORD Unknown = 0x2FFFFFFF;
    EXPECT_EQ(DiagnoseOpenFailure(int(Unknown), QStringLiteral("COM3")).SystemMessage,
              QStringLiteral("error %1").arg(Unknown));
}

TEST(Win32OpenFailure, TheDriverTellsWhyAPortDidNotOpen)
{
    Win32CommDriver driver;
    OpenFailure failure;
    EXPECT_FALSE(driver.OpenExplained(AbsentPort, failure));
    EXPECT_EQ(failure.Cause, OpenFailureCause::NotPresent) << failure.Error << " " << failure.SystemMessage.toStdString();
    EXPECT_EQ(failure.Device, QStringLiteral("COM%1").arg(AbsentPort));

    for (int portNo : {-1, 0}) {
        EXPECT_FALSE(driver.OpenExplained(portNo, failure));
        EXPECT_EQ(failure.Cause, OpenFailureCause::NoPortChosen) << portNo;
        EXPECT_TRUE(failure.Device.isEmpty());
    }
}

}  // namespace
