#include "ui/widgets/PaneRowCounter.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "ui/text/ControlPictures.h"

namespace {

// Qt picks one set of fallback fonts for Latin and the common characters, and one per
// other script.
int FontScript(int script)
{
    return script <= QChar::Script_Latin ? int(QChar::Script_Common) : script;
}

// The script of each character's run, as Qt's text engine itemizes (a character of no
// particular script (common, inherited, unknown) belongs to the run before it, or to the
// first script after it at the start), as the fonts are picked for it (FontScript).
// False for what this model leaves to the layout.
bool RunScripts(const QString& text, std::vector<int>& scripts)
{
    const qsizetype n = text.size();
    scripts.assign(size_t(n), QChar::Script_Common);
    int run = QChar::Script_Common;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isSurrogate() || c.isMark())
            return false;
        const int script = c.script();
        if (script == run || script <= QChar::Script_Common)
            continue;
        if (run > QChar::Script_Common) {
            std::fill(scripts.begin() + runStart, scripts.begin() + i, run);
            runStart = i;
        }
        run = script;
    }
    std::fill(scripts.begin() + runStart, scripts.end(), run);
    std::transform(scripts.begin(), scripts.end(), scripts.begin(), FontScript);
    return true;
}

// Lays `layout` out as one row that never wraps; the line lives as long as the layout.
QTextLine LayOutUnwrapped(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line;
}

}  // namespace

TPaneRowCounter::TPaneRowCounter(const QFont& font, qreal available, const std::vector<QTextCharFormat>& boxFormats)
    : FFont(font), FAvailable(available), FBoxFormats(boxFormats)
{
    // Qt checks a glyph's ink past its advance only against the font's own smallest
    // right bearing; a margin of that plus a pixel covers it and any rounding.
    FOverhang = std::max<qreal>(2, std::abs(QFontMetricsF(font).minRightBearing())) + 1;
}

TPaneRowCounter::TAdvanceTable& TPaneRowCounter::AdvancesIn(int script)
{
    TAdvanceTable& table = FAdvances[size_t(script)];
    if (table.empty())
        table.assign(0x10000, kUnknown);
    return table;
}

// Negative while not measured.
qreal TPaneRowCounter::AdvanceOf(QChar c, int script) const
{
    const TAdvanceTable& table = FAdvances[size_t(script)];
    return table.empty() ? kUnknown : table[c.unicode()];
}

// `text` laid out as the pane lays it out: each boxed character with its box's format.
void TPaneRowCounter::SetBoxFormats(QTextLayout& layout, const QString& text) const
{
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (ControlPictures::IsBoxed(text[i]))
            ranges.append({int(i), 1, FBoxFormats[size_t(ControlPictures::BoxIndex(text[i]))]});
    layout.setFormats(ranges);
}

qreal TPaneRowCounter::NaturalWidth(const QString& text) const
{
    QTextLayout layout(text, FFont);
    SetBoxFormats(layout, text);
    return LayOutUnwrapped(layout).cursorToX(int(text.size()));
}

// Measures the advances of `characters` (none measured yet, all in runs of `script`) in
// one layout where it can: after a character of that script, so that each is drawn by
// the fonts it gets in such a run. One that joins its neighbour into one cluster is
// measured on its own (as it is drawn: no font merges two such characters' advances).
void TPaneRowCounter::MeasureIn(int script, const QString& characters)
{
    TAdvanceTable& table = AdvancesIn(script);
    const QChar sample = FScriptSamples[size_t(script)];
    const QString before = sample.isNull() ? QString() : QString(sample);
    const QString all = before + characters;
    QTextLayout layout(all, FFont);
    SetBoxFormats(layout, all);
    const QTextLine line = LayOutUnwrapped(layout);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, all);
    auto atBoundary = [&clusters](qsizetype at) {
        clusters.setPosition(int(at));
        return clusters.isAtBoundary();
    };
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar c = characters[i];
        const qsizetype at = before.size() + i;
        qreal advance = 0;
        if (atBoundary(at) && atBoundary(at + 1))
            advance = line.cursorToX(int(at + 1)) - line.cursorToX(int(at));
        else
            advance = NaturalWidth(before + c) - NaturalWidth(before);
        table[c.unicode()] = float(advance);
    }
}

// Each character's advance in its run's fonts, whether it is a breakable space, and
// where word wrap and wrap anywhere may end a row; nothing for what this model leaves
// to the layout.
std::optional<std::vector<TPaneRowCounter::TPiece>> TPaneRowCounter::Pieces(const QString& text)
{
    std::vector<int> scripts;
    if (!RunScripts(text, scripts))
        return std::nullopt;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar& sample = FScriptSamples[size_t(scripts[size_t(i)])];
        if (sample.isNull() && scripts[size_t(i)] != QChar::Script_Common && FontScript(text[i].script()) == scripts[size_t(i)])
            sample = text[i];
    }
    MeasureNew(text, scripts);
    std::vector<TPiece> pieces(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        TPiece& piece = pieces[size_t(i)];
        piece.Width = AdvanceOf(c, scripts[size_t(i)]);
        piece.Space = c.isSpace() && c.decompositionTag() != QChar::NoBreak;
    }
    QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = lineBreaks.toNextBoundary(); at > 0 && at < n; at = lineBreaks.toNextBoundary())
        pieces[size_t(at)].BreakBefore = true;
    return pieces;
}

// Measures the characters of `text` whose advance in their run's script is not known yet.
void TPaneRowCounter::MeasureNew(const QString& text, const std::vector<int>& scripts)
{
    std::unordered_map<int, QString> unknown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int script = scripts[size_t(i)];
        float& advance = AdvancesIn(script)[text[i].unicode()];
        if (advance == kUnknown) {
            advance = kMeasuring;  // once, however often it occurs
            unknown[script] += text[i];
        }
    }
    for (const auto& [script, characters] : unknown)
        MeasureIn(script, characters);
}

// Only a row that breaks anywhere needs to know which characters belong together.
void TPaneRowCounter::MarkClusters(const QString& text, std::vector<TPiece>& pieces)
{
    for (TPiece& piece : pieces)
        piece.Extends = true;
    const qsizetype n = text.size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at < n; at = graphemes.toNextBoundary())
        pieces[size_t(at)].Extends = false;
    if (n > 0)
        pieces[0].Extends = false;
}

std::optional<int> TPaneRowCounter::Count(const QString& text)
{
    auto pieces = Pieces(text);
    if (!pieces)
        return std::nullopt;
    if (NeedsClusters(*pieces, FAvailable - FOverhang))
        MarkClusters(text, *pieces);
    const int narrow = Wrap(*pieces, FAvailable - FOverhang);
    const int wide = Wrap(*pieces, FAvailable + 0.05);
    if (narrow < 0 || narrow != wide)
        return std::nullopt;
    return narrow;
}

// Every row holds at most a row's width of what is not a space (spaces may hang past
// the end), unless it is one character wider than that.
int TPaneRowCounter::AtLeast(const QString& text) const
{
    std::vector<int> scripts;
    if (text.isEmpty() || !RunScripts(text, scripts))
        return 1;
    qreal content = 0;
    qreal widest = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qreal advance = AdvanceOf(text[i], scripts[size_t(i)]);
        if (advance < 0 || text[i].isSpace())
            continue;
        content += advance;
        widest = std::max(widest, advance);
    }
    // Two characters: one that another extends.
    const qreal row = std::max(FAvailable + 0.05, 2 * widest);
    return std::max(1, int(std::ceil(content / row - 1e-9)));
}

// True when some word is wider than a whole row, so some row breaks anywhere.
bool TPaneRowCounter::NeedsClusters(const std::vector<TPiece>& pieces, qreal width)
{
    qreal word = 0;
    for (const TPiece& piece : pieces) {
        if (piece.Space || piece.BreakBefore)
            word = 0;
        word += piece.Space ? 0 : piece.Width;
        if (word > width)
            return true;
    }
    return false;
}

// Rows of word wrap at `width`, or -1 for a case left to the layout (a run of spaces
// wider than a row).
int TPaneRowCounter::Wrap(const std::vector<TPiece>& pieces, qreal width)
{
    const size_t n = pieces.size();
    int rows = 1;
    size_t rowStart = 0;
    size_t i = 0;
    qreal committed = 0;
    qreal spaces = 0;
    bool hasWord = false;
    while (i < n) {
        if (pieces[i].Space) {
            spaces += pieces[i++].Width;
            if (spaces > width)
                return -1;
            continue;
        }
        size_t end = i + 1;
        qreal word = pieces[i].Width;
        while (end < n && !pieces[end].BreakBefore && !pieces[end].Space)
            word += pieces[end++].Width;
        if (hasWord && committed + spaces + word > width) {
            ++rows;  // the word starts the next row; the spaces before it hang
            rowStart = i;
            committed = spaces = 0;
            hasWord = false;
            continue;
        }
        if (!hasWord && spaces + word > width) {
            // Not even one word fits: this row breaks anywhere.
            const size_t next = RowAnywhere(pieces, rowStart, width);
            if (next == SIZE_MAX)
                return -1;
            if (next >= n)
                break;
            ++rows;
            rowStart = i = next;
            committed = spaces = 0;
            continue;
        }
        committed += spaces + word;
        spaces = 0;
        hasWord = true;
        i = end;
    }
    return rows;
}

// Where a row that may break between any two characters (not inside one) ends when it
// begins at `start`; SIZE_MAX for a case left to the layout.
size_t TPaneRowCounter::RowAnywhere(const std::vector<TPiece>& pieces, size_t start, qreal width)
{
    const size_t n = pieces.size();
    qreal committed = 0;
    qreal spaces = 0;
    bool hasCharacter = false;
    for (size_t i = start; i < n;) {
        if (pieces[i].Space) {
            spaces += pieces[i++].Width;
            if (spaces > width)
                return SIZE_MAX;
            continue;
        }
        // Where a character is extended by the next (a voiced sound mark after a
        // half-width kana, say), Qt's layout does not always keep the two together on a
        // row broken anywhere (after a control box it split them): left to the layout.
        if (i + 1 < n && pieces[i + 1].Extends)
            return SIZE_MAX;
        if (hasCharacter && committed + spaces + pieces[i].Width > width)
            return i;
        committed += spaces + pieces[i].Width;
        spaces = 0;
        hasCharacter = true;
        ++i;
    }
    return n;
}
