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
// without being shaped, and so does any line whose rows TPaneRowCounter can settle
// exactly from its characters' advances (its control boxes' formats are set all the
// same); such a block has no QTextLayout lines until something needs them:
// EnsureLaidOut() before reading a block's lines or painting it. After every
// edit and recount (or, between BeginBatch() and EndBatch(), at the end of a batch that
// is shown) the view's last screenful (SetViewHeight) is laid out, because the view measures it right
// after each burst. A block with control bytes laid out outside
// an edit (EnsureLaidOut, CountAllRows) makes the document report an empty edit at once
// (contentsChange, no text changed), so that its new formats are not reported as part
// of the next real edit.
//
// Line ends. Every line end is a block break, so a line is one block whatever ended
// it. A block's user state says which bytes ended it (TLineEnd; the last block has
// none). An edit that splits a block keeps its line end on the last piece, and the
// breaks it adds in between are CR LF.
//
// Control bytes. A control picture is given the width of its boxed short name and no
// ink, and so is the character of a byte with no character (its box shows the byte's
// hexadecimal digits; ControlPictures::IsBoxed); ControlBoxes() holds those formats and
// the name font, so the view can draw the boxes in the room left for them.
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
#include <QTextLayout>
#include <optional>

#include "ui/text/ControlPictures.h"
#include "ui/widgets/PaneRowCounter.h"

class QTextBlock;

// Which bytes ended a block, as its user state.
enum TLineEnd { leCrLf = -1, leLf = 1, leCr = 2 };

// How control bytes are drawn: the byte's short name (or, for a byte with no character,
// its hexadecimal digits) in a small box as tall as the line and just wide enough for
// the name.
struct TControlBoxes {
    static constexpr int kGap = 1;      // between the box and its neighbours
    static constexpr int kPadding = 2;  // between the box's edge and the name
    QFont NameFont;
    QTextCharFormat Formats[ControlPictures::kBoxCount];  // by ControlPictures::BoxIndex
};

// The format that gives a character drawn as a box `letterSpacing` more room than its
// glyph and no ink, in a pane whose text font is `textFont`.
QTextCharFormat BoxFormat(const QFont& textFont, QChar boxed, qreal letterSpacing);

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

    // Between these the view hears of no size change and the end is not laid out. The
    // end always reports, so the view re-reads which block is at its top, and lays the
    // end out when the view is about to show it (`shownNow`).
    void BeginBatch() { FBatching = true; }
    void EndBatch(bool shownNow = true);

    // A number of rows a line with `text` takes at least (never more than its block
    // would count), cheaply: for deciding how much of a flood can be seen at all.
    int RowsAtLeast(const QString& text) const;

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
    // With the counter for everything else (null when the text option wraps in a way it
    // does not know).
    struct TRowBound {
        qreal Available = 0;
        qreal Advance[128] = {};
        TPaneRowCounter* Counter = nullptr;
    };

    // Up to date for the document's font, width and text option; valid until the next call.
    const TRowBound& RowBound() const;
    void CountRows(const QTextBlock& block, const TRowBound& bound, bool fresh = false);
    static bool FitsOneRow(const QString& text, const TRowBound& bound);
    TPaneRowCounter* RowCounter() const;
    qreal AvailableWidth() const;
    void RequestRepaint();
    static void KeepLineEndsWithTheirText(QTextBlock first, QTextBlock last);
    void LayOutBlock(const QTextBlock& block);
    int LayOutRows(QTextLayout* layout, const QFont& font) const;
    QList<QTextLayout::FormatRange> ControlBoxRanges(const QString& text) const;
    void SetControlBoxFormats(QTextLayout* layout, const QString& text) const;
    void ReportFormatChanges();
    void ReportSizeChange();

    qreal FWidth = 0;
    qreal FViewHeight = 0;
    mutable QFont FBoundFont;
    mutable TRowBound FBound;
    mutable bool FBoxesMade = false;
    mutable QFont FBoxesFont;
    mutable TControlBoxes FBoxes;
    mutable std::optional<TPaneRowCounter> FRowCounter;  // for the current font and width
    bool FCountsValid = true;
    bool FBatching = false;
    bool FInEdit = false;                         // in documentChanged
    mutable bool FFormatsSetOutsideEdit = false;  // not reported yet (ReportFormatChanges)
    bool FReportingFormats = false;
    int FReportedLines = -1;
    int FReportedBlocks = -1;
};
