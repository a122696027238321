// The system's own code page 932 conversion of one double-byte character, from which
// CodePage932 builds its table once. One implementation per OS backend: Qt's ICU
// codec "windows-31j" on Linux, MultiByteToWideChar and WideCharToMultiByte with code
// page 932 on Windows (installed on every Windows, whatever its own code page). Both
// follow Microsoft's table. Any thread.
#pragma once

#include <cstdint>

namespace CodePage932System {

// The one character of the pair lead, trail; 0 (or U+FFFD) when the pair is no
// character.
char16_t DecodePair(uint8_t lead, uint8_t trail);

// The pair the system encodes the character to (lead << 8 | trail); 0 when it has no
// double-byte form.
uint16_t EncodeToPair(char16_t c);

}  // namespace CodePage932System
