// The settings-file rules on arbitrary file contents: reading never fails, and a key
// written can always be read back with the value written.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[][2] = {{"Serial", "Port"}, {"s", "k"}, {"Form", "FontName"}, {"", ""}};
    if (size == 0)
        return 0;
    const char* const* name = names[data[0] % 4];
    const QByteArray content(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    (void)ProfileText::FindValue(content, name[0], name[1]);
    const QByteArray written = ProfileText::WithValue(content, name[0], name[1], "v 1");
    if (ProfileText::FindValue(written, name[0], name[1]) != QByteArray("v 1"))
        abort();
    // Whatever the file held, the value may not swallow or add lines: a second write of
    // a same-length value changes nothing else.
    const QByteArray rewritten = ProfileText::WithValue(written, name[0], name[1], "v 2");
    if (rewritten.size() != written.size() || ProfileText::FindValue(rewritten, name[0], name[1]) != QByteArray("v 2"))
        abort();
    return 0;
}
