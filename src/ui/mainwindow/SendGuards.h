// The two guards of list sending. The reply wait and a full transmit queue process
// events, so a timer tick or a click can run while a send, or its message box, is still
// in progress; the guards let such a send or box be dropped instead of nesting.
//
// Thread: user-interface thread only. Lifetime: a member of the main window, as long
// as the window. A flag is raised only for the lifetime of a TRaised scope, so it is
// lowered again however the scope ends, an exception included.
#pragma once

struct TSendGuards {
    bool SendInProgress = false;  // a list send, with its reply wait and message box
    bool MessageOpen = false;     // a message box of the sending part is on screen

    // Raises `flag` for its own lifetime. Scopes of one flag do not nest: take one only
    // where the flag was seen lowered.
    class TRaised {
    public:
        explicit TRaised(bool& flag) : FFlag(flag) { FFlag = true; }
        ~TRaised() { FFlag = false; }
        TRaised(const TRaised&) = delete;
        TRaised& operator=(const TRaised&) = delete;

    private:
        bool& FFlag;
    };
};
