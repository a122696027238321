// The integer grammar: never fails on any text, every number it gives reads back from
// its decimal and its hexadecimal forms, and the settings file reads integers by it.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/IntegerText.h"
#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<int32_t> value = ParseIntegerText(text);
    if (value) {
        const QString hex = QString::number(uint32_t(*value), 16);
        if (ParseIntegerText(QString::number(*value)) != value || ParseIntegerText(u'$' + hex) != value
            || ParseIntegerText(QStringLiteral("0X") + hex.toUpper()) != value)
            abort();
    }
    if (ProfileFile::ParseProfileInteger(text, 12345) != value.value_or(12345))
        abort();
    return 0;
}
