// The version-information reader on damaged program files and blocks: no crash, no
// read outside the data, no unbounded allocation.
#include <QBuffer>
#include <QByteArray>
#include <cstdint>

#include "platform/VersionResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&image);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray found = ReadVersionBlock(buffer);
    for (const QByteArray& block : {found, image}) {
        TVersionValue value;
        VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value);
        (void)value.Translations();
        VerQueryValue(block, QStringLiteral("\\StringFileInfo\\041103A4\\FileVersion"), value);
        (void)value.Text();
    }
    return 0;
}
