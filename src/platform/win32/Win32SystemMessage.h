// The system's own words for an error code (GetLastError, WSAGetLastError), in the
// user's language, without the line end the system puts after them; "error <code>"
// when the system has no text. Any thread.
#pragma once

#include <QString>

#include <windows.h>

QString SystemMessageOf(DWORD error);
