// What an errno from a device call means to the driver. The one place that decides it.
#pragma once

enum class ErrnoOutcome {
    Interrupted,   // EINTR: try again
    WouldBlock,    // EAGAIN: wait for the device
    NotSupported,  // the device has no such function (ptys answer ENOTTY to modem lines)
    DeviceGone,    // the device went away (hang-up, unplugged adapter): every later call fails
    Refused,       // the device refused this request; it stays usable
};

ErrnoOutcome ClassifyErrno(int error);
