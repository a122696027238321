// The document layout of a receive pane: a plain-text layout that keeps every block's
// displayed row count exact as the text changes, so the pane can count and trim by
// rows without reading the whole document.
//
// Rows. A block's QTextBlock::lineCount() is the number of rows it takes at the
// layout width (SetWidth); a hidden block takes none. Qt keeps these counts in the
// document's block tree, so QTextDocument::lineCount() (the total) and
// findBlockByLineNumber() cost a tree walk, logarithmic in the number of blocks, and
// so does updating one block's count.
//
// When the counts are exact. After every edit: each block an edit touches is counted
// at once (documentChanged). Not after the width changes (SetWidth with a new width,
// or the view setting the layout width or the wrap mode, which resets every block to
// one row): CountsValid() is then false until CountAllRows(), the one step whose cost
// is proportional to the whole content. Callers that read counts check CountsValid()
// first.
//
// Laid out or not. A line of printable ASCII that surely fits the width counts one row
// without being shaped, and its block has no QTextLayout lines until something needs
// them: EnsureLaidOut() before reading a block's lines or painting it. After every
// edit and recount the view's last screenful (SetViewHeight) is laid out, because the
// view measures it right after each burst.
//
// Counting late. A read that the next trim cuts to its last rows (what survives a display
// frame) can be appended uncounted (AppendUncounted): its rows are counted from the end
// back by that trim (StartOfLastRows), only as far as the rows it keeps reach, so the
// lines it drops are never shaped. Whatever is left uncounted is counted before anything
// reads a count (EnsureCounted, which Rows, StartOfLastRows and EndBatch call).
//
// Line ends. Every line end is a block break, so a line is one block whatever ended
// it. A block's user state says which bytes ended it (TLineEnd; the last block has
// none). An edit that splits a block keeps its line end on the last piece, and the
// breaks it adds in between are CR LF.
//
// Control bytes. A control picture is given the width of its boxed short name and no
// ink; ControlBoxes() holds those formats and the name font, so the view can draw the
// boxes in the room left for them.
//
// Size reports. documentSizeChanged is emitted only when the row total or the block
// count changed, and not at all between BeginBatch() and EndBatch() (EndBatch always
// reports once), so a trimmed stream whose total ends where it began leaves the scroll
// bar alone.
//
// User-interface thread only. Made for one document, which owns it once it is set as
// that document's layout (QTextDocument::setDocumentLayout).
#pragma once

#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QTextCharFormat>

class QTextBlock;

// Which bytes ended a block, as its user state.
enum TLineEnd { leCrLf = -1, leLf = 1, leCr = 2 };

// How control bytes are drawn: the byte's short name in a small box as tall as the line
// and just wide enough for the name.
struct TControlBoxes {
    static constexpr int kGap = 1;      // between the box and its neighbours
    static constexpr int kPadding = 2;  // between the box's edge and the name
    QFont NameFont;
    QTextCharFormat Formats[33];  // for U+2400-U+241F, then U+2421
};

class TPaneLayout : public QPlainTextDocumentLayout {
public:
    explicit TPaneLayout(QTextDocument* document);

    // The width the view lays text out at: its viewport's.
    void SetWidth(qreal width);
    // The height of the view: how much of the end is laid out after each change.
    void SetViewHeight(qreal height) { FViewHeight = height; }
    bool CountsValid() const { return FCountsValid; }
    // Counts the rows of every block at the current width; proportional to the content.
    void CountAllRows();

    // How control bytes are drawn in the document's font.
    const TControlBoxes& ControlBoxes() const;

    // Between these the view hears of no size change; the end always reports, so the
    // view re-reads which block is at its top.
    void BeginBatch() { FBatching = true; }
    void EndBatch();

    // The rows of the text (a final empty row, after a line end, is not one); counts
    // whatever is uncounted first.
    int Rows();
    // Where the last `rows` rows of the text begin (a position at a row boundary; 0 when
    // the text has no more rows). Blocks appended uncounted are counted from the end back
    // only until then: the caller removes the text before that position at once.
    int StartOfLastRows(int rows);
    // Appends through `append` (an edit at the end of an empty document) without counting
    // the rows of what it adds, which the next StartOfLastRows does from the end.
    template <typename TAppend>
    void AppendUncounted(TAppend&& append)
    {
        FDeferCounting = true;
        append();
        FDeferCounting = false;
    }
    // Counts the blocks appended uncounted that are still there.
    void EnsureCounted();

    // Lays out `block` if it was counted without being shaped.
    void EnsureLaidOut(const QTextBlock& block);
    // Lays out the blocks from `first` on until `height` pixels are covered.
    void EnsureLaidOut(QTextBlock first, qreal height);
    // The same from the end backwards: what the view shows when it is scrolled to the end.
    void EnsureTailLaidOut(qreal height);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Enough to settle without shaping that a line of printable ASCII is one row: the
    // width it may take and the widest advance of each such character.
    struct TRowBound {
        qreal Available = 0;
        qreal Advance[128] = {};
    };

    TRowBound RowBound() const;
    void CountRows(const QTextBlock& block, const TRowBound& bound, bool fresh = false);
    static bool FitsOneRow(const QString& text, const TRowBound& bound);
    qreal AvailableWidth() const;
    void RequestRepaint();
    static void KeepLineEndsWithTheirText(QTextBlock first, QTextBlock last);
    void LayOutBlock(const QTextBlock& block);
    void SetControlBoxFormats(QTextLayout* layout, const QString& text) const;
    void ReportFormatChanges();
    bool EndsWithEmptyRow();
    int RowStartIn(const QTextBlock& block, int rowInBlock);
    void ReportSizeChange();

    qreal FWidth = 0;
    qreal FViewHeight = 0;
    mutable QFont FBoundFont;
    mutable TRowBound FBound;
    mutable bool FBoxesMade = false;
    mutable QFont FBoxesFont;
    mutable TControlBoxes FBoxes;
    bool FCountsValid = true;
    bool FBatching = false;
    bool FDeferCounting = false;
    bool FInEdit = false;                  // in documentChanged
    mutable bool FFormatsSetOutsideEdit = false;  // not reported yet (ReportFormatChanges)
    bool FReportingFormats = false;
    int FUncountedEnd = 0;  // the blocks that begin before this position are not counted
    int FReportedLines = -1;
    int FReportedBlocks = -1;
};
