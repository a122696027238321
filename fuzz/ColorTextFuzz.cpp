// Colour text: any text either reads as a colour or raises the conversion error, and
// every colour's written form reads back as that colour.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ColorNames.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TColor color = StringToColor(text);
        if (StringToColor(ColorToString(color)) != color)
            abort();
    } catch (const EConvertError&) {
    }
    if (size >= 4) {
        TColor color;
        std::memcpy(&color, data, sizeof color);
        if (StringToColor(ColorToString(color)) != color)
            abort();
    }
    return 0;
}
