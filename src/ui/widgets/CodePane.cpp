#include "ui/widgets/CodePane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>
#include <QTransform>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "ui/widgets/CodePaneAccessible.h"
#include "ui/widgets/PaneHold.h"

namespace {

// The space a plain-text document leaves around its text, so the codes sit where a
// text pane put them.
constexpr qreal kDocumentMargin = 4;

// Received text wants neither kerning nor ligatures, and codes are measured without
// them (TCodePaneModel breaks rows by the advances of whole codes).
QFont CodeFont(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

// Codes ending their own line: how many of those in the first `chars` characters of
// their text have their line end begun there (a CR without its LF counts, as a text
// pane counted it).
qsizetype LineEndsIn(qsizetype chars, int codeLength, int stride)
{
    return chars > codeLength ? (chars - codeLength - 1) / stride + 1 : 0;
}

// How far `y` lies above (negative) or below (positive) a text area `height` high;
// 0 inside.
int OutsideBy(int y, int height)
{
    if (y < 0)
        return y;
    return y >= height ? y - height + 1 : 0;
}

// A pointer just past the edge scrolls a row every 100 ms, one further out faster, with
// the square of its distance, as text editors scroll.
int DragScrollInterval(int outside)
{
    const int distance = std::max(std::abs(outside), 7);
    return std::max(1, 4900 / (distance * distance));
}

}  // namespace

TCodePane::TCodePane(QWidget* parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Margins may push the text area under the scroll bar; keep the bar on top.
    viewport()->lower();
    static const bool accessible = [] {
        QAccessible::installFactory(CodePaneAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    ApplyMetrics();
}

// Trims (through Trim) and appends through `work`, then shows the end, or keeps the
// view and the selection while the user reads with the view held. A held view that
// made the pane longer than its limit is given up: trimmed to `keepRows`, the end shown.
template <typename Work> void TCodePane::Update(int keepRows, Work work)
{
    bool holding = FHoldView && (HasSelection() || TopRow() < verticalScrollBar()->maximum());
    const int top = TopRow();
    const qint64 topStart = top < FModel.RowCount() ? FModel.Row(top).Start : FModel.Base();
    FHeldFrom = holding ? std::min(topStart, HasSelection() ? std::min(FAnchor, FCaret) : topStart) : -1;
    // Assistive technology is told what went and what came; only while it listens is
    // the old text read for that.
    const bool listening = QAccessible::isActive();
    const qint64 oldBase = FModel.Base(), oldEnd = FModel.End();
    const QString oldText = listening ? toPlainText() : QString();
    work();
    FHeldFrom = -1;
    const int rowLimit = PaneHold::HeldRowLimit(keepRows);
    const bool letGo = holding && FModel.RowCount() > rowLimit;
    if (letGo) {
        holding = false;
        FModel.TrimToRows(keepRows);
    }
    const qint64 base = FModel.Base();
    if (listening)
        TellAccessibility(oldText.left(qsizetype(std::min(base, oldEnd) - oldBase)), std::max(oldEnd, base));
    if (holding) {
        if (HasSelection() && std::min(FAnchor, FCaret) < base)
            FAnchor = FCaret;
        FAnchor = std::max(FAnchor, base);
        FCaret = std::max(FCaret, base);
        UpdateScrollRange();
        verticalScrollBar()->setValue(topStart < base ? 0 : FModel.RowOf(topStart));
    } else {
        FCaret = std::max(FCaret, base);
        FAnchor = FCaret;
        UpdateScrollRange();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    viewport()->update();
    if (letGo)
        emit HeldViewReleased(rowLimit);
}

// While a held view is kept (FHeldFrom), its rows and everything after them stay.
void TCodePane::Trim(int keepRows)
{
    if (FHeldFrom >= 0)
        keepRows = std::max(keepRows, FModel.RowCount() - FModel.RowOf(FHeldFrom));
    FModel.TrimToRows(keepRows);
}

// `removed`: the text trimmed from the start; the text from `addedFrom` on is new.
void TCodePane::TellAccessibility(const QString& removed, qint64 addedFrom)
{
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, 0, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (addedFrom < FModel.End()) {
        QAccessibleTextInsertEvent event(this, int(addedFrom - FModel.Base()), FModel.Text(addedFrom, FModel.End()));
        QAccessible::updateAccessibility(&event);
    }
}

void TCodePane::AppendCodes(const QByteArray& bytes, TCodeNotation notation, bool lineEachCode, int keepRows)
{
    Update(keepRows, [&] {
        const int codeLength = TCodePaneModel::CodeLength(notation);
        const int stride = codeLength + (lineEachCode ? 2 : 1);
        const qsizetype chars = bytes.size() * stride;
        if (lineEachCode && chars > 2 * kLongBurstPiece) {
            const qsizetype split = chars - kLongBurstPiece;
            if (keepRows <= 0 || LineEndsIn(split, codeLength, stride) > keepRows) {
                const qsizetype firstCodes = (split + stride - 1) / stride;
                Trim(keepRows);
                FModel.AppendCodes(bytes.left(firstCodes), notation, lineEachCode);
                const int cutCodeChars = int(split - (firstCodes - 1) * stride);
                Trim(keepRows + RowsLostByCut(uint8_t(bytes.at(firstCodes - 1)), notation, cutCodeChars));
                FModel.AppendCodes(bytes.mid(firstCodes), notation, lineEachCode);
                return;
            }
        }
        Trim(keepRows);
        FModel.AppendCodes(bytes, notation, lineEachCode);
    });
}

// The first read of a long burst ends `charsKept` characters into a code: a code wider
// than the row had fewer rows there than it has whole, and the text pane trimmed by
// those. How many fewer.
int TCodePane::RowsLostByCut(uint8_t byte, TCodeNotation notation, int charsKept) const
{
    const int length = TCodePaneModel::CodeLength(notation);
    if (charsKept >= length)
        return 0;
    char code[10];
    TCodePaneModel::PutCode(code, byte, notation);
    const QString whole = QString::fromLatin1(code, length);
    return FModel.ParagraphRows(whole) - FModel.ParagraphRows(whole.left(charsKept));
}

void TCodePane::AppendText(const QByteArray& bytes, int keepRows)
{
    Update(keepRows, [&] {
        Trim(keepRows);
        FModel.AppendText(bytes);
    });
}

void TCodePane::clear()
{
    FModel.Clear();
    FAnchor = FCaret = FModel.Base();
    UpdateScrollRange();
    viewport()->update();
}

void TCodePane::SetBytes(const QByteArray& bytes)
{
    clear();
    AppendText(bytes, INT_MAX);
}

void TCodePane::SetFormattingMargins(int left, int top, int right, int bottom)
{
    auto bounded = [](int margin) { return std::clamp(margin, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    FFormattingMargins = QMargins(bounded(left), bounded(top), -bounded(right), -bounded(bottom));
    setViewportMargins(FFormattingMargins);
    ClipViewportToFrame();
    ApplyMetrics();
    viewport()->update();
}

// Outward margins make the text area larger than the pane's inside; clip it there so
// the frame stays visible.
void TCodePane::ClipViewportToFrame()
{
    QWidget* area = viewport();
    const QRect visible = contentsRect().intersected(area->geometry()).translated(-area->pos());
    if (visible == area->rect())
        area->clearMask();
    else
        area->setMask(QRegion(visible));
}

void TCodePane::SetSelection(qsizetype anchor, qsizetype position)
{
    const qint64 base = FModel.Base();
    FAnchor = std::clamp<qint64>(base + anchor, base, FModel.End());
    FCaret = std::clamp<qint64>(base + position, base, FModel.End());
    viewport()->update();
}

qsizetype TCodePane::SelectionStart() const
{
    return qsizetype(std::min(FAnchor, FCaret) - FModel.Base());
}

qsizetype TCodePane::SelectionEnd() const
{
    return qsizetype(std::max(FAnchor, FCaret) - FModel.Base());
}

QString TCodePane::SelectedText() const
{
    return FModel.Text(std::min(FAnchor, FCaret), std::max(FAnchor, FCaret));
}

void TCodePane::selectAll()
{
    FAnchor = FModel.Base();
    FCaret = FModel.End();
    viewport()->update();
}

void TCodePane::copy() const
{
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

int TCodePane::TopRow() const
{
    return verticalScrollBar()->value();
}

qreal TCodePane::RowHeight() const
{
    return std::max<qreal>(1, QFontMetricsF(CodeFont(font())).lineSpacing());
}

qreal TCodePane::TextLeft() const
{
    return kDocumentMargin;
}

// The document's margin is above its first row only: scrolled down, the top row shown
// starts at the top of the area, as in a text edit.
qreal TCodePane::RowsTop() const
{
    return TopRow() == 0 ? kDocumentMargin : 0;
}

int TCodePane::VisibleRows() const
{
    return std::max(1, int(std::floor((viewport()->height() - kDocumentMargin) / RowHeight())));
}

bool TCodePane::EndsWithLineEnd() const
{
    return FModel.End() > FModel.Base() && FModel.Text(FModel.End() - 1, FModel.End()) == QStringLiteral("\n");
}

int TCodePane::DisplayRowCount() const
{
    return FModel.RowCount() + (EndsWithLineEnd() ? 1 : 0);
}

int TCodePane::DisplayRowOf(qint64 position) const
{
    if (position >= FModel.End() && EndsWithLineEnd())
        return FModel.RowCount();
    return FModel.RowOf(position);
}

QRect TCodePane::RowRect(qsizetype position) const
{
    const int row = std::max(0, DisplayRowOf(FModel.Base() + position));
    const qreal top = RowsTop() + (row - TopRow()) * RowHeight();
    return QRectF(0, top, viewport()->width(), RowHeight()).toAlignedRect();
}

QRect TCodePane::CaretRect() const
{
    return PositionRect(FCaret);
}

QRect TCodePane::PositionRect(qint64 position) const
{
    QRect rect = RowRect(qsizetype(position - FModel.Base()));
    const int row = DisplayRowOf(position);
    qreal x = TextLeft();
    if (row >= 0 && row < FModel.RowCount()) {
        const TCodePaneModel::TRow& r = FModel.Row(row);
        const qint64 at = std::clamp<qint64>(position - r.Start, 0, r.Length);
        x += QFontMetricsF(CodeFont(font())).horizontalAdvance(FModel.Text(r.Start, r.Start + at));
    }
    rect.setLeft(int(x));
    rect.setWidth(1);
    return rect;
}

// The rows follow the width of the text area and the font.
void TCodePane::ApplyMetrics()
{
    FModel.SetMetrics(CodeFont(font()), viewport()->width() - 2 * kDocumentMargin);
    UpdateScrollRange();
}

void TCodePane::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRows();
    bar->setPageStep(visible);
    bar->setSingleStep(1);
    bar->setRange(0, std::max(0, DisplayRowCount() - visible));
}

void TCodePane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    ClipViewportToFrame();
    const bool atEnd = TopRow() >= verticalScrollBar()->maximum();
    const int top = TopRow();
    const qint64 topStart = top < FModel.RowCount() ? FModel.Row(top).Start : FModel.Base();
    ApplyMetrics();
    verticalScrollBar()->setValue(atEnd ? verticalScrollBar()->maximum() : FModel.RowOf(topStart));
}

void TCodePane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyMetrics();
        viewport()->update();
    }
}

void TCodePane::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    viewport()->update();
}

void TCodePane::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(CodeFont(font()));
    const qreal height = RowHeight();
    const qreal rowsTop = RowsTop();
    const int first = TopRow() + std::max(0, int((event->rect().top() - rowsTop) / height));
    const int last = std::min(FModel.RowCount() - 1, TopRow() + int((event->rect().bottom() - rowsTop) / height));
    for (int row = first; row <= last; ++row)
        PaintRow(painter, row, rowsTop + (row - TopRow()) * height);
    if (!FPreedit.isEmpty())
        PaintPreedit(painter);
    else if (CaretShown())
        painter.fillRect(CaretRect(), palette().color(QPalette::Text));
}

// What the input method is composing, underlined over the row at the caret, the caret
// after it; it becomes text only when committed.
void TCodePane::PaintPreedit(QPainter& painter) const
{
    const QRect caret = CaretRect();
    QFont underlined = painter.font();
    underlined.setUnderline(true);
    const QFontMetricsF metrics(underlined);
    const QRectF box(caret.left(), caret.top(), metrics.horizontalAdvance(FPreedit), RowHeight());
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.setFont(underlined);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QPointF(box.left(), box.top() + metrics.leading() / 2 + metrics.ascent()), FPreedit);
    if (CaretShown())
        painter.fillRect(QRectF(box.right(), box.top(), 1, box.height()), palette().color(QPalette::Text));
}

// One row: its text, and over the selected part the highlight with the text again in
// the highlighted colour.
void TCodePane::PaintRow(QPainter& painter, int row, qreal top) const
{
    const TCodePaneModel::TRow& r = FModel.Row(row);
    const QString text = FModel.Text(r.Start, r.Start + r.Length);
    const QFontMetricsF metrics(painter.font());
    const QPointF origin(TextLeft(), top + metrics.leading() / 2);
    painter.setPen(palette().color(QPalette::Text));
    DrawRowText(painter, text, origin);
    const qint64 from = std::max(std::min(FAnchor, FCaret), r.Start);
    // A selection that takes in the row's line end shows it as a space's width more.
    const qint64 rowEnd = r.Start + r.Length;
    const qint64 to = std::min(std::max(FAnchor, FCaret), rowEnd + 1);
    if (from >= to)
        return;
    const qreal left = TextLeft() + metrics.horizontalAdvance(text.left(qsizetype(from - r.Start)));
    qreal right = TextLeft() + metrics.horizontalAdvance(text.left(qsizetype(std::min(to, rowEnd) - r.Start)));
    if (to > rowEnd)
        right += metrics.horizontalAdvance(QLatin1Char(' '));
    const QRectF band(left, top, right - left, RowHeight());
    painter.save();
    painter.setClipRect(band);
    painter.fillRect(band, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    DrawRowText(painter, text, origin);
    painter.restore();
}

// Word by word from the cache of shaped words, spaces as the font's space advance: the
// same positions as drawing the row at once, since the text is never shaped across
// words (no kerning, no ligatures).
void TCodePane::DrawRowText(QPainter& painter, const QString& text, const QPointF& topLeft) const
{
    constexpr qsizetype kMostWords = 4096;
    if (!(painter.font() == FShapedFont) || FShapedWords.size() > kMostWords) {
        FShapedWords.clear();
        FShapedFont = painter.font();
    }
    const QFontMetricsF metrics(painter.font());
    const qreal space = metrics.horizontalAdvance(QLatin1Char(' '));
    qreal x = topLeft.x();
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QLatin1Char(' ')) {
            x += space;
            ++i;
            continue;
        }
        qsizetype end = text.indexOf(QLatin1Char(' '), i);
        if (end < 0)
            end = text.size();
        const QString word = text.mid(i, end - i);
        auto shaped = FShapedWords.find(word);
        if (shaped == FShapedWords.end()) {
            QStaticText prepared(word);
            prepared.setTextFormat(Qt::PlainText);
            prepared.setPerformanceHint(QStaticText::AggressiveCaching);
            prepared.prepare(QTransform(), painter.font());
            shaped = FShapedWords.insert(word, {prepared, metrics.horizontalAdvance(word)});
        }
        painter.drawStaticText(QPointF(x, topLeft.y()), shaped->Text);
        x += shaped->Advance;
        i = end;
    }
}

// The character boundary nearest to `point` (viewport coordinates).
qint64 TCodePane::PositionAt(const QPoint& point) const
{
    if (FModel.RowCount() == 0)
        return FModel.End();
    const int row = TopRow() + int(std::floor((point.y() - RowsTop()) / RowHeight()));
    if (row < 0)
        return FModel.Base();
    if (row >= FModel.RowCount())
        return FModel.End();
    const TCodePaneModel::TRow& r = FModel.Row(row);
    const QString text = FModel.Text(r.Start, r.Start + r.Length);
    const QFontMetricsF metrics(CodeFont(font()));
    qreal x = TextLeft();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qreal advance = metrics.horizontalAdvance(text[i]);
        if (point.x() < x + advance / 2)
            return r.Start + i;
        x += advance;
    }
    return r.Start + r.Length;
}

void TCodePane::MoveCaret(qint64 position, bool select)
{
    FCaret = std::clamp(position, FModel.Base(), FModel.End());
    if (!select)
        FAnchor = FCaret;
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, int(CaretPosition()));
        QAccessible::updateAccessibility(&event);
    }
    EnsureCaretVisible();
    RestartCaretBlink();
    updateMicroFocus();
    viewport()->update();
}

void TCodePane::EnsureCaretVisible()
{
    const int row = DisplayRowOf(FCaret);
    if (row < 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + VisibleRows())
        bar->setValue(row - VisibleRows() + 1);
}

// A word is a code, or a run of a text line between spaces.
qint64 TCodePane::WordStart(qint64 position) const
{
    const int row = FModel.RowOf(position);
    if (row < 0)
        return position;
    const qint64 start = FModel.Row(row).Start;
    const QString before = FModel.Text(start, position);
    qsizetype i = before.size();
    while (i > 0 && !before[i - 1].isSpace())
        --i;
    return start + i;
}

qint64 TCodePane::WordEnd(qint64 position) const
{
    const int row = FModel.RowOf(position);
    if (row < 0)
        return position;
    const TCodePaneModel::TRow& r = FModel.Row(row);
    const QString after = FModel.Text(position, r.Start + r.Length);
    qsizetype i = 0;
    while (i < after.size() && !after[i].isSpace())
        ++i;
    return position + i;
}

void TCodePane::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    struct TMove {
        QKeySequence::StandardKey Move;
        QKeySequence::StandardKey Select;
    };
    const int row = std::max(0, DisplayRowOf(FCaret));
    const qint64 column = row < FModel.RowCount() ? FCaret - FModel.Row(row).Start : 0;
    auto rowStart = [&](int r) {
        return FModel.RowCount() == 0 || r >= FModel.RowCount() ? FModel.End()
                                                                : FModel.Row(std::max(r, 0)).Start;
    };
    auto inRow = [&](int r) {
        if (FModel.RowCount() == 0)
            return FModel.End();
        const TCodePaneModel::TRow& target = FModel.Row(std::clamp(r, 0, FModel.RowCount() - 1));
        return target.Start + std::min<qint64>(column, target.Length);
    };
    auto rowEnd = [&](int r) {
        if (FModel.RowCount() == 0 || r >= FModel.RowCount())
            return FModel.End();
        const TCodePaneModel::TRow& target = FModel.Row(std::clamp(r, 0, FModel.RowCount() - 1));
        return target.Start + target.Length;
    };
    const struct {
        TMove Keys;
        qint64 Target;
    } moves[] = {
        {{QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar}, FCaret + 1},
        {{QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar}, FCaret - 1},
        {{QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine}, row + 1 < FModel.RowCount() ? inRow(row + 1) : FModel.End()},
        {{QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine}, row > 0 ? inRow(row - 1) : FModel.Base()},
        {{QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine}, rowStart(row)},
        {{QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine}, rowEnd(row)},
        {{QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument}, FModel.Base()},
        {{QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument}, FModel.End()},
        {{QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage}, inRow(row + VisibleRows())},
        {{QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage}, inRow(row - VisibleRows())},
        {{QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord}, WordEnd(std::min(FCaret + 1, FModel.End()))},
        {{QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord}, WordStart(std::max(FCaret - 1, FModel.Base()))},
    };
    for (const auto& move : moves) {
        if (event == move.Keys.Move || event == move.Keys.Select) {
            MoveCaret(move.Target, event == move.Keys.Select);
            return;
        }
    }
    if (!EditByKey(event))
        QAbstractScrollArea::keyPressEvent(event);
}

// The keys that edit: paste, cut, deleting a character or the selection, a line
// break, and typed characters.
bool TCodePane::EditByKey(QKeyEvent* event)
{
    if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event->key() == Qt::Key_Backspace || event == QKeySequence::Delete) {
        if (!HasSelection()) {
            const qint64 other = event->key() == Qt::Key_Backspace ? FCaret - 1 : FCaret + 1;
            FAnchor = std::clamp(other, FModel.Base(), FModel.End());
        }
        InsertText({});
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        InsertText(QStringLiteral("\n"));
    } else {
        const QString text = event->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (!typed)
            return false;
        InsertText(text);
    }
    return true;
}

void TCodePane::InsertText(const QString& text)
{
    const qint64 from = std::min(FAnchor, FCaret);
    if (text.isEmpty() && !HasSelection())
        return;
    if (QAccessible::isActive() && HasSelection()) {
        QAccessibleTextRemoveEvent event(this, int(from - FModel.Base()), SelectedText());
        QAccessible::updateAccessibility(&event);
    }
    FModel.Replace(from, std::max(FAnchor, FCaret), text);
    if (QAccessible::isActive() && !text.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(from - FModel.Base()), text);
        QAccessible::updateAccessibility(&event);
    }
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    AfterEdit(from + normalized.size());
}

void TCodePane::AfterEdit(qint64 caret)
{
    FCaret = FAnchor = std::clamp(caret, FModel.Base(), FModel.End());
    UpdateScrollRange();
    EnsureCaretVisible();
    RestartCaretBlink();
    updateMicroFocus();
    viewport()->update();
}

// Committed text is typed as keys are: over the selection, or over the characters
// around the caret the input method asks to replace.
void TCodePane::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 && !HasSelection()) {
            FAnchor = std::clamp(FCaret + event->replacementStart(), FModel.Base(), FModel.End());
            FCaret = std::clamp(FAnchor + event->replacementLength(), FModel.Base(), FModel.End());
        }
        InsertText(commit);
    }
    if (event->preeditString() != FPreedit) {
        FPreedit = event->preeditString();
        viewport()->update();
    }
    event->accept();
}

// The paragraph (the text between line ends) holding `position`, as [first, second).
std::pair<qint64, qint64> TCodePane::ParagraphAround(qint64 position) const
{
    const int row = FModel.RowOf(position);
    if (row < 0 || (position >= FModel.End() && EndsWithLineEnd()))
        return {FModel.End(), FModel.End()};
    auto endsLine = [this](int r) {
        const qint64 end = FModel.Row(r).Start + FModel.Row(r).Length;
        return FModel.Text(end, end + 1) == QLatin1String("\n");
    };
    int first = row, last = row;
    while (first > 0 && !endsLine(first - 1))
        --first;
    while (last + 1 < FModel.RowCount() && !endsLine(last))
        ++last;
    return {FModel.Row(first).Start, FModel.Row(last).Start + FModel.Row(last).Length};
}

// What an input method asks of a text editor: where the caret is, on screen and in
// its paragraph, and the text around it.
QVariant TCodePane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QPoint area = viewport()->geometry().topLeft();
    // Finding the paragraph walks its rows: only the queries about it pay for that.
    const auto paragraph = [this] { return ParagraphAround(FCaret); };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return CaretRect().translated(area);
    case Qt::ImAnchorRectangle:
        return PositionRect(FAnchor).translated(area);
    case Qt::ImFont:
        return CodeFont(font());
    case Qt::ImCursorPosition:
        return int(FCaret - paragraph().first);
    case Qt::ImAnchorPosition: {
        const auto [start, end] = paragraph();
        return int(std::clamp(FAnchor, start, end) - start);
    }
    case Qt::ImAbsolutePosition:
        return int(CaretPosition());
    case Qt::ImSurroundingText: {
        const auto [start, end] = paragraph();
        return FModel.Text(start, end);
    }
    case Qt::ImTextBeforeCursor:
        return FModel.Text(paragraph().first, FCaret);
    case Qt::ImTextAfterCursor:
        return FModel.Text(FCaret, paragraph().second);
    case Qt::ImCurrentSelection:
        return SelectedText();
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TCodePane::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        InsertText(text);
}

void TCodePane::cut()
{
    if (!HasSelection())
        return;
    copy();
    InsertText({});
}

void TCodePane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TCodePane::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    FollowDrag(event->position().toPoint());
}

// The mouse never moves while the user holds it still outside the text area: the timer
// goes on scrolling for it.
void TCodePane::FollowDrag(const QPoint& point)
{
    FDragPoint = point;
    MoveCaret(PositionAt(point), true);
    const int outside = OutsideBy(point.y(), viewport()->height());
    if (outside == 0)
        FDragScroll.stop();
    else if (!FDragScroll.isActive())
        FDragScroll.start(DragScrollInterval(outside), this);
}

// One row further, and the selection to the row now at the edge the pointer is past.
void TCodePane::DragScrollStep()
{
    const int outside = OutsideBy(FDragPoint.y(), viewport()->height());
    if (outside == 0) {
        FDragScroll.stop();
        return;
    }
    verticalScrollBar()->triggerAction(outside < 0 ? QAbstractSlider::SliderSingleStepSub
                                                   : QAbstractSlider::SliderSingleStepAdd);
    const int lastRowBottom = int(RowsTop() + VisibleRows() * RowHeight()) - 1;
    const int edge = outside < 0 ? 0 : std::max(0, lastRowBottom);
    MoveCaret(PositionAt(QPoint(FDragPoint.x(), edge)), true);
    FDragScroll.start(DragScrollInterval(outside), this);
}

void TCodePane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const qint64 at = PositionAt(event->position().toPoint());
    FAnchor = WordStart(at);
    FCaret = WordEnd(at);
    viewport()->update();
}

void TCodePane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FDragScroll.stop();
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TCodePane::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartCaretBlink();
    viewport()->update();
}

void TCodePane::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    FCaretBlink.stop();
    viewport()->update();
}

void TCodePane::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    FDragScroll.stop();
}

// The caret shows at once wherever it went, then blinks from there. The flash time is
// read each time, so a change in the system's setting applies from the next move.
void TCodePane::RestartCaretBlink()
{
    FCaretOn = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2)
        FCaretBlink.start(flashTime / 2, this);
    else
        FCaretBlink.stop();
}

void TCodePane::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == FCaretBlink.timerId()) {
        FCaretOn = !FCaretOn;
        viewport()->update(CaretRect());
    } else if (event->timerId() == FDragScroll.timerId()) {
        DragScrollStep();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
