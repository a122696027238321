#include "ui/widgets/ReceivePane.h"

#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "platform/CodePage932.h"
#include "ui/widgets/PaneArrivals.h"
#include "ui/widgets/PaneHold.h"
#include "ui/widgets/PaneLayout.h"

namespace {

const char* LineEndBytes(int lineEnd)
{
    switch (lineEnd) {
    case leLf:
        return "\n";
    case leCr:
        return "\r";
    default:
        return "\r\n";
    }
}

// Decoded text with each line end as a paragraph break, and the line ends in order.
// Every line end becomes a block break, whatever ended it, so no block grows beyond
// one line: each burst re-lays out only the line it extends.
struct TPaneLines {
    QString Text;
    std::vector<int> Ends;
};

TPaneLines SplitLineEnds(const QString& decoded)
{
    TPaneLines lines;
    lines.Text.reserve(decoded.size());
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const CodePage932::TShownLineEnd end = CodePage932::LineEndAt(decoded, i);
        if (end.Length == 0) {
            lines.Text += decoded[i];
            continue;
        }
        lines.Ends.push_back(end.Bytes[1] == '\n' ? leCrLf : end.Bytes[0] == '\n' ? leLf : leCr);
        lines.Text += QChar(QChar::ParagraphSeparator);
        i += end.Length - 1;
    }
    return lines;
}

// Where the last `lines` lines of `bytes` begin (just after a line end: CR LF, a lone
// LF or a lone CR), or 0 when the bytes hold no more line ends than that.
qsizetype StartOfLastLines(const QByteArray& bytes, int lines)
{
    int ends = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const bool lineEnd = bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
        if (lineEnd && ++ends > lines)
            return i + 1;
    }
    return 0;
}

// Where the last piece of a burst of `size` bytes begins when the burst is long enough
// to show as two reads (see AppendBurst), or 0.
qsizetype LastPieceStart(qsizetype size)
{
    return size > 2 * TReceivePane::kLongBurstPiece ? size - TReceivePane::kLongBurstPiece : 0;
}

// Where a slice of at most `limit` bytes should end: after its last line end, so no
// line is laid out again for every slice; a line longer than that is taken whole.
qsizetype SliceEndIn(const QByteArray& bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return bytes.size();
    for (qsizetype i = limit - 1; i >= 0; --i)
        if (bytes[i] == '\n' || bytes[i] == '\r')
            return i + 1;
    for (qsizetype i = limit; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || bytes[i] == '\r')
            return i + 1;
    return bytes.size();
}

// Where the line after the one holding `from` begins (just after its line end: CR LF,
// a lone LF or a lone CR), or -1 when no line end follows. The codec ends lines at the
// same bytes, and neither CR nor LF is ever the second byte of a double-byte character.
qsizetype NextLineStart(const QByteArray& bytes, qsizetype from)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = from; i < n; ++i) {
        if (bytes[i] == '\n')
            return i + 1;
        if (bytes[i] == '\r')
            return i + 1 < n && bytes[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return -1;
}

// Received text is laid out as it comes, and a terminal wants neither kerning nor
// ligatures: text in scripts that need no shaping (Latin, digits, symbols) takes the
// glyphs straight from the font, which is much cheaper.
QFont TextFont(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

using PaneArrivals::ArrivalAt;
using PaneArrivals::ArrivalOf;
using PaneArrivals::ArrivalsWithin;
using PaneArrivals::SetArrival;

}  // namespace

TReceivePane::TReceivePane(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* doc = new QTextDocument(this);
    doc->setDefaultFont(TextFont(font()));
    doc->setUndoRedoEnabled(false);  // received text would otherwise pile up as undo steps
    FLayout = new TPaneLayout(doc);
    doc->setDocumentLayout(FLayout);
    setDocument(doc);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    FLayout->SetWidth(viewport()->width());
    FLayout->SetViewHeight(viewport()->height());
    // Margins may push the text area under the scroll bar; keep the bar on top.
    viewport()->lower();

    // Re-counting every block is the one step proportional to the content; a drag
    // resize pays it once when it pauses, not per pixel.
    FRecountTimer.setSingleShot(true);
    FRecountTimer.setInterval(100);
    connect(&FRecountTimer, &QTimer::timeout, this, [this] { EnsureRowCounts(); });
    FShowTimer.setSingleShot(true);
    FShowTimer.setTimerType(Qt::PreciseTimer);
    connect(&FShowTimer, &QTimer::timeout, this, [this] { ContinueShowing(); });
    // The view repaints or scrolls for its own reasons (typing, the scroll bar, the
    // caret blinking); what was painted last is then not what the screen will show.
    // The gutter beside it follows, except while steps run: their end moves or
    // repaints both at once.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (FRunningSteps)
            return;
        FPaintedValid = false;
        if (dy != 0 && ArrivalTimesShown())
            ArrivalGutter()->scroll(0, dy);
        else
            UpdateGutter(rect);
    });
}

void TReceivePane::AppendBurst(const QByteArray& bytes, int keepRows, qint64 arrivalMs)
{
    FPendingLastStart = FPending.size();
    if (arrivalMs != kNoArrival && !bytes.isEmpty())
        FPendingArrivals.push_back({FPending.size(), arrivalMs});
    FPending += bytes;
    FPendingKeepRows = keepRows;
    FScrollBack = keepRows;
    FHasPending = true;  // an empty burst still trims
    if (FShowTimer.isActive())
        return;
    const bool frameDue = !FSinceShown.isValid() || FSinceShown.elapsed() >= kFrameMs;
    if (frameDue && FSteps.empty()) {
        QueuePending();
        RunSteps(true);
    }
    ScheduleShowing();
}

void TReceivePane::FlushPending()
{
    FShowTimer.stop();
    if (FHasPending)
        QueuePending();
    RunSteps(false);
}

void TReceivePane::clear()
{
    FShowTimer.stop();
    FSteps.clear();
    TakePending();
    QPlainTextEdit::clear();
}

void TReceivePane::ContinueShowing()
{
    if (FSteps.empty() && FHasPending)
        QueuePending();
    RunSteps(true);
    ScheduleShowing();
}

// Steps left over go on at the next turn of the event loop, so input, timers and
// painting get theirs in between; held bursts wait for their frame.
void TReceivePane::ScheduleShowing()
{
    if (!FSteps.empty()) {
        FShowTimer.start(0);
    } else if (FHasPending) {
        const qint64 sinceShown = FSinceShown.isValid() ? FSinceShown.elapsed() : kFrameMs;
        FShowTimer.start(int(std::max<qint64>(0, kFrameMs - sinceShown)));
    }
}

QByteArray TReceivePane::TakePending(TArrivals* arrivals)
{
    FPendingLastStart = 0;
    FHasPending = false;
    TArrivals taken = std::exchange(FPendingArrivals, {});
    if (arrivals)
        *arrivals = std::move(taken);
    return std::exchange(FPending, {});
}

void TReceivePane::QueuePending()
{
    const qsizetype lastStart = FPendingLastStart;
    const int keepRows = FPendingKeepRows;
    TArrivals arrivals;
    const QByteArray bytes = TakePending(&arrivals);
    QueueAsReads(bytes, arrivals, lastStart, keepRows);
    FSinceShown.start();
}

// Bursts held for a frame show as two reads: the earlier ones together, then the last.
// While the user reads a held view, nothing after the held rows is trimmed, so the
// frame is one read: the reads' trimming would insert only part of it.
void TReceivePane::QueueAsReads(const QByteArray& bytes, const TArrivals& arrivals, qsizetype lastStart, int keepRows)
{
    if (FHoldView && UserIsReading()) {
        FSteps.push_back({bytes, keepRows, arrivals});
        return;
    }
    if (QueueRowSurvivors(bytes, arrivals, lastStart, keepRows))
        return;
    if (lastStart > 0) {
        const QByteArray earlier = bytes.left(lastStart);
        const TArrivals earlierArrivals = ArrivalsWithin(arrivals, 0, lastStart);
        if (!QueueSurvivors(earlier, earlierArrivals, keepRows))
            FSteps.push_back({earlier, keepRows, earlierArrivals});
    }
    QueueBurst(bytes.mid(lastStart), ArrivalsWithin(arrivals, lastStart, bytes.size()), keepRows);
}

// A long burst shows as if it had come in two reads, the second its last piece.
void TReceivePane::QueueBurst(const QByteArray& burst, const TArrivals& arrivals, int keepRows)
{
    const qsizetype split = LastPieceStart(burst.size());
    if (split > 0) {
        if (QueueSurvivors(burst.left(split), ArrivalsWithin(arrivals, 0, split), keepRows)) {
            FSteps.push_back({burst.mid(split), keepRows, ArrivalsWithin(arrivals, split, burst.size())});
            return;
        }
    }
    FSteps.push_back({burst, keepRows, arrivals});
}

// A read that another read follows: that read's trimming leaves at most its last
// keepRows lines (none when keepRows <= 0) and nothing before them, so only those are
// inserted, in place of everything. False, with nothing queued, when the read holds no
// more lines than that.
bool TReceivePane::QueueSurvivors(const QByteArray& read, const TArrivals& arrivals, int keepRows)
{
    const qsizetype cut = keepRows > 0 ? StartOfLastLines(read, keepRows) : read.size();
    if (cut == 0)
        return false;
    FSteps.push_back({read.mid(cut), 0, ArrivalsWithin(arrivals, cut, read.size())});
    return true;
}

// The reads of a frame trim before each append, so the last one appends to the last
// keepRows rows of everything before it. When the lines of the frame before its last
// read hold that many rows already, only those lines are inserted (in place of the
// whole pane), and the last read trims and appends as usual: the lines the frame would
// insert only to trim them away in the same frame are never inserted or counted.
// False, with nothing queued, when those lines hold fewer rows.
bool TReceivePane::QueueRowSurvivors(const QByteArray& bytes, const TArrivals& arrivals, qsizetype lastStart,
                                     int keepRows)
{
    const qsizetype lastPiece = LastPieceStart(bytes.size() - lastStart);
    const qsizetype lastRead = lastPiece > 0 ? lastStart + lastPiece : lastStart;
    // A count that ran out of time is not tried again for a while: the next frames of
    // the same flood would most likely run out too.
    if (keepRows <= 0 || lastRead <= 0 || (FRowCountGaveUp.isValid() && FRowCountGaveUp.elapsed() < kRetryRowCountMs))
        return false;
    bool gaveUp = false;
    const qsizetype cut = StartOfLastRows(bytes.left(lastRead), keepRows, &gaveUp);
    if (gaveUp)
        FRowCountGaveUp.start();
    if (cut <= 0)
        return false;
    FSteps.push_back({bytes.mid(cut, lastRead - cut), 0, ArrivalsWithin(arrivals, cut, lastRead)});
    FSteps.push_back({bytes.mid(lastRead), keepRows, ArrivalsWithin(arrivals, lastRead, bytes.size())});
    return true;
}

// Where lines of `bytes` begin that hold at least its last `rows` rows as the pane would
// show them (a final empty line takes no row), counted from the end by a lower bound of
// each line's rows, so a few lines more may be kept than trimming leaves; 0 when all of
// its lines may hold fewer, or when counting takes longer than a slice (it runs in one
// turn of the event loop).
qsizetype TReceivePane::StartOfLastRows(const QByteArray& bytes, int rows, bool* gaveUp) const
{
    QElapsedTimer counting;
    counting.start();
    int counted = 0;
    qsizetype end = bytes.size();  // where the line's text ends (its line end follows)
    for (;;) {
        qsizetype start = end;
        while (start > 0 && bytes[start - 1] != '\n' && bytes[start - 1] != '\r')
            --start;
        const bool last = end == bytes.size();
        if (!(last && start == end))
            counted += FLayout->RowsAtLeast(CodePage932::Decode(bytes.mid(start, end - start)));  // no line ends in it
        if (counted >= rows || start == 0)
            return counted >= rows ? start : 0;
        if (counting.elapsed() >= kSliceMs) {
            *gaveUp = true;
            return 0;
        }
        // Step over the line end before `start`: CR LF, a lone LF or a lone CR.
        end = start - 1;
        if (bytes[end] == '\n' && end > 0 && bytes[end - 1] == '\r')
            --end;
    }
}

// With `sliced`, stops after the slice in which kSliceMs ran out; a step cut there
// goes on without trimming again (the read's trimming is done).
// What one update costs: the trimmed rows, the bytes that can still be seen afterwards
// (counted, mostly without being laid out), the block holding the last line (counted
// again as a whole when text is added to it), laying out at most a screenful of the end,
// and one repaint of the viewport. The row counts that trimming needs are kept per block
// by the layout (TPaneLayout).
void TReceivePane::RunSteps(bool sliced)
{
    // A handler reached from inside (a document signal) cannot show text in the
    // middle of showing text: the step being worked on must stay where it is.
    if (FSteps.empty() || FRunningSteps)
        return;
    FRunningSteps = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FRunningSteps};
    QElapsedTimer running;
    running.start();
    // The text area repaints once, at the end: while the steps run, the view's own
    // repaints and scrolls are held back (its idea of what moved is wrong once the top
    // was trimmed), and afterwards only what is not on screen yet is painted. The flag
    // is set directly because re-enabling updates the usual way repaints everything.
    // The scroll bar repaints itself only when its range or position really changes,
    // which a steady trimmed stream does not do.
    QWidget* area = viewport();
    const bool updates = area->updatesEnabled();
    const bool layoutKept = FLayout->CountsValid();
    std::vector<TShownBlock> painted;
    if (updates && layoutKept && FPaintedValid && area->isVisible())
        painted.swap(FPainted);
    FPaintedValid = false;
    area->setAttribute(Qt::WA_UpdatesDisabled, true);
    FHolding = FHoldView && UserIsReading();
    const int topRow = verticalScrollBar()->value();
    // Plain numbers: a cursor would follow the edits by itself, and widen at the end.
    const TSelection heldSelection{textCursor().hasSelection(), textCursor().anchor(), textCursor().position()};
    FTrimmedRows = 0;
    FTrimmedChars = 0;
    EnsureRowCounts();
    FHeldRow = FHolding ? HeldRow(topRow) : 0;
    bool letGo = false;
    FLayout->BeginBatch();
    while (!FSteps.empty()) {
        TPaneStep& step = FSteps.front();
        const qsizetype take = sliced ? SliceEndIn(step.Bytes, kSliceBytes) : step.Bytes.size();
        DropOldRows(step.KeepRows);
        if (take >= step.Bytes.size()) {
            AppendDecoded(step.Bytes, step.Arrivals);
            FSteps.pop_front();
        } else {
            AppendDecoded(step.Bytes.left(take), ArrivalsWithin(step.Arrivals, 0, take));
            step.Arrivals = ArrivalsWithin(step.Arrivals, take, step.Bytes.size());
            step.Bytes.remove(0, take);
            step.KeepRows = INT_MAX;
        }
        letGo = LetGoOfOverfullHold() || letGo;
        if (sliced && running.elapsed() >= kSliceMs)
            break;
    }
    // A frame shows when all of it is in: what a slice leaves is no state worth a paint.
    const bool frameIn = FSteps.empty();
    FLayout->EndBatch(frameIn);
    if (FHolding) {
        KeepSelection(heldSelection);
        ShowFromRow(topRow - FTrimmedRows);
    } else {
        DropSelection();
        ScrollToEnd();
    }
    FHolding = false;
    area->setAttribute(Qt::WA_UpdatesDisabled, !updates);
    if (letGo)
        emit HeldViewReleased(PaneHold::HeldRowLimit(FScrollBack));
    if (!frameIn) {
        // Nothing was painted meanwhile: the screen still shows what the last paint left.
        if (!painted.empty()) {
            FPainted.swap(painted);
            FPaintedValid = true;
        }
        return;
    }
    if (updates && !MoveUnchangedRows(painted)) {
        area->update();
        UpdateGutter();
    }
}

int TReceivePane::LineCount() const
{
    const_cast<TReceivePane*>(this)->FlushPending();
    return RowCount();
}

int TReceivePane::RowCount() const
{
    EnsureRowCounts();
    const QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    FLayout->EnsureLaidOut(last);
    const QTextLayout* layout = last.layout();
    const bool endsWithEmptyRow = layout->lineCount() > 0 && layout->lineAt(layout->lineCount() - 1).textLength() == 0;
    return doc->lineCount() - (endsWithEmptyRow ? 1 : 0);
}

QByteArray TReceivePane::Bytes() const
{
    const_cast<TReceivePane*>(this)->FlushPending();
    QByteArray bytes;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        bytes += CodePage932::Encode(block.text());
        if (block.next().isValid())
            bytes += LineEndBytes(block.userState());
    }
    return bytes;
}

void TReceivePane::SetBytes(const QByteArray& bytes)
{
    QWidget* area = viewport();
    const bool updates = area->updatesEnabled();
    area->setUpdatesEnabled(false);
    clear();  // what was still to be shown goes too
    AppendDecoded(bytes);
    ScrollToEnd();
    area->setUpdatesEnabled(updates);
}

void TReceivePane::SetFormattingMargins(int left, int top, int right, int bottom)
{
    // Margins from a settings file can be anything; beyond the largest widget size they
    // mean nothing, and the most negative integer could not even be negated.
    auto bounded = [](int margin) { return std::clamp(margin, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    FFormattingMargins = QMargins(bounded(left), bounded(top), -bounded(right), -bounded(bottom));
    ApplyViewportMargins();
}

// Both the pane's and its viewport's resizes arrive here. A new width makes every row
// count stale; they are counted again before the next burst or row query, or when the
// resize pauses (FRecountTimer), whichever comes first.
void TReceivePane::resizeEvent(QResizeEvent* event)
{
    const bool relaidOut = event->oldSize().width() != event->size().width();
    QPlainTextEdit::resizeEvent(event);
    PlaceGutter();
    ClipViewportToFrame();
    FLayout->SetViewHeight(viewport()->height());
    if (relaidOut) {
        FLayout->SetWidth(viewport()->width());
        FRecountTimer.start();
    }
}

namespace {

// What the user does to the text acts on everything that arrived before it.
bool ActsOnText(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool TReceivePane::event(QEvent* event)
{
    if (ActsOnText(event))
        FlushPending();
    return QPlainTextEdit::event(event);
}

bool TReceivePane::viewportEvent(QEvent* event)
{
    if (ActsOnText(event))
        FlushPending();
    return QPlainTextEdit::viewportEvent(event);
}

// The view hands its font to the document on every change; the document gets it
// without shaping where the script needs none.
void TReceivePane::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        document()->setDefaultFont(TextFont(font()));
        if (ArrivalTimesShown())
            ApplyViewportMargins();  // the gutter's width follows the font
    } else if (event->type() == QEvent::PaletteChange) {
        UpdateGutter();
    }
}

void TReceivePane::EnsureRowCounts() const
{
    if (!FLayout->CountsValid())
        FLayout->CountAllRows();
}

// While FHolding, the rows from the held row on stay whatever `keepRows` says.
void TReceivePane::DropOldRows(int keepRows)
{
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    if (FHolding)
        keepRows = std::max(keepRows, RowCount() - (FHeldRow - FTrimmedRows));
    if (keepRows <= 0) {
        if (FHolding) {
            FTrimmedRows += RowCount();
            FTrimmedChars += doc->characterCount() - 1;
        }
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        return;
    }
    const int rows = RowCount();
    if (rows <= keepRows)
        return;
    if (FHolding)
        FTrimmedRows += rows - keepRows;
    const int firstKeptRow = rows - keepRows;
    const QTextBlock block = doc->findBlockByLineNumber(firstKeptRow);
    FLayout->EnsureLaidOut(block);
    const QTextLayout* layout = block.layout();
    const int rowInBlock = firstKeptRow - block.firstLineNumber();
    const int offset = rowInBlock > 0 && rowInBlock < layout->lineCount() ? layout->lineAt(rowInBlock).textStart() : 0;
    cursor.setPosition(block.position() + offset, QTextCursor::KeepAnchor);
    if (!cursor.hasSelection())
        return;
    if (FHolding)
        FTrimmedChars += cursor.selectionEnd() - cursor.selectionStart();
    cursor.removeSelectedText();
}

void TReceivePane::AppendDecoded(const QByteArray& bytes, const TArrivals& arrivals)
{
    if (bytes.isEmpty())
        return;
    QTextCursor cursor(document());
    // In one edit: a cursor outside an edit measures where its position is on screen,
    // which would lay out the line at the end on every append.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const QByteArray tail = SelectPendingTail(cursor);
    const QByteArray joined = tail + bytes;
    const TPaneLines lines = SplitLineEnds(CodePage932::Decode(joined));
    const int start = cursor.selectionStart();
    // The line the bytes go on began before them when it holds text before them (or the
    // bytes decoded again with them): it keeps its time, which re-inserting its line
    // end could otherwise lose.
    const QTextBlock continued = document()->findBlock(start);
    const qint64 carried = continued.position() < start || !tail.isEmpty() ? ArrivalOf(continued) : kNoArrival;
    cursor.insertText(lines.Text);
    cursor.endEditBlock();
    QTextBlock block = document()->findBlock(start);
    if (!arrivals.empty())
        MarkArrivals(block, joined, tail.size(), arrivals, carried);
    for (const int end : lines.Ends) {
        block.setUserState(end);
        block = block.next();
    }
}

// Gives each line that `joined` begins (the first from `first` on) the time its first
// byte came; the first keeps `carried` when it began before. A line still empty at the
// end has no byte yet and gets its time with its first one.
void TReceivePane::MarkArrivals(QTextBlock first, const QByteArray& joined, qsizetype tailLength,
                                const TArrivals& arrivals, qint64 carried)
{
    SetArrival(first, carried != kNoArrival ? carried : ArrivalAt(arrivals, 0));
    QTextBlock block = first;
    for (qsizetype start = NextLineStart(joined, 0); start >= 0; start = NextLineStart(joined, start)) {
        block = block.next();
        if (!block.isValid())
            break;
        SetArrival(block, start < joined.size() ? ArrivalAt(arrivals, std::max<qsizetype>(0, start - tailLength)) : kNoArrival);
    }
}

// Selects what the next bytes could still change at the end of the text (a lead byte
// waiting for its trail byte, a CR waiting for its LF) and returns its bytes; the
// caller decodes them again in front of the new bytes. Read from the text itself, so
// typing after them or trimming them away ends the wait.
QByteArray TReceivePane::SelectPendingTail(QTextCursor& cursor) const
{
    const QTextDocument* doc = document();
    const int end = cursor.position();
    const QTextBlock last = doc->lastBlock();
    if (last.length() == 1 && last.previous().isValid() && last.previous().userState() == leCr) {
        cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
        return "\r";
    }
    QString tail;
    for (int position = std::max(last.position(), end - 2); position < end; ++position)
        tail += doc->characterAt(position);
    const int length = CodePage932::PendingTailLength(tail);
    if (length == 0)
        return {};
    cursor.setPosition(end - length, QTextCursor::KeepAnchor);
    return CodePage932::Encode(cursor.selectedText());
}

void TReceivePane::DropSelection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.clearSelection();
    setTextCursor(cursor);
}

void TReceivePane::ScrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Text added at the end of a selection would widen it; a held selection keeps the text
// it had, which trimming only moved.
void TReceivePane::KeepSelection(const TSelection& before)
{
    if (!before.Exists || !textCursor().hasSelection())
        return;
    const int last = document()->characterCount() - 1;
    QTextCursor kept(document());
    kept.setPosition(std::clamp(before.Anchor - FTrimmedChars, 0, last));
    kept.setPosition(std::clamp(before.Position - FTrimmedChars, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(kept);
}

bool TReceivePane::UserIsReading() const
{
    const QScrollBar* bar = verticalScrollBar();
    return textCursor().hasSelection() || bar->value() < bar->maximum();
}

// The first row a held view keeps: the first on screen (`topRow`), or the selection's
// first when that is further up.
int TReceivePane::HeldRow(int topRow) const
{
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection() ? std::min(topRow, RowOfPosition(cursor.selectionStart())) : topRow;
}

int TReceivePane::RowOfPosition(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    FLayout->EnsureLaidOut(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    return block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
}

// A held view that made the pane longer than its limit is given up: the selection
// goes, the pane trims to the scroll-back, and the steps go on as for a view at the
// end. True when it let go.
bool TReceivePane::LetGoOfOverfullHold()
{
    if (!FHolding || RowCount() <= PaneHold::HeldRowLimit(FScrollBack))
        return false;
    FHolding = false;
    DropSelection();
    DropOldRows(FScrollBack);
    return true;
}

// The scroll bar counts rows from the top of the text, so the text that was at the top
// of the view is still there after trimming when the view starts that many rows
// earlier. The view is told even when the number stays the same: the block it showed
// at the top may be gone.
void TReceivePane::ShowFromRow(int topRow)
{
    QScrollBar* bar = verticalScrollBar();
    const int row = std::clamp(topRow, 0, bar->maximum());
    if (bar->value() == row && bar->maximum() > 0)
        bar->setValue(row > 0 ? row - 1 : row + 1);
    bar->setValue(row);
}

// Outward margins make the text area larger than the pane's inside; clip it there so
// the frame (and the gutter) stay visible.
void TReceivePane::ClipViewportToFrame()
{
    QWidget* area = viewport();
    QRect frame = contentsRect();
    if (ArrivalTimesShown())
        frame.setLeft(frame.left() + GutterWidth());
    const QRect visible = frame.intersected(area->geometry()).translated(-area->pos());
    if (visible == area->rect())
        area->clearMask();
    else
        area->setMask(QRegion(visible));
}
