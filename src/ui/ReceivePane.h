// A receive pane: an editable, word-wrapping text view that shows bytes through the
// one-to-one code page 932 display codec, so its text can be turned back into exactly
// the bytes that were appended (and whatever the user typed, pasted or cut).
// User-interface thread only.
//
// Rows. A "row" is one displayed line: a line that wraps at the pane's width counts
// once per row, and a final empty row (text that ends with a line break) is not
// counted. Every block (paragraph) of the document keeps its row count at the current
// width, so the total is a tree sum and finding the block of row n is a tree search;
// the pane lays out each block whose text changes, and re-counts every block once
// after the layout width changes (resize, margins), lazily before the next burst or
// row query or shortly after the resize.
//
// Cost of one burst: the trimmed rows, the burst itself, the block holding the last
// line (re-laid out as a whole when text is added to it; long unbroken lines cost in
// proportion to their length) and one viewport of scrolling and painting. Nothing is
// proportional to the whole content.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <QTimer>

class TPaneLayout;

class TReceivePane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TReceivePane(QWidget* parent = nullptr);

    // The pane update of one burst: keeps at most `keepRows` displayed rows of the
    // earlier text (dropping the oldest; none when keepRows <= 0), appends `bytes`,
    // scrolls to the end and repaints once. Costs in proportion to the burst and the
    // trimmed text, not to the whole content. A double-byte character or CR LF split
    // across two bursts shows whole once its second byte arrives. A selection does not
    // survive a burst; the caret stays where it was (text inserted at it moves it on).
    void AppendBurst(const QByteArray& bytes, int keepRows);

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void EnsureRowCounts() const;
    void DropOldRows(int keepRows);
    void AppendDecoded(const QByteArray& bytes);
    int PendingTailLength(int endPosition) const;
    void DropSelection();
    void ScrollToEnd();
    void ClipViewportToFrame();

    TPaneLayout* FLayout = nullptr;
    QTimer FRecountTimer;
};
