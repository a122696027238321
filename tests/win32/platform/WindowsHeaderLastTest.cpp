// The driver and component headers before <windows.h>: the system's macros, defined
// after the constants, must not clash with them.
#include <gtest/gtest.h>

#include "platform/CommDriver.h"
#include "serial/CommX.h"

#include <windows.h>

static_assert(NOPARITY == 0 && EVENPARITY == 2 && TWOSTOPBITS == 2);
static_assert(EV_RXCHAR == 0x0001 && PURGE_RXCLEAR == 0x0008 && MAXDWORD == 0xFFFFFFFFu);

TEST(WindowsHeaderOrder, SystemHeaderLast)
{
    // Here the name is the system's own handle again.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(INVALID_HANDLE_VALUE), INT_PTR(-1));
    EXPECT_FALSE(TCommX().IsOpen());
}
