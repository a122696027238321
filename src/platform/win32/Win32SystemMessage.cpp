/*
 * Turns an error code into text through FormatMessageW, falling back to the number so the result
 * is not empty.
 */
#include "platform/win32/Win32SystemMessage.h"

QString SystemMessageOf(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message;
    if (length > 0 && text)
        message = QString::fromWCharArray(text, int(length)).trimmed();
    // The system allocated this buffer, so it is released here, once the text has been copied.
    if (text)
        LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("error %1").arg(error);
    return message;
}
