// <windows.h> before the driver and component headers: their constants give way to
// the system's macros, which must carry the same values.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/CommDriver.h"
#include "serial/CommX.h"

static_assert(NOPARITY == 0 && ODDPARITY == 1 && EVENPARITY == 2);
static_assert(ONESTOPBIT == 0 && ONE5STOPBITS == 1 && TWOSTOPBITS == 2);
static_assert(EV_RXCHAR == 0x0001 && EV_BREAK == 0x0040 && EV_ERR == 0x0080);
static_assert(PURGE_TXABORT == 0x0001 && PURGE_RXABORT == 0x0002 && PURGE_TXCLEAR == 0x0004 && PURGE_RXCLEAR == 0x0008);
static_assert(CE_OVERRUN == 0x0002 && CE_RXPARITY == 0x0004 && CE_FRAME == 0x0008);
static_assert(MAXDWORD == 0xFFFFFFFFu);
static_assert(RTS_CONTROL_TOGGLE == 3 && DTR_CONTROL_HANDSHAKE == 2);

TEST(WindowsHeaderOrder, SystemHeaderFirst)
{
    // The component's handle stays a number even where the system's pointer macro came first.
    EXPECT_EQ(INVALID_HANDLE_VALUE, 0xFFFFFFFFu);
    EXPECT_FALSE(TCommX().IsOpen());
}
