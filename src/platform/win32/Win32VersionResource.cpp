// The version information through the system's version functions: the block is what
// GetFileVersionInfoW copies out of the program file's VERSIONINFO resource, and
// queries on it are VerQueryValueW's. Text values are handed on in UTF-8, like the
// block format of the other systems.
#include <windows.h>

#include "platform/VersionResource.h"

#include <vector>

namespace {

LPCWSTR Wide(const QString& text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

bool IsStringPath(const QString& subBlock)
{
    return subBlock.startsWith(QStringLiteral("\\StringFileInfo\\"), Qt::CaseInsensitive);
}

}  // namespace

QString ProgramFilePath()
{
    // Long paths: grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(length));
        buffer.resize(buffer.size() * 2);
    }
}

uint32_t VersionInfoSize(const QString& file)
{
    DWORD handle = 0;
    return GetFileVersionInfoSizeW(Wide(file), &handle);
}

QByteArray VersionInfo(const QString& file)
{
    const uint32_t size = VersionInfoSize(file);
    if (size == 0)
        return {};
    QByteArray block(qsizetype(size), '\0');
    if (!GetFileVersionInfoW(Wide(file), 0, size, block.data()))
        return {};
    return block;
}

bool VerQueryValue(const QByteArray& block, const QString& subBlock, TVersionValue& value)
{
    if (block.isEmpty())
        return false;
    QByteArray copy = block;  // VerQueryValueW may write into the block it is given
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(copy.data(), Wide(subBlock), &data, &length) || !data)
        return false;
    if (IsStringPath(subBlock)) {
        // A string's length counts characters, its terminating NUL included where the
        // resource holds one; the text ends at the first NUL.
        const auto* chars = static_cast<const wchar_t*>(data);
        UINT count = 0;
        while (count < length && chars[count] != L'\0')
            ++count;
        value.Data = QString::fromWCharArray(chars, int(count)).toUtf8();
        value.IsText = true;
        value.Length = count;
    } else {
        value.Data = QByteArray(static_cast<const char*>(data), qsizetype(length));
        value.IsText = false;
        value.Length = length;
    }
    return true;
}
