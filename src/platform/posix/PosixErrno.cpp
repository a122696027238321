/*
 * Sorts an errno into the outcome the driver acts on; a code not listed counts as a refusal of
 * that one request.
 */
#include "platform/posix/PosixErrno.h"

#include <cerrno>

ErrnoOutcome ClassifyErrno(int error)
{
    switch (error) {
    case EINTR:
        return ErrnoOutcome::Interrupted;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the values differ, since duplicate case labels are an error.
    case EWOULDBLOCK:
#endif
        return ErrnoOutcome::WouldBlock;
    case ENOTTY:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return ErrnoOutcome::NotSupported;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case EBADF:
    case ESHUTDOWN:
    case ENOENT:
        return ErrnoOutcome::DeviceGone;
    default:
        return ErrnoOutcome::Refused;
    }
}
