#include "ui/ReceivePane.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/CodePage932.h"
#include "ui/ControlPictures.h"

namespace {

// Every line end is a block break in the document, so a line is one block whatever
// ended it and no block grows beyond one line: each burst re-lays out only the line it
// extends. A block's user state says which bytes ended it (the last block has none).
enum TLineEnd { leCrLf = -1, leLf = 1, leCr = 2 };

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
struct TPaneLines {
    QString Text;
    std::vector<int> Ends;
};

TPaneLines SplitLineEnds(const QString& decoded)
{
    // The codec shows CR LF as "\n", a lone LF as U+2028 and a lone CR as U+200C U+2028.
    constexpr char16_t kLineSeparator = 0x2028;
    constexpr char16_t kLoneCrMark = 0x200C;
    TPaneLines lines;
    lines.Text.reserve(decoded.size());
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = decoded[i].unicode();
        if (c == '\n') {
            lines.Ends.push_back(leCrLf);
        } else if (c == kLoneCrMark && i + 1 < n && decoded[i + 1].unicode() == kLineSeparator) {
            lines.Ends.push_back(leCr);
            ++i;
        } else if (c == kLineSeparator) {
            lines.Ends.push_back(leLf);
        } else {
            lines.Text += decoded[i];
            continue;
        }
        lines.Text += QChar(QChar::ParagraphSeparator);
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

// Received text is laid out as it comes, and a terminal wants neither kerning nor
// ligatures: text in scripts that need no shaping (Latin, digits, symbols) takes the
// glyphs straight from the font, which is much cheaper.
QFont TextFont(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

// Control bytes are drawn the way editors that show them do: the byte's short name in
// a small box as tall as the line and just wide enough for the name. The document
// keeps each byte's control picture (so copying, the data log and the codec see the
// bytes as they are); the layout gives the picture the box's width and no ink, and the
// pane draws the box over it.
struct TControlBoxes {
    static constexpr int kGap = 1;      // between the box and its neighbours
    static constexpr int kPadding = 2;  // between the box's edge and the name
    QFont NameFont;
    QTextCharFormat Formats[33];  // by BoxIndex
};

int BoxIndex(QChar picture)
{
    const char16_t u = picture.unicode();
    return u < 0x2420 ? u - 0x2400 : 32;
}

TControlBoxes MakeControlBoxes(const QFont& textFont)
{
    // Names a little smaller than the text, so that the box fits the line with room
    // around them, but never so small that the letters run together.
    constexpr int kSmallestNamePixels = 8;
    TControlBoxes boxes;
    boxes.NameFont = textFont;
    boxes.NameFont.setPixelSize(std::max(kSmallestNamePixels, qRound(QFontInfo(textFont).pixelSize() * 0.8)));
    const QFontMetricsF names(boxes.NameFont);
    const QFontMetricsF text(textFont);
    for (int i = 0; i < 33; ++i) {
        const QChar picture(i < 32 ? char16_t(0x2400 + i) : char16_t(0x2421));
        const qreal box = qCeil(names.horizontalAdvance(ControlPictures::Name(picture))) + 2 * (TControlBoxes::kPadding + 1);
        QTextCharFormat& format = boxes.Formats[i];
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(box + 2 * TControlBoxes::kGap - text.horizontalAdvance(picture));
        format.setForeground(Qt::transparent);
    }
    return boxes;
}

}  // namespace

// The plain-text layout keeps one row count per block in the document's block tree
// (QTextBlock::lineCount), summed by QTextDocument::lineCount and searched by
// findBlockByLineNumber. Qt's own layout fills these counts only lazily, for blocks it
// paints, and its change handler re-lays out nothing for edits that span blocks; this
// layout lays out every block an edit touches at once, so the counts are exact without
// reading the whole document. It also avoids Qt's widest-line bookkeeping, which
// rescans every block whenever the block it remembers as widest is laid out again
// (block 0 after each trim): with word wrap the width is the view's anyway.
class TPaneLayout : public QPlainTextDocumentLayout {
public:
    explicit TPaneLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
    {
        // Qt resets every block to one row when the view sets the layout width (on a
        // width change, and whenever the wrap mode is set), and says so with an update
        // of the default rectangle; this layout's own updates use another one.
        connect(this, &QAbstractTextDocumentLayout::update, this, [this](const QRectF& rect) {
            if (rect == QRectF(0., 0., 1000000000., 1000000000.))
                FCountsValid = false;
        });
    }

    // The width the view lays text out at: its viewport's.
    void SetWidth(qreal width)
    {
        if (width != FWidth)
            FCountsValid = false;
        FWidth = width;
    }
    // The height of the view: how much of the end is laid out after each change.
    void SetViewHeight(qreal height) { FViewHeight = height; }
    bool CountsValid() const { return FCountsValid; }

    // How control bytes are drawn in the document's font.
    const TControlBoxes& ControlBoxes() const
    {
        const QFont font = document()->defaultFont();
        if (!FBoxesMade || !(font == FBoxesFont)) {
            FBoxesMade = true;
            FBoxesFont = font;
            FBoxes = MakeControlBoxes(font);
        }
        return FBoxes;
    }

    void CountAllRows()
    {
        const TRowBound bound = RowBound();
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            CountRows(block, bound);
        FCountsValid = true;
        EnsureTailLaidOut(FViewHeight);
        ReportSizeChange();
        RequestRepaint();
    }

    // Between these the view hears of no size change: a trimmed stream whose row total
    // ends where it began leaves the scroll bar as it was (and unpainted). The end
    // always reports, so the view re-reads which block is at its top.
    void BeginBatch() { FBatching = true; }
    void EndBatch()
    {
        FBatching = false;
        FReportedLines = document()->lineCount();
        FReportedBlocks = document()->blockCount();
        emit documentSizeChanged(documentSize());
    }

    void EnsureLaidOut(const QTextBlock& block)
    {
        if (block.isValid() && block.layout()->lineCount() == 0)
            LayOutBlock(block);
    }

    // Lays out the blocks from `first` on until `height` pixels are covered (Qt's own
    // layout would otherwise shape them on every paint, with no glyph cache).
    void EnsureLaidOut(QTextBlock first, qreal height)
    {
        for (qreal y = 0; first.isValid() && y <= height; first = first.next()) {
            EnsureLaidOut(first);
            y += first.layout()->boundingRect().height();
        }
    }

    // The same from the end backwards: what the view shows when it is scrolled to the
    // end, which it measures right after each burst.
    void EnsureTailLaidOut(qreal height)
    {
        QTextBlock block = document()->lastBlock();
        for (qreal y = 0; block.isValid() && y <= height; block = block.previous()) {
            EnsureLaidOut(block);
            y += block.layout()->boundingRect().height();
        }
    }

protected:
    void documentChanged(int from, int /*charsRemoved*/, int charsAdded) override
    {
        QTextDocument* doc = document();
        QTextBlock block = doc->findBlock(from);
        QTextBlock last = doc->findBlock(from + charsAdded);
        if (!block.isValid())
            block = doc->lastBlock();
        if (!last.isValid())
            last = doc->lastBlock();
        KeepLineEndsWithTheirText(block, last);
        const TRowBound bound = RowBound();
        for (;;) {
            // A block that begins after `from` was made by this edit: it has no layout yet.
            CountRows(block, bound, block.position() > from);
            if (block == last || !block.next().isValid())
                break;
            block = block.next();
        }
        EnsureTailLaidOut(FViewHeight);
        ReportSizeChange();
        RequestRepaint();
    }

private:
    // Enough to settle without shaping that a line of printable ASCII is one row: the
    // width it may take and the widest advance of each such character.
    struct TRowBound {
        qreal Available = 0;
        qreal Advance[128] = {};
    };

    TRowBound RowBound() const
    {
        const QFont font = document()->defaultFont();
        if (!(font == FBoundFont) || FBound.Available != AvailableWidth()) {
            FBoundFont = font;
            const QFontMetricsF metrics(font);
            for (int c = 0x20; c < 0x7F; ++c)
                FBound.Advance[c] = metrics.horizontalAdvance(QChar(c));
            FBound.Available = AvailableWidth();
        }
        return FBound;
    }

    // A block's rows. A line that surely fits the width is one row and is left
    // unshaped until something needs its layout (painting, a row query): most lines
    // of a fast stream scroll away unseen. Anything else is laid out now. A `fresh`
    // block has no layout to clear, and asking for one would make it.
    void CountRows(const QTextBlock& block, const TRowBound& bound, bool fresh = false)
    {
        if (FitsOneRow(block.text(), bound)) {
            if (!fresh) {
                QTextLayout* layout = block.layout();
                layout->clearLayout();
                if (!layout->formats().isEmpty())
                    layout->clearFormats();  // the control bytes were edited away
            }
            QTextBlock(block).setLineCount(block.isVisible() ? 1 : 0);
        } else {
            LayOutBlock(block);
        }
    }

    static bool FitsOneRow(const QString& text, const TRowBound& bound)
    {
        // One character's worth of slack against rounding and kerning.
        qreal width = bound.Advance[int('W')];
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= 0x7F)
                return false;
            width += bound.Advance[u];
            if (width > bound.Available)
                return false;
        }
        return true;
    }

    qreal AvailableWidth() const
    {
        const QTextDocument* doc = document();
        const QTextOption option = doc->defaultTextOption();
        int extraMargin = 0;
        if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            extraMargin = QFontMetrics(doc->defaultFont()).horizontalAdvance(QChar(0x21B5));
        const qreal available = FWidth > 0 ? FWidth : qreal(INT_MAX);
        return available - 2 * doc->documentMargin() - extraMargin;
    }

    void RequestRepaint() { emit update(QRectF(0., -1., 1000000000., 1000000001.)); }

    // An edit that inserts line breaks splits the block it lands in; the document
    // leaves the block's state (its line end) on the first piece, but that line end now
    // closes the last piece. The breaks in between are new: typed or pasted breaks are
    // CR LF. (Joining blocks already keeps the later block's state, which is right.)
    static void KeepLineEndsWithTheirText(QTextBlock first, QTextBlock last)
    {
        if (first == last)
            return;
        last.setUserState(first.userState());
        for (QTextBlock block = first; block.isValid() && block != last; block = block.next())
            block.setUserState(leCrLf);
    }

    // The same line breaking and positions as Qt's plain-text layout, so painting and
    // hit testing agree with the counts.
    void LayOutBlock(const QTextBlock& block)
    {
        QTextDocument* doc = document();
        QTextLayout* layout = block.layout();
        const QTextOption option = doc->defaultTextOption();
        layout->setTextOption(option);
        SetControlBoxFormats(layout, block.text());
        // Keep the shaped glyphs: otherwise every repaint shapes the visible text again.
        layout->setCacheEnabled(true);
        int extraMargin = 0;
        if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            extraMargin = QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
        const qreal margin = doc->documentMargin();
        qreal available = FWidth > 0 ? FWidth : qreal(INT_MAX);
        available -= 2 * margin + extraMargin;
        qreal height = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(available);
            line.setPosition(QPointF(margin, height));
            height += line.height();
            if (line.leading() < 0)
                height += qCeil(line.leading());
        }
        layout->endLayout();
        QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    }

    void SetControlBoxFormats(QTextLayout* layout, const QString& text) const
    {
        QList<QTextLayout::FormatRange> ranges;
        const TControlBoxes* boxes = nullptr;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!ControlPictures::IsPicture(text[i]))
                continue;
            if (!boxes)
                boxes = &ControlBoxes();
            ranges.append({int(i), 1, boxes->Formats[BoxIndex(text[i])]});
        }
        if (!ranges.isEmpty() || !layout->formats().isEmpty())
            layout->setFormats(ranges);
    }

    // The view sizes its scroll bar from the row total; tell it only when that moved.
    void ReportSizeChange()
    {
        if (FBatching)
            return;
        const int lines = document()->lineCount();
        const int blocks = document()->blockCount();
        if (lines == FReportedLines && blocks == FReportedBlocks)
            return;
        FReportedLines = lines;
        FReportedBlocks = blocks;
        emit documentSizeChanged(documentSize());
    }

    qreal FWidth = 0;
    qreal FViewHeight = 0;
    mutable QFont FBoundFont;
    mutable TRowBound FBound;
    mutable bool FBoxesMade = false;
    mutable QFont FBoxesFont;
    mutable TControlBoxes FBoxes;
    bool FCountsValid = true;
    bool FBatching = false;
    int FReportedLines = -1;
    int FReportedBlocks = -1;
};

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
    connect(this, &QPlainTextEdit::updateRequest, this, [this] {
        if (!FRunningSteps)
            FPaintedValid = false;
    });
}

void TReceivePane::AppendBurst(const QByteArray& bytes, int keepRows)
{
    FPendingLastStart = FPending.size();
    FPending += bytes;
    FPendingKeepRows = keepRows;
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

QByteArray TReceivePane::TakePending()
{
    FPendingLastStart = 0;
    FHasPending = false;
    return std::exchange(FPending, {});
}

void TReceivePane::QueuePending()
{
    const qsizetype lastStart = FPendingLastStart;
    const int keepRows = FPendingKeepRows;
    QueueAsReads(TakePending(), lastStart, keepRows);
    FSinceShown.start();
}

// Bursts held for a frame show as two reads: the earlier ones together, then the last.
void TReceivePane::QueueAsReads(const QByteArray& bytes, qsizetype lastStart, int keepRows)
{
    if (lastStart > 0) {
        const QByteArray earlier = bytes.left(lastStart);
        if (!QueueSurvivors(earlier, keepRows))
            FSteps.push_back({earlier, keepRows});
    }
    QueueBurst(bytes.mid(lastStart), keepRows);
}

// A long burst shows as if it had come in two reads, the second its last piece.
void TReceivePane::QueueBurst(const QByteArray& burst, int keepRows)
{
    if (burst.size() > 2 * kLongBurstPiece) {
        const qsizetype split = burst.size() - kLongBurstPiece;
        if (QueueSurvivors(burst.left(split), keepRows)) {
            FSteps.push_back({burst.mid(split), keepRows});
            return;
        }
    }
    FSteps.push_back({burst, keepRows});
}

// A read that another read follows: that read's trimming leaves at most its last
// keepRows lines (none when keepRows <= 0) and nothing before them, so only those are
// inserted, in place of everything. False, with nothing queued, when the read holds no
// more lines than that.
bool TReceivePane::QueueSurvivors(const QByteArray& read, int keepRows)
{
    const qsizetype cut = keepRows > 0 ? StartOfLastLines(read, keepRows) : read.size();
    if (cut == 0)
        return false;
    FSteps.push_back({read.mid(cut), 0});
    return true;
}

// With `sliced`, stops after the slice in which kSliceMs ran out; a step cut there
// goes on without trimming again (the read's trimming is done).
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
    EnsureRowCounts();
    FLayout->BeginBatch();
    while (!FSteps.empty()) {
        TPaneStep& step = FSteps.front();
        const qsizetype take = sliced ? SliceEndIn(step.Bytes, kSliceBytes) : step.Bytes.size();
        DropOldRows(step.KeepRows);
        AppendDecoded(step.Bytes.left(take));
        if (take >= step.Bytes.size()) {
            FSteps.pop_front();
        } else {
            step.Bytes.remove(0, take);
            step.KeepRows = INT_MAX;
        }
        if (sliced && running.elapsed() >= kSliceMs)
            break;
    }
    FLayout->EndBatch();
    DropSelection();
    ScrollToEnd();
    area->setAttribute(Qt::WA_UpdatesDisabled, !updates);
    if (updates && !MoveUnchangedRows(painted))
        area->update();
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
    setViewportMargins(bounded(left), bounded(top), -bounded(right), -bounded(bottom));
    ClipViewportToFrame();
    viewport()->update();
}

// Both the pane's and its viewport's resizes arrive here.
void TReceivePane::resizeEvent(QResizeEvent* event)
{
    const bool relaidOut = event->oldSize().width() != event->size().width();
    QPlainTextEdit::resizeEvent(event);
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
    if (event->type() == QEvent::FontChange)
        document()->setDefaultFont(TextFont(font()));
}

void TReceivePane::paintEvent(QPaintEvent* event)
{
    // Lines nobody looked at yet are unshaped; shape what is about to be painted here,
    // with the glyph cache, rather than in Qt's layout without it.
    FLayout->EnsureLaidOut(firstVisibleBlock(), viewport()->height());
    QPlainTextEdit::paintEvent(event);
    PaintControlBoxes(event->region());
    // Whatever this paint left out was up to date already, so the screen now shows
    // the blocks as they are.
    FPainted = ShownBlocks();
    FPaintedValid = true;
}

// Draws the box of every control byte in the visible blocks over the room the layout
// left for it, in the colours the text there was given (selected or not).
void TReceivePane::PaintControlBoxes(const QRegion& region)
{
    QWidget* area = viewport();
    const QPointF offset = contentOffset();
    std::optional<QPainter> painter;
    std::optional<QAbstractTextDocumentLayout::PaintContext> context;
    QTextBlock caretBlock;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() >= area->height())
            break;
        const QTextLayout* layout = block.layout();
        const QList<QTextLayout::FormatRange> boxes = layout->formats();
        if (boxes.isEmpty() || !region.intersects(rect.toAlignedRect()))
            continue;
        if (!painter) {
            painter.emplace(area);
            painter->setClipRegion(region);
            painter->setFont(FLayout->ControlBoxes().NameFont);
            context = getPaintContext();
        }
        for (const QTextLayout::FormatRange& box : boxes)
            PaintControlBox(*painter, *context, block, box.start, rect.topLeft());
        if (context->cursorPosition >= block.position() && context->cursorPosition < block.position() + block.length())
            caretBlock = block;
    }
    // A box drawn on a selection covers the caret at its left edge; draw it again.
    if (caretBlock.isValid()) {
        painter->setPen(context->palette.text().color());
        caretBlock.layout()->drawCursor(&*painter, blockBoundingGeometry(caretBlock).translated(offset).topLeft(),
                                        context->cursorPosition - caretBlock.position(), cursorWidth());
    }
}

void TReceivePane::PaintControlBox(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context,
                                   const QTextBlock& block, int at, const QPointF& blockOrigin)
{
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return;
    const int left = qRound(blockOrigin.x() + line.cursorToX(at));
    const int right = qRound(blockOrigin.x() + line.cursorToX(at + 1));
    const int top = qRound(blockOrigin.y() + line.y());
    const QRect cell(left, top, right - left, qRound(line.height()));
    QColor ink = context.palette.text().color();
    const int position = block.position() + at;
    for (const QAbstractTextDocumentLayout::Selection& selection : context.selections) {
        if (position < selection.cursor.selectionStart() || position >= selection.cursor.selectionEnd())
            continue;
        // The selection painted the picture itself in its own colours; cover it.
        if (selection.format.hasProperty(QTextFormat::BackgroundBrush))
            painter.fillRect(cell, selection.format.background());
        if (selection.format.hasProperty(QTextFormat::ForegroundBrush))
            ink = selection.format.foreground().color();
    }
    const QRect box = cell.adjusted(TControlBoxes::kGap, 1, -TControlBoxes::kGap, -1);
    painter.setPen(ink);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, ControlPictures::Name(block.text().at(at)));
}

// The visible blocks, top to bottom; empty when one of them is not on whole pixels.
std::vector<TReceivePane::TShownBlock> TReceivePane::ShownBlocks() const
{
    std::vector<TShownBlock> shown;
    const QPointF offset = contentOffset();
    const QWidget* area = viewport();
    const QTextCursor caret = textCursor();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() >= area->height())
            break;
        if (rect.top() != qFloor(rect.top()) || rect.height() != qFloor(rect.height()))
            return {};
        const bool holdsCaret = caret.position() >= block.position() && caret.position() < block.position() + block.length();
        const bool marked = holdsCaret || caret.hasSelection();
        shown.push_back({block.layout(), marked ? -1 : block.revision(), block.text(),
                         QRect(0, int(rect.top()), area->width(), int(rect.height()))});
    }
    return shown;
}

// Moves the run of blocks that were painted before and are unchanged to where they
// are now, and marks everything else for painting. False when no such run exists (the
// caller repaints the whole area).
bool TReceivePane::MoveUnchangedRows(const std::vector<TShownBlock>& before)
{
    if (before.empty())
        return false;
    const std::vector<TShownBlock> after = ShownBlocks();
    auto same = [](const TShownBlock& a, const TShownBlock& b) {
        return a.Revision >= 0 && a.Layout == b.Layout && a.Revision == b.Revision && a.Rect.size() == b.Rect.size()
               && a.Text == b.Text;
    };
    for (size_t i = 0; i < after.size(); ++i) {
        const auto match = std::find_if(before.begin(), before.end(), [&](const TShownBlock& b) { return same(b, after[i]); });
        if (match == before.end())
            continue;
        // The run goes on while both lists go on alike.
        size_t count = 1;
        const size_t first = size_t(match - before.begin());
        while (i + count < after.size() && first + count < before.size() && same(before[first + count], after[i + count]))
            ++count;
        const QRect from = before[first].Rect.united(before[first + count - 1].Rect);
        const int dy = after[i].Rect.top() - before[first].Rect.top();
        const QRect to = from.translated(0, dy);
        QWidget* area = viewport();
        if (dy != 0)
            area->scroll(0, dy, from.united(to));
        area->update(QRegion(area->rect()) - to);
        return true;
    }
    return false;
}

void TReceivePane::EnsureRowCounts() const
{
    if (!FLayout->CountsValid())
        FLayout->CountAllRows();
}

void TReceivePane::DropOldRows(int keepRows)
{
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    if (keepRows <= 0) {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        return;
    }
    const int rows = RowCount();
    if (rows <= keepRows)
        return;
    const int firstKeptRow = rows - keepRows;
    const QTextBlock block = doc->findBlockByLineNumber(firstKeptRow);
    FLayout->EnsureLaidOut(block);
    const QTextLayout* layout = block.layout();
    const int rowInBlock = firstKeptRow - block.firstLineNumber();
    const int offset = rowInBlock > 0 && rowInBlock < layout->lineCount() ? layout->lineAt(rowInBlock).textStart() : 0;
    cursor.setPosition(block.position() + offset, QTextCursor::KeepAnchor);
    if (cursor.hasSelection())
        cursor.removeSelectedText();
}

void TReceivePane::AppendDecoded(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QByteArray joined = SelectPendingTail(cursor) + bytes;
    const TPaneLines lines = SplitLineEnds(CodePage932::Decode(joined));
    const int start = cursor.selectionStart();
    cursor.insertText(lines.Text);
    QTextBlock block = document()->findBlock(start);
    for (const int end : lines.Ends) {
        block.setUserState(end);
        block = block.next();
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

// Outward margins make the text area larger than the pane's inside; clip it there so
// the frame stays visible.
void TReceivePane::ClipViewportToFrame()
{
    QWidget* area = viewport();
    const QRect visible = contentsRect().intersected(area->geometry()).translated(-area->pos());
    if (visible == area->rect())
        area->clearMask();
    else
        area->setMask(QRegion(visible));
}
