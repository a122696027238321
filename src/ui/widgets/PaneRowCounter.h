// Counts the rows a line of a receive pane takes at a width without shaping it.
//
// Why. Laying a line out (QTextLayout) shapes every character and, for a character
// that the font lacks, searches every fallback font for it each time: on noise that is
// about 1.5 us a byte, and a pane keeps every line's row count exact. Most lines of a
// fast stream scroll away unseen; they need their count, not their glyphs.
//
// How. The same word wrap as the pane's layout (break at a line-break opportunity, or
// anywhere within a row that holds no whole word; spaces at a row's end hang), fed with
// each character's advance in the font that draws it. An advance depends on the
// character and the script of the run it is in (Qt picks the fallback fonts by script),
// so advances are measured once per character and script, by Qt, and kept (a character
// the pane draws as a box with its box's format, which gives it the box's room). The wrap is
// run twice, with the width a little narrower and a little wider than the real one, so
// that rounding and glyphs whose ink overhangs their advance cannot change a row's end
// unnoticed: when the two counts agree, that is the count; when they do not, or the line
// holds something this model does not cover (combining marks, characters outside the
// Basic Multilingual Plane), Count() says so and the caller lays the line out.
//
// User-interface thread only (it measures with the application's fonts).
#pragma once

#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <optional>
#include <vector>

class QTextLayout;

class TPaneRowCounter {
public:
    // `font`: the pane's text font; `available`: the width a row may fill; `boxFormats`:
    // the format the layout gives each character it draws as a box (its room, by letter
    // spacing), by ControlPictures::BoxIndex, ControlPictures::kBoxCount entries.
    TPaneRowCounter(const QFont& font, qreal available, const std::vector<QTextCharFormat>& boxFormats);

    // The rows `text` (one line, no line ends) takes under word wrap at word boundaries
    // or anywhere, or nothing when that cannot be settled without laying it out.
    std::optional<int> Count(const QString& text);
    // A number of rows `text` takes at least, from the advances measured so far (a
    // character not measured yet counts as no width): cheap, and never more than Count().
    int AtLeast(const QString& text) const;

    bool Matches(const QFont& font, qreal available) const { return font == FFont && available == FAvailable; }

private:
    struct TPiece {
        qreal Width = 0;
        bool Space = false;        // a breakable space: hangs at a row's end
        bool BreakBefore = false;  // a row may begin here in word mode
        bool Extends = false;      // belongs with the character before it (see RowAnywhere)
    };
    // Advances of the characters in one script's runs, by character: a multiple of 1/64
    // pixel (Qt's fixed-point unit), exact in a float, which halves the table.
    using TAdvanceTable = std::vector<float>;
    static constexpr float kUnknown = -1;
    static constexpr float kMeasuring = -2;
    std::optional<std::vector<TPiece>> Pieces(const QString& text);
    TAdvanceTable& AdvancesIn(int script);
    qreal AdvanceOf(QChar c, int script) const;
    void MeasureNew(const QString& text, const std::vector<int>& scripts);
    void MeasureIn(int script, const QString& characters);
    void SetBoxFormats(QTextLayout& layout, const QString& text) const;
    qreal NaturalWidth(const QString& text) const;
    static void MarkClusters(const QString& text, std::vector<TPiece>& pieces);
    static bool NeedsClusters(const std::vector<TPiece>& pieces, qreal width);
    static int Wrap(const std::vector<TPiece>& pieces, qreal width);
    static size_t RowAnywhere(const std::vector<TPiece>& pieces, size_t start, qreal width);

    QFont FFont;
    qreal FAvailable;
    qreal FOverhang;  // how far a glyph's ink may reach past the row's end
    std::vector<QTextCharFormat> FBoxFormats;
    // By script (QChar::Script); a table is made when its script is first seen.
    std::vector<TAdvanceTable> FAdvances = std::vector<TAdvanceTable>(QChar::ScriptCount);  // kUnknown until measured
    std::vector<QChar> FScriptSamples = std::vector<QChar>(QChar::ScriptCount);  // a character of each script seen, or null

};
