/* Modem lines for pseudo-terminals, preloaded into Wine for the Windows tests only.
 *
 * A pty has no modem lines: TIOCMGET and its siblings answer ENOTTY. Wine's serial
 * driver reads the lines before it waits for port events, so on a pty every
 * WaitCommEvent fails at once (ERROR_OPERATION_ABORTED) and EscapeCommFunction fails.
 * A real port always has lines. This library answers the modem-line requests on pty
 * slaves from a small per-process state (DTR and RTS as last switched, CTS, DSR and CD
 * on, the way a connected null-modem cable shows them) and passes everything else,
 * and every other descriptor, to the C library.
 *
 * Built with the host compiler by scripts/windows-test.sh and given to wine through
 * LD_PRELOAD. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

/* Unix98 pty slaves: majors 136 to 143. */
static int IsPtySlave(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return 0;
    return major(info.st_rdev) >= 136 && major(info.st_rdev) <= 143;
}

static int gLines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;

static int AnswerModemRequest(unsigned long request, int* value)
{
    const int switchable = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
    case TIOCMGET: *value = gLines; return 0;
    case TIOCMSET: gLines = (gLines & ~switchable) | (*value & switchable); return 0;
    case TIOCMBIS: gLines |= *value & switchable; return 0;
    case TIOCMBIC: gLines &= ~(*value & switchable); return 0;
    default: errno = ENOTTY; return -1;
    }
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*realIoctl)(int, unsigned long, ...);
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (!realIoctl)
        realIoctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    const int modemRequest = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (modemRequest && argument && IsPtySlave(fd))
        return AnswerModemRequest(request, (int*)argument);
    return realIoctl(fd, request, argument);
}
