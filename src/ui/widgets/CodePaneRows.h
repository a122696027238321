// The rows of the code pane, kept as runs: a run of codes that each end their own line
// is one entry however many rows it holds, so a flood of such codes costs a few
// operations per burst instead of one row per byte. Other rows are runs of one.
//
// Rows are numbered from 0 at the first row kept; DropFront renumbers. A plain value,
// any thread; no function fails (callers keep indexes in range).
#pragma once

#include <QtGlobal>
#include <deque>

struct TCodeRow {
    qint64 Start;  // absolute position of its first character
    int Length;    // characters on the row, its line end not counted
};

class TCodePaneRows {
public:
    int Count() const { return int(FTotal - FDropped); }
    bool Empty() const { return Count() == 0; }
    TCodeRow At(int index) const;
    TCodeRow Last() const { return At(Count() - 1); }
    // The row holding absolute position `position` (rows before it count; the first
    // row for positions before it); -1 when there are no rows.
    int IndexOf(qint64 position) const;

    // A row of its own; the last row's length may then change (SetLastLength) until
    // the next row is added.
    void Push(const TCodeRow& row);
    void SetLastLength(int length);
    // `count` rows of `length` characters, each starting `stride` characters after the
    // one before.
    void PushUniform(qint64 start, int length, int count, int stride);
    void PopLast();
    void DropFront(int count);
    // Gives the first row a new start and length (the run it is in keeps the others).
    void SetFirst(const TCodeRow& row);
    void Clear();

private:
    struct TRun {
        qint64 FirstRow;  // number of its first row, counted from the first ever added
        qint64 Start;
        int Length;
        int Count;
        int Stride;
    };
    int RunOf(qint64 row) const;

    std::deque<TRun> FRuns;
    qint64 FTotal = 0;    // rows ever added and not popped
    qint64 FDropped = 0;  // rows dropped from the front
};
