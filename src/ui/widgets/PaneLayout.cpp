#include "ui/widgets/PaneLayout.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <climits>

#include "ui/text/ControlPictures.h"

// Why a layout of our own. Qt's plain-text layout fills the per-block row counts only
// lazily, for blocks it paints, and its change handler re-lays out nothing for edits
// that span blocks; this layout lays out every block an edit touches at once, so the
// counts are exact without reading the whole document. It also avoids Qt's widest-line
// bookkeeping, which rescans every block whenever the block it remembers as widest is
// laid out again (block 0 after each trim): with word wrap the width is the view's anyway.

QTextCharFormat BoxFormat(const QFont& textFont, QChar boxed, qreal letterSpacing)
{
    QTextCharFormat format;
    // Unshaped, Qt gives a character that no font has (the private-use character of a byte
    // with no character) no room at all, not even its letter spacing; shaped, it gets
    // the missing-glyph's room like any other.
    if (ControlPictures::IsByteBox(boxed))
        format.setFontStyleStrategy(QFont::StyleStrategy(textFont.styleStrategy() & ~QFont::PreferNoShaping));
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(letterSpacing);
    format.setForeground(Qt::transparent);
    return format;
}

namespace {

// Control bytes (and bytes with no character) are drawn the way editors that show them
// do. The document keeps each byte's character from the codec (so the data log and the
// codec see the bytes as they are); the layout gives that character the box's width and
// no ink, and the pane draws the box over it.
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
    for (int i = 0; i < ControlPictures::kBoxCount; ++i) {
        const QChar boxed = ControlPictures::BoxedCharacter(i);
        const qreal box = qCeil(names.horizontalAdvance(ControlPictures::BoxLabel(boxed))) + 2 * (TControlBoxes::kPadding + 1);
        boxes.Formats[i] = BoxFormat(textFont, boxed, box + 2 * TControlBoxes::kGap - text.horizontalAdvance(boxed));
    }
    return boxes;
}

}  // namespace

TPaneLayout::TPaneLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{
    // Qt resets every block to one row when the view sets the layout width (on a
    // width change, and whenever the wrap mode is set), and says so with an update
    // of the default rectangle; this layout's own updates use another one.
    connect(this, &QAbstractTextDocumentLayout::update, this, [this](const QRectF& rect) {
        if (rect == QRectF(0., 0., 1000000000., 1000000000.))
            FCountsValid = false;
    });
}

void TPaneLayout::SetWidth(qreal width)
{
    if (width != FWidth)
        FCountsValid = false;
    FWidth = width;
}

const TControlBoxes& TPaneLayout::ControlBoxes() const
{
    const QFont font = document()->defaultFont();
    if (!FBoxesMade || !(font == FBoxesFont)) {
        FBoxesMade = true;
        FBoxesFont = font;
        FBoxes = MakeControlBoxes(font);
    }
    return FBoxes;
}

void TPaneLayout::CountAllRows()
{
    const TRowBound& bound = RowBound();
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        CountRows(block, bound);
    FCountsValid = true;
    EnsureTailLaidOut(FViewHeight);
    ReportFormatChanges();
    ReportSizeChange();
    RequestRepaint();
}

void TPaneLayout::EndBatch(bool shownNow)
{
    FBatching = false;
    if (shownNow)
        EnsureTailLaidOut(FViewHeight);
    FReportedLines = document()->lineCount();
    FReportedBlocks = document()->blockCount();
    emit documentSizeChanged(documentSize());
}

void TPaneLayout::EnsureLaidOut(const QTextBlock& block)
{
    if (block.isValid() && block.layout()->lineCount() == 0) {
        LayOutBlock(block);
        ReportFormatChanges();
    }
}

// Qt's own layout would otherwise shape the blocks on every paint, with no glyph cache.
void TPaneLayout::EnsureLaidOut(QTextBlock first, qreal height)
{
    for (qreal y = 0; first.isValid() && y <= height; first = first.next()) {
        EnsureLaidOut(first);
        y += first.layout()->boundingRect().height();
    }
}

void TPaneLayout::EnsureTailLaidOut(qreal height)
{
    QTextBlock block = document()->lastBlock();
    for (qreal y = 0; block.isValid() && y <= height; block = block.previous()) {
        EnsureLaidOut(block);
        y += block.layout()->boundingRect().height();
    }
}

void TPaneLayout::documentChanged(int from, int /*charsRemoved*/, int charsAdded)
{
    if (FReportingFormats)
        return;
    FInEdit = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FInEdit};
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!block.isValid())
        block = doc->lastBlock();
    if (!last.isValid())
        last = doc->lastBlock();
    KeepLineEndsWithTheirText(block, last);
    const TRowBound& bound = RowBound();
    for (;;) {
        // A block that begins after `from` was made by this edit: it has no layout yet.
        CountRows(block, bound, block.position() > from);
        if (block == last || !block.next().isValid())
            break;
        block = block.next();
    }
    // A batch of edits lays out the end once, when it ends.
    if (!FBatching)
        EnsureTailLaidOut(FViewHeight);
    ReportSizeChange();
    RequestRepaint();
}

const TPaneLayout::TRowBound& TPaneLayout::RowBound() const
{
    const QFont font = document()->defaultFont();
    if (!(font == FBoundFont) || FBound.Available != AvailableWidth()) {
        FBoundFont = font;
        const QFontMetricsF metrics(font);
        for (int c = 0x20; c < 0x7F; ++c)
            FBound.Advance[c] = metrics.horizontalAdvance(QChar(c));
        FBound.Available = AvailableWidth();
    }
    FBound.Counter = RowCounter();
    return FBound;
}

// A block's rows. A line that surely fits the width is one row and is left unshaped
// until something needs its layout (painting, a row query): most lines of a fast stream
// scroll away unseen. Anything else is laid out now. A `fresh` block has no layout to
// clear, and asking for one would make it.
void TPaneLayout::CountRows(const QTextBlock& block, const TRowBound& bound, bool fresh)
{
    const QString text = block.text();
    if (FitsOneRow(text, bound)) {
        if (!fresh) {
            QTextLayout* layout = block.layout();
            layout->clearLayout();
            if (!layout->formats().isEmpty())
                layout->clearFormats();  // the control bytes were edited away
        }
        QTextBlock(block).setLineCount(block.isVisible() ? 1 : 0);
    } else if (const std::optional<int> rows = bound.Counter ? bound.Counter->Count(text) : std::nullopt) {
        // Left unshaped as above; its control boxes' formats are set now all the same,
        // so that whatever lays it out later (Qt's own layout included) gets these rows.
        QTextLayout* layout = block.layout();
        if (!fresh)
            layout->clearLayout();
        SetControlBoxFormats(layout, text);
        QTextBlock(block).setLineCount(block.isVisible() ? *rows : 0);
    } else {
        LayOutBlock(block);
    }
}

// Null when the text option wraps in a way the counter does not know.
TPaneRowCounter* TPaneLayout::RowCounter() const
{
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    if (option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere || option.flags() != QTextOption::Flags())
        return nullptr;
    const QFont font = doc->defaultFont();
    const qreal available = AvailableWidth();
    if (!FRowCounter || !FRowCounter->Matches(font, available)) {
        const TControlBoxes& boxes = ControlBoxes();
        FRowCounter.emplace(font, available, std::vector<QTextCharFormat>(std::begin(boxes.Formats), std::end(boxes.Formats)));
    }
    return &*FRowCounter;
}

bool TPaneLayout::FitsOneRow(const QString& text, const TRowBound& bound)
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

qreal TPaneLayout::AvailableWidth() const
{
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    int extraMargin = 0;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin = QFontMetrics(doc->defaultFont()).horizontalAdvance(QChar(0x21B5));
    const qreal available = FWidth > 0 ? FWidth : qreal(INT_MAX);
    return available - 2 * doc->documentMargin() - extraMargin;
}

void TPaneLayout::RequestRepaint()
{
    emit update(QRectF(0., -1., 1000000000., 1000000001.));
}

// An edit that inserts line breaks splits the block it lands in; the document leaves
// the block's state (its line end) on the first piece, but that line end now closes the
// last piece. The breaks in between are new: typed or pasted breaks are CR LF. (Joining
// blocks already keeps the later block's state, which is right.)
void TPaneLayout::KeepLineEndsWithTheirText(QTextBlock first, QTextBlock last)
{
    if (first == last)
        return;
    last.setUserState(first.userState());
    for (QTextBlock block = first; block.isValid() && block != last; block = block.next())
        block.setUserState(leCrLf);
}

// The same line breaking and positions as Qt's plain-text layout, so painting and hit
// testing agree with the counts.
void TPaneLayout::LayOutBlock(const QTextBlock& block)
{
    QTextLayout* layout = block.layout();
    SetControlBoxFormats(layout, block.text());
    const int rows = LayOutRows(layout, block.charFormat().font());
    QTextBlock(block).setLineCount(block.isVisible() ? rows : 0);
}

int TPaneLayout::LayOutRows(QTextLayout* layout, const QFont& font) const
{
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    layout->setTextOption(option);
    // Keep the shaped glyphs: otherwise every repaint shapes the visible text again.
    layout->setCacheEnabled(true);
    int extraMargin = 0;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin = QFontMetrics(font).horizontalAdvance(QChar(0x21B5));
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
    return layout->lineCount();
}

int TPaneLayout::RowsAtLeast(const QString& text) const
{
    const TRowBound& bound = RowBound();
    if (FitsOneRow(text, bound))
        return 1;
    return bound.Counter ? bound.Counter->AtLeast(text) : 1;
}

QList<QTextLayout::FormatRange> TPaneLayout::ControlBoxRanges(const QString& text) const
{
    QList<QTextLayout::FormatRange> ranges;
    const TControlBoxes* boxes = nullptr;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!ControlPictures::IsBoxed(text[i]))
            continue;
        if (!boxes)
            boxes = &ControlBoxes();
        ranges.append({int(i), 1, boxes->Formats[ControlPictures::BoxIndex(text[i])]});
    }
    return ranges;
}

void TPaneLayout::SetControlBoxFormats(QTextLayout* layout, const QString& text) const
{
    const QList<QTextLayout::FormatRange> ranges = ControlBoxRanges(text);
    if (!ranges.isEmpty() || !layout->formats().isEmpty()) {
        layout->setFormats(ranges);
        FFormatsSetOutsideEdit = FFormatsSetOutsideEdit || !FInEdit;
    }
}

// Formats set on a block's layout outside an edit count as a change of that block,
// which the document keeps and reports with its next edit, widening that edit's range
// over blocks it never touched: KeepLineEndsWithTheirText would then move their line
// ends. Reported here, in an empty edit that this layout ignores.
void TPaneLayout::ReportFormatChanges()
{
    if (!FFormatsSetOutsideEdit)
        return;
    FFormatsSetOutsideEdit = false;
    FReportingFormats = true;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.endEditBlock();
    FReportingFormats = false;
}

// The view sizes its scroll bar from the row total; tell it only when that moved.
void TPaneLayout::ReportSizeChange()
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
