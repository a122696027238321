// How a test failure names a repeat state.
#pragma once

#include <ostream>

#include "ui/mainwindow/RepeatSender.h"

// GoogleTest finds this overload by argument-dependent lookup when it prints a state in a failed
// comparison. A value with no case gets its number, as in TRepeatState(9).
inline void PrintTo(TRepeatState state, std::ostream* os)
{
    switch (state) {
    case TRepeatState::Idle: *os << "Idle"; return;
    case TRepeatState::Armed: *os << "Armed"; return;
    case TRepeatState::Held: *os << "Held"; return;
    case TRepeatState::Latched: *os << "Latched"; return;
    case TRepeatState::HeldLatched: *os << "HeldLatched"; return;
    }
    *os << "TRepeatState(" << int(state) << ")";
}
