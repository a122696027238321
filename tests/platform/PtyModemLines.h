// Modem lines for pseudo-terminal slaves, for the POSIX driver's tests.
//
// A pty has no modem lines (TIOCMGET answers ENOTTY), so the driver switches none on
// it and a test cannot read back what it switched. While a PtyModemLines object lives,
// the test program answers the modem-line requests (TIOCMGET, TIOCMSET, TIOCMBIS,
// TIOCMBIC) on pty slaves from a state of its own, as a real port with a null-modem
// cable would: DTR and RTS as last switched, CTS, DSR and CD on. Every other request,
// and every request while no object lives, goes to the C library unchanged. A device
// opened while one lives believes it has modem lines.
//
// One at a time; any thread may issue the requests, the state is atomic.
#pragma once

class PtyModemLines {
public:
    PtyModemLines();  // DTR and RTS off
    ~PtyModemLines();
    PtyModemLines(const PtyModemLines&) = delete;
    PtyModemLines& operator=(const PtyModemLines&) = delete;

    // The TIOCM_* bits as the last request left them.
    int Lines() const;
};
