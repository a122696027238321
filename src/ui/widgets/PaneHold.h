// How far a held view may make a receive pane grow (TReceivePane and TCodePane, see
// their SetHoldView).
//
// While the view is held and the user reads (the view is away from the end, or a
// selection exists), a pane never trims the rows from the first one on screen or
// selected onwards: older rows still go down to the scroll-back, but the held rows and
// everything received after them stay, so the pane grows past the scroll-back. It grows
// to at most HeldRowLimit(scroll-back) rows. When an update takes it beyond that, the
// pane lets go: it drops the selection, trims back to the scroll-back, shows the end
// (the live data) and says so with its HeldViewReleased signal. Once the user leaves the
// held view himself (back at the end with nothing selected), the next update trims back
// to the scroll-back as usual.
//
// The limit is a number of rows, as the scroll-back is: at least kHeldRowsAtLeast (a
// few minutes of a slow line shown one code per row), and kHeldRowsPerScrollBackRow
// times the scroll-back when that is more, so a held view always outlasts several
// scroll-backs. Pure functions; any thread.
#pragma once

#include <algorithm>
#include <climits>

namespace PaneHold {

constexpr int kHeldRowsAtLeast = 10000;
constexpr int kHeldRowsPerScrollBackRow = 4;

// The rows a held pane may hold with `keepRows` rows of scroll-back (any value).
constexpr int HeldRowLimit(int keepRows)
{
    // A scroll-back of 0 or less (the settings file takes any number) holds the least.
    if (keepRows <= kHeldRowsAtLeast / kHeldRowsPerScrollBackRow)
        return kHeldRowsAtLeast;
    if (keepRows > INT_MAX / kHeldRowsPerScrollBackRow)
        return INT_MAX;
    return keepRows * kHeldRowsPerScrollBackRow;
}

}  // namespace PaneHold
