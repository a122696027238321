// Integer reading: never fails on any text, and every number it gives reads back from
// its decimal form.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<int32_t> value = ParseFormInteger(text)) {
        if (ParseFormInteger(QString::number(*value)) != value)
            abort();
    }
    const int profile = ProfileFile::ParseProfileInteger(text, 12345);
    if (profile != 12345 && ParseFormInteger(QString::number(profile)) != profile)
        abort();
    return 0;
}
