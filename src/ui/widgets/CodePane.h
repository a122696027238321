// The code pane: the received bytes as codes, one code after another in the notation
// chosen when they came, with the program's lines between them. It keeps the bytes of
// the scroll-back (TCodePaneModel), not their text, and formats only the rows it
// paints, so a flood costs a few operations per byte instead of a text document's
// insert, layout and trim per code.
//
// What it shows, copies and saves is the text a plain-text pane fed with the same
// codes would hold (see TCodePaneModel for the text and its rows): the same rows, the
// same trimming by rows, the same copied text ('\n' per line end) and the same bytes.
//
// Updates. Each AppendCodes/AppendText trims to the rows it is given, appends, and
// then either scrolls to the end and drops the selection, or, while the view is held
// (SetHoldView) and the user reads (the view is away from the end or a selection
// exists), keeps the rows on screen and the selection where they were: trimming stops
// at the first row on screen or selected, and the pane grows past the rows it is given
// up to PaneHold::HeldRowLimit of them (see PaneHold.h). An update that takes it beyond
// that lets go: the selection goes, the pane trims to the rows given, shows the end and
// emits HeldViewReleased. Painting happens once per frame however many updates came,
// through the widget's own repaint coalescing.
//
// The caret blinks while the pane has focus (at the moving end of a selection too), at
// the application's cursor flash time (steady when that is 0); each blink repaints the
// caret's rectangle only. A drag that leaves the text area above or below keeps
// scrolling and extending the selection row by row until the button is released or the
// pointer comes back.
//
// Editing. The user may type (keys or an input method's committed text), paste, cut and
// delete as in a text pane. What an edit
// touches becomes plain text (TCodePaneModel::Replace): it shows and copies the same
// characters, but is no longer codes; new codes go on after it as codes.
//
// User-interface thread only. No function fails.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QStaticText>
#include <QString>
#include <utility>

#include "ui/widgets/CodePaneModel.h"

class TCodePane : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TCodePane(QWidget* parent = nullptr);

    // Keeps at most `keepRows` rows (none when keepRows <= 0), then appends one code per
    // byte of `bytes` in `notation`, each followed by a line end when `lineEachCode`,
    // else by a space. An empty burst still trims. Codes that end their own line and
    // whose text is longer than 2 * kLongBurstPiece characters show as if the codes
    // of their last kLongBurstPiece characters had come in a read of their own (after
    // the others, and a second trimming), as a text pane showed them.
    void AppendCodes(const QByteArray& bytes, TCodeNotation notation, bool lineEachCode, int keepRows);
    static constexpr qsizetype kLongBurstPiece = 4096;
    // Keeps at most `keepRows` rows, then appends code page 932 text (a program line).
    void AppendText(const QByteArray& bytes, int keepRows);

    // Holding the view (off at first); see the updates above.
    void SetHoldView(bool hold) { FHoldView = hold; }
    bool HoldsView() const { return FHoldView; }

    void clear();
    // Replaces everything with `bytes` shown as text (no codes), and shows the end.
    void SetBytes(const QByteArray& bytes);
    // Displayed rows (a final empty row does not count).
    int LineCount() const { return FModel.RowCount(); }
    // The text as code page 932 bytes, line ends as they came.
    QByteArray Bytes() const { return FModel.Bytes(); }
    // The text, line ends as '\n': what copying everything gives.
    QString toPlainText() const { return FModel.Text(FModel.Base(), FModel.End()); }

    // Pixels added to the edges of the text area, as TReceivePane takes them.
    void SetFormattingMargins(int left, int top, int right, int bottom);

    // Selection and caret, in characters from the start of the text (as a text
    // cursor counts them; a line end is one character).
    void SetSelection(qsizetype anchor, qsizetype position);
    qsizetype SelectionStart() const;
    qsizetype SelectionEnd() const;
    qsizetype CaretPosition() const { return qsizetype(FCaret - FModel.Base()); }
    bool HasSelection() const { return FAnchor != FCaret; }
    QString SelectedText() const;
    void selectAll();
    void copy() const;
    // Replaces the selection (or inserts at the caret) with `text`, as typing does.
    void InsertText(const QString& text);
    void paste();
    void cut();

    // The first row on screen and how many rows the text area shows whole.
    int TopRow() const;
    qreal RowsTop() const;
    int VisibleRows() const;
    // The rows on screen: the model's, and after a final line end the empty row the
    // caret goes to at the end, as a text edit shows it (the model does not count it,
    // as trimming and the row count do not).
    int DisplayRowCount() const;
    int DisplayRowOf(qint64 position) const;
    bool EndsWithLineEnd() const;
    // Where the row of text position `position` is drawn, in viewport coordinates.
    QRect RowRect(qsizetype position) const;
    // The caret's rectangle, one pixel wide, in viewport coordinates.
    QRect CaretRect() const;
    // The same for any absolute position.
    QRect PositionRect(qint64 position) const;
    // Whether the caret is drawn now: the pane has focus and the blink is in its on phase.
    bool CaretShown() const { return hasFocus() && FCaretOn; }
    bool CaretBlinks() const { return FCaretBlink.isActive(); }
    // Whether a drag outside the text area is scrolling the view.
    bool DragScrolling() const { return FDragScroll.isActive(); }

    const TCodePaneModel& Model() const { return FModel; }

    // Public as in every widget: the caret and the text of its paragraph.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // A held view reached `rowLimit` rows and the pane let go of it (see Updates above).
    void HeldViewReleased(int rowLimit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <typename Work> void Update(int keepRows, Work work);
    void Trim(int keepRows);
    int RowsLostByCut(uint8_t byte, TCodeNotation notation, int charsKept) const;
    void TellAccessibility(const QString& removed, qint64 addedFrom);
    void ApplyMetrics();
    void ClipViewportToFrame();
    void UpdateScrollRange();
    qreal RowHeight() const;
    qreal TextLeft() const;
    qint64 PositionAt(const QPoint& point) const;
    void MoveCaret(qint64 position, bool select);
    void EnsureCaretVisible();
    qint64 WordStart(qint64 position) const;
    qint64 WordEnd(qint64 position) const;
    void PaintRow(QPainter& painter, int row, qreal top) const;
    void PaintPreedit(QPainter& painter) const;
    std::pair<qint64, qint64> ParagraphAround(qint64 position) const;
    void DrawRowText(QPainter& painter, const QString& text, const QPointF& topLeft) const;
    bool EditByKey(QKeyEvent* event);
    void AfterEdit(qint64 caret);
    void RestartCaretBlink();
    void FollowDrag(const QPoint& point);
    void DragScrollStep();

    TCodePaneModel FModel;
    qint64 FAnchor = 0;  // absolute positions (TCodePaneModel)
    qint64 FCaret = 0;
    bool FHoldView = false;
    qint64 FHeldFrom = -1;  // while an update keeps a held view: its first position
    QMargins FFormattingMargins;

    QBasicTimer FCaretBlink;
    bool FCaretOn = true;
    // The pointer of a drag with the button held, in viewport coordinates; while it is
    // above or below the text area, FDragScroll scrolls.
    QBasicTimer FDragScroll;
    QPoint FDragPoint;
    // What the input method is composing, shown at the caret until committed.
    QString FPreedit;

    // The words of painted rows (codes, mostly) laid out once: a code pane shows the
    // same few hundred codes again and again.
    struct TShapedWord {
        QStaticText Text;
        qreal Advance;
    };
    mutable QHash<QString, TShapedWord> FShapedWords;
    mutable QFont FShapedFont;
};
