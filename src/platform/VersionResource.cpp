/*
 * Decodes a looked-up version value as text or as translation entries.
 */
#include "platform/VersionResource.h"

QString TVersionValue::Text() const
{
    return IsText ? QString::fromUtf8(Data) : QString();
}

QList<uint32_t> TVersionValue::Translations() const
{
    QList<uint32_t> entries;
    if (IsText)
        return entries;
    // One to three leftover bytes are ignored.
    for (qsizetype at = 0; at + 4 <= Data.size(); at += 4) {
        uint32_t entry = 0;
        // Low byte first: 09 04 B0 04 gives 0x04B00409.
        for (int i = 0; i < 4; ++i)
            entry |= uint32_t(uint8_t(Data[at + i])) << (8 * i);
        entries.append(entry);
    }
    return entries;
}
