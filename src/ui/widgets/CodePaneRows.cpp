/*
 * Keeps laid-out rows as runs of equally long, evenly spaced rows, so many one-code rows cost a
 * single entry. Rows are numbered from the last Clear. Callers pass indexes counted from the first
 * row kept, and FDropped converts between the two. Appending extends or adds runs at the back,
 * while trimming raises FDropped and leaves the numbers of the remaining rows alone.
 */
#include "ui/widgets/CodePaneRows.h"

#include <algorithm>

int TCodePaneRows::RunOf(qint64 row) const
{
    const auto after = std::upper_bound(FRuns.begin(), FRuns.end(), row,
                                        [](qint64 r, const TRun& run) { return r < run.FirstRow; });
    return int(after - FRuns.begin()) - 1;
}

TCodeRow TCodePaneRows::At(int index) const
{
    const qint64 row = FDropped + index;
    const TRun& run = FRuns[size_t(RunOf(row))];
    return {run.Start + (row - run.FirstRow) * run.Stride, run.Length};
}

int TCodePaneRows::IndexOf(qint64 position) const
{
    if (Empty())
        return -1;
    const auto after = std::upper_bound(FRuns.begin(), FRuns.end(), position,
                                        [](qint64 p, const TRun& run) { return p < run.Start; });
    if (after == FRuns.begin())
        return 0;
    const TRun& run = *(after - 1);
    // With Start 100, Stride 5 and Count 3, position 107 gives row 1 of the run; positions past
    // the run stay on its last row.
    const qint64 inRun = run.Stride > 0 ? std::min<qint64>((position - run.Start) / run.Stride, run.Count - 1) : 0;
    // A position in an already dropped row of the front run gives index 0.
    return int(std::max<qint64>(run.FirstRow + inRun, FDropped) - FDropped);
}

void TCodePaneRows::Push(const TCodeRow& row)
{
    FRuns.push_back({FTotal, row.Start, row.Length, 1, 0});
    ++FTotal;
}

void TCodePaneRows::SetLastLength(int length)
{
    // Length is shared by the whole run, so the last run must hold a single row, as it does after
    // Push.
    FRuns.back().Length = length;
}

void TCodePaneRows::PushUniform(qint64 start, int length, int count, int stride)
{
    if (count <= 0)
        return;
    if (!FRuns.empty()) {
        TRun& last = FRuns.back();
        // A single row has no spacing of its own yet, so it can take on the new stride.
        const bool joins = last.Length == length && (last.Count == 1 || last.Stride == stride) &&
                           last.Start + qint64(last.Count) * stride == start;
        if (joins) {
            last.Stride = stride;
            last.Count += count;
            FTotal += count;
            return;
        }
    }
    FRuns.push_back({FTotal, start, length, count, stride});
    FTotal += count;
}

void TCodePaneRows::PopLast()
{
    TRun& last = FRuns.back();
    if (--last.Count == 0)
        FRuns.pop_back();
    --FTotal;
}

void TCodePaneRows::DropFront(int count)
{
    FDropped += count;
    // A partly dropped run stays whole, since its rows are computed from its original Start and
    // FirstRow.
    while (!FRuns.empty() && FRuns.front().FirstRow + FRuns.front().Count <= FDropped)
        FRuns.pop_front();
}

void TCodePaneRows::SetFirst(const TCodeRow& row)
{
    TRun& front = FRuns.front();
    const qint64 skipped = FDropped - front.FirstRow;
    // With FirstRow 0, Count 10 and FDropped 4, the new front is row 4 and the rest holds rows 5
    // to 9.
    if (front.Count - skipped > 1) {
        // Split: the first row becomes a run of its own in front of the rest.
        const TRun rest{FDropped + 1, front.Start + (skipped + 1) * front.Stride, front.Length,
                        int(front.Count - skipped - 1), front.Stride};
        front = {FDropped, row.Start, row.Length, 1, 0};
        FRuns.insert(FRuns.begin() + 1, rest);
        return;
    }
    front = {FDropped, row.Start, row.Length, 1, 0};
}

void TCodePaneRows::Clear()
{
    FRuns.clear();
    FTotal = FDropped = 0;
}
