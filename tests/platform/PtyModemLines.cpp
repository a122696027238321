// The test program's own ioctl: it takes the C library's place for every caller in the
// program (the driver included), so the driver's real modem-line requests are what the
// tests read back. Only pty slaves, only the modem-line requests, only while enabled.
#include "PtyModemLines.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace PtyModemLinesState {

constexpr int kSwitchable = TIOCM_DTR | TIOCM_RTS;
constexpr int kAlwaysOn = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;

std::atomic<bool> gEnabled{false};
std::atomic<int> gLines{kAlwaysOn};

// Unix98 pty slaves: majors 136 to 143.
bool IsPtySlave(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    return major(info.st_rdev) >= 136 && major(info.st_rdev) <= 143;
}

bool IsModemRequest(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

int Answer(unsigned long request, int* value)
{
    switch (request) {
    case TIOCMGET: *value = gLines.load(); return 0;
    case TIOCMSET: gLines = kAlwaysOn | (*value & kSwitchable); return 0;
    case TIOCMBIS: gLines |= *value & kSwitchable; return 0;
    case TIOCMBIC: gLines &= ~(*value & kSwitchable); return 0;
    default: errno = ENOTTY; return -1;
    }
}

using IoctlFunction = int (*)(int, unsigned long, ...);

IoctlFunction LibraryIoctl()
{
    static const auto next = reinterpret_cast<IoctlFunction>(::dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

}  // namespace PtyModemLinesState

PtyModemLines::PtyModemLines()
{
    PtyModemLinesState::gLines = PtyModemLinesState::kAlwaysOn;
    PtyModemLinesState::gEnabled = true;
}

PtyModemLines::~PtyModemLines()
{
    PtyModemLinesState::gEnabled = false;
}

int PtyModemLines::Lines() const
{
    return PtyModemLinesState::gLines.load();
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (PtyModemLinesState::gEnabled && argument && PtyModemLinesState::IsModemRequest(request) && PtyModemLinesState::IsPtySlave(fd))
        return PtyModemLinesState::Answer(request, static_cast<int*>(argument));
    return PtyModemLinesState::LibraryIoctl()(fd, request, argument);
}
