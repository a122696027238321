// A receive pane: an editable, word-wrapping text view of received bytes. It shows them
// through the one-to-one code page 932 display codec, so its text turns back into
// exactly the bytes that were appended (and whatever the user typed, pasted or cut).
// User-interface thread only.
//
// Rows. A "row" is one displayed line: a line that wraps at the pane's width counts
// once per row, and a final empty row (text that ends with a line break) is not
// counted. Trimming and LineCount() count rows this way, at the pane's current width.
//
// Control bytes. Each control byte other than a line end shows as its short name
// (NUL, SOH, ... ESC, DEL) in a box drawn in the text's colour, as tall as the line and
// just wide enough for the name. A byte that is no character by itself (0x80, 0xA0,
// 0xFD-0xFF, a lead byte without its trail byte) shows as its two hexadecimal digits
// in a box of the same size rule, filled with the text's colour. Only the drawing
// differs: the text still holds the codec's character for the byte, so Bytes() and
// the data log see the bytes as they came.
//
// Copying (copy, cut, dragging; the menu's commands too) gives other programs readable
// text: the selection with each line end as a line break, a TAB as a TAB, a byte with no
// character as U+FFFD and the other control bytes as their pictures
// (ControlPictures::Readable). Beside it goes the pane's own text, which a paste or a
// drop into a receive pane takes instead, so that moving text within the pane keeps its
// bytes.
//
// Pacing and cost. At most one update per display frame (kFrameMs), however many
// bursts it shows; a large burst is shown over several turns of the event loop
// (AppendBurst). An update costs what it trims, adds and shows, never something proportional to the
// whole content; only a long unbroken line costs in proportion to its length each time
// it grows. A change of width re-counts every row once, not once per pixel of a drag.
//
// Arrival times. Each line remembers when its first byte came (the time given with the
// burst that brought it; lines typed or pasted have none). When they are shown, a gutter
// at the pane's left shows the time of each line beside its first displayed row. The
// gutter is a margin of the pane, not part of the text: copying, Bytes() and the data
// log never see it. It moves with the rows and loses a time when its line is trimmed.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMargins>
#include <QPlainTextEdit>
#include <QTimer>
#include <deque>
#include <vector>

#include "ui/widgets/PaneArrivals.h"

class QMimeData;
class QPainter;
class QTextBlock;
class TArrivalGutter;
class QTextCursor;
class QTextLayout;
class TPaneLayout;

class TReceivePane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TReceivePane(QWidget* parent = nullptr);

    // The pane update of one burst: keeps at most `keepRows` displayed rows of the
    // earlier text (dropping the oldest; none when keepRows <= 0), appends `bytes` and
    // scrolls to the end. Shown at once when the last update is at least a display
    // frame (kFrameMs) old; otherwise held with whatever else arrives until the frame
    // is due, and then shown as if it had all come in two reads, the earlier bursts
    // and the last one (bursts come faster than anyone can see). Of a read that
    // another follows, only what that one's trimming leaves is ever inserted (the
    // lines holding its last keepRows rows). A burst longer than 2 * kLongBurstPiece
    // bytes shows as if its last kLongBurstPiece bytes had come in a read of their own.
    // The work is done in slices of whole lines (kSliceBytes) for at most about
    // kSliceMs per turn of the event loop, so a large burst of text that is slow to
    // lay out cannot stall the window; what is left goes on at the next turn, and the
    // text area is painted when the last slice of an update is in.
    // Everything that reads or acts on the text here (LineCount, Bytes, SetBytes,
    // clear, keys, the mouse, the context menu, dropping) first shows or drops what is
    // held; other code that reads the document directly calls FlushPending first.
    // A double-byte character or CR LF split across two bursts shows whole once its
    // second byte arrives. A selection does not survive an update, and the view
    // scrolls to the end (unless the view is held, see SetHoldView); the caret stays
    // where it was (text inserted at it moves it on). With the view held, a frame is
    // queued as one read, so every byte after the held rows is inserted.
    // `arrivalMs` (milliseconds since 1970-01-01 UTC, kNoArrival for none) is when the
    // burst came: the arrival time of every line whose first byte it brings.
    void AppendBurst(const QByteArray& bytes, int keepRows, qint64 arrivalMs = kNoArrival);
    static constexpr qint64 kNoArrival = PaneArrivals::kNone;
    static constexpr qsizetype kLongBurstPiece = 4096;
    static constexpr qint64 kFrameMs = 50;
    static constexpr qsizetype kSliceBytes = 2048;
    static constexpr qint64 kSliceMs = 8;

    // Holding the view (off at first). While the user reads, that is while the view is
    // scrolled away from the end or the pane holds a selection, updates add and trim
    // without moving the text on screen or dropping the selection: trimming stops at
    // the first row on screen or selected, and the pane grows past the scroll-back up
    // to PaneHold::HeldRowLimit rows (see PaneHold.h). Beyond that it lets go (drops
    // the selection, trims to the scroll-back, shows the end) and emits
    // HeldViewReleased. Back at the end with nothing selected, the view follows the
    // stream again and the next update trims to the scroll-back.
    void SetHoldView(bool hold) { FHoldView = hold; }
    bool HoldsView() const { return FHoldView; }

    // Shows everything AppendBurst still holds, now.
    void FlushPending();

    // Empties the pane, with what AppendBurst still holds.
    void clear();

    // Displayed rows (wrapped rows count once each; a final empty row does not count).
    int LineCount() const;

    // The whole text as code page 932 bytes (inverse of the display codec).
    QByteArray Bytes() const;
    // Replaces the whole text (no trimming) and scrolls to the end.
    void SetBytes(const QByteArray& bytes);

    // Pixels added to the edges of the rectangle the text is laid out in (positive
    // left/top and negative right/bottom move the text inward; positive right and
    // negative left/top push that edge beyond the visible area, where the text is
    // clipped). Absolute: each call replaces the previous margins.
    void SetFormattingMargins(int left, int top, int right, int bottom);

    // Shows or hides the gutter of arrival times (hidden at first). The text area
    // narrows by the gutter's width while it shows; the formatting margins count from
    // its right edge.
    void SetArrivalTimesShown(bool shown);
    bool ArrivalTimesShown() const;
    // The time texts the gutter shows (local time, hh:mm:ss.mmm), top to bottom, each
    // with the top of its row in the text area's coordinates: one per line on screen
    // that has an arrival time, beside the first row of the line.
    struct TGutterRow {
        int Top;
        int Height;  // the row's
        QString Text;
    };
    std::vector<TGutterRow> GutterRows() const;
    // The gutter's widget (for tests that look at the screen); null until first shown.
    QWidget* ArrivalGutter() const;

signals:
    // A held view reached `rowLimit` rows and the pane let go of it (see SetHoldView).
    // Emitted once per update that let go, after the update is shown.
    void HeldViewReleased(int rowLimit);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // A block as it is (or was) painted in the text area.
    struct TShownBlock {
        const QTextLayout* Layout;
        int Revision;  // -1: not to be moved (caret, selection)
        QString Text;
        qint64 ShownArrival;  // the time the gutter shows beside it, kNoArrival for none
        QRect Rect;  // in viewport coordinates
    };

    using TArrivals = PaneArrivals::TArrivals;

    // One read as the pane shows it: trim to KeepRows rows, then append Bytes.
    struct TPaneStep {
        QByteArray Bytes;
        int KeepRows;
        TArrivals Arrivals;
    };
    friend class TArrivalGutter;

    void ContinueShowing();
    void ScheduleShowing();
    QByteArray TakePending(TArrivals* arrivals = nullptr);
    void QueuePending();
    void QueueAsReads(const QByteArray& bytes, const TArrivals& arrivals, qsizetype lastStart, int keepRows);
    void QueueBurst(const QByteArray& burst, const TArrivals& arrivals, int keepRows);
    bool QueueSurvivors(const QByteArray& read, const TArrivals& arrivals, int keepRows);
    bool QueueRowSurvivors(const QByteArray& bytes, const TArrivals& arrivals, qsizetype lastStart, int keepRows);
    qsizetype StartOfLastRows(const QByteArray& bytes, int rows, bool* gaveUp) const;
    static constexpr qint64 kRetryRowCountMs = 1000;
    void RunSteps(bool sliced);
    int RowCount() const;
    void EnsureRowCounts() const;
    void DropOldRows(int keepRows);
    void AppendDecoded(const QByteArray& bytes, const TArrivals& arrivals = {});
    void MarkArrivals(QTextBlock first, const QByteArray& joined, qsizetype tailLength, const TArrivals& arrivals,
                      qint64 carried);
    QByteArray SelectPendingTail(QTextCursor& cursor) const;
    void DropSelection();
    void ScrollToEnd();
    bool UserIsReading() const;
    int HeldRow(int topRow) const;
    int RowOfPosition(int position) const;
    bool LetGoOfOverfullHold();
    struct TSelection {
        bool Exists;
        int Anchor;
        int Position;
    };
    void KeepSelection(const TSelection& before);
    void ShowFromRow(int topRow);
    void PaintControlBoxes(const QRegion& region);
    void PaintControlBox(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context, const QTextBlock& block,
                         int at, const QPointF& blockOrigin);
    std::vector<TShownBlock> ShownBlocks() const;
    bool MoveUnchangedRows(const std::vector<TShownBlock>& before);
    void ClipViewportToFrame();
    void ApplyViewportMargins();
    int GutterWidth() const;
    void PlaceGutter();
    void PaintGutter(QPainter& painter, const QRegion& region);
    void MoveGutterRows(const QRect& from, int dy);
    void UpdateGutter(const QRect& textRows = {});
    qint64 ShownArrival(const QTextBlock& block) const;

    TPaneLayout* FLayout = nullptr;
    QTimer FRecountTimer;
    QTimer FShowTimer;             // running while bursts or steps wait for their turn
    QElapsedTimer FSinceShown;     // since held bursts were last queued as steps
    QElapsedTimer FRowCountGaveUp;  // since counting a frame's rows last ran out of time
    std::deque<TPaneStep> FSteps;  // reads queued, not (wholly) shown yet
    QByteArray FPending;           // bursts held for their frame, in order
    TArrivals FPendingArrivals;    // when the bytes of FPending came
    qsizetype FPendingLastStart = 0;  // where the last of them begins
    int FPendingKeepRows = 0;
    bool FHasPending = false;
    bool FRunningSteps = false;
    bool FHoldView = false;
    bool FHolding = false;   // the steps running now keep the view and the selection
    int FHeldRow = 0;        // the first row kept while FHolding, when the steps began
    int FTrimmedRows = 0;    // rows the steps running now trimmed, while FHolding
    int FTrimmedChars = 0;   // and characters
    int FScrollBack = 0;     // the rows the last burst kept, for a held view's limit
    std::vector<TShownBlock> FPainted;  // what the last paint left on screen
    bool FPaintedValid = false;         // no repaint or scroll since, other than ours
    TArrivalGutter* FGutter = nullptr;  // made when first shown
    QMargins FFormattingMargins;        // as given to SetFormattingMargins, bounded
};
