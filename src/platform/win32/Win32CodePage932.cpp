// Code page 932 through the system's own conversion functions, which know the code
// page on every Windows whatever the machine's ANSI code page is.
#include "platform/CodePage932System.h"

#include <windows.h>

namespace CodePage932System {

namespace {
constexpr UINT kCodePage = 932;
}

char16_t DecodePair(uint8_t lead, uint8_t trail)
{
    const char pair[2] = {char(lead), char(trail)};
    wchar_t text[2] = {};
    const int count = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, pair, 2, text, 2);
    return count == 1 ? char16_t(text[0]) : char16_t(0);
}

uint16_t EncodeToPair(char16_t c)
{
    const wchar_t text[1] = {wchar_t(c)};
    char bytes[4] = {};
    BOOL lossy = FALSE;
    const int count = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text, 1, bytes, sizeof(bytes), nullptr, &lossy);
    if (count != 2 || lossy)
        return 0;
    return uint16_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]));
}

}  // namespace CodePage932System
