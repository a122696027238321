// What the code pane holds: the received bytes of the scroll-back, each with the
// notation and separator it was shown in, the program's lines between them, and the
// rows all of this takes at the pane's width. The text is never stored: a code is
// formatted when it is read (painted, copied, saved).
//
// Text. The model's text is what the pane shows and copies, character for character:
// each byte as its code ("0b01000001", "0x41", "065") followed by its separator, a
// space or a line end; each text entry (a program line) as its decoded characters,
// then its line end when it has one. A line end reads as one character, '\n', as a
// paragraph break in a plain-text document does.
//
// Positions. Every character has an absolute position that never changes: trimming
// raises Base() instead of moving what stays, so a selection or a view kept in
// absolute positions needs no adjustment. The text runs from Base() to End().
//
// Rows. A paragraph (the text between line ends) wraps at the width given to
// SetMetrics as word wrap does, breaking between codes; a code wider than the whole
// row breaks inside it, where word wrap breaks a word longer than the line. A text ending with a line end has no empty
// final row. Rows are kept per row, so trimming and counting cost what they remove or
// add, never the whole content; a new font or width lays everything out again once.
//
// A plain value owned by its pane; user-interface thread only (it measures with the
// pane's font). No function fails: out-of-range positions are clamped.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "ui/widgets/CodePaneRows.h"

class QTextLayout;

enum TCodeNotation : uint8_t { cnBin, cnHex, cnDec };

class TCodePaneModel {
public:
    // One line of text and the bytes that ended it (none: the line goes on).
    struct TLine {
        QString Text;
        QByteArray LineEnd;
    };

    using TRow = TCodeRow;

    // The font codes and text are measured in and the width rows may take, in pixels.
    // Lays out every row again when either changed.
    void SetMetrics(const QFont& font, qreal rowWidth);

    // Appends one code per byte in `notation`, each followed by a line end when
    // `lineEachCode`, else by a space.
    void AppendCodes(const QByteArray& bytes, TCodeNotation notation, bool lineEachCode);
    // Appends code page 932 bytes as text (shown through the display codec); CR LF, a
    // lone LF and a lone CR end its lines and are given back by Bytes() as they came.
    void AppendText(const QByteArray& bytes);

    // Drops the oldest rows until at most `keepRows` are left (all when keepRows <= 0).
    // Returns the number of rows dropped.
    int TrimToRows(int keepRows);

    // Replaces the text between two absolute positions with `text` (line breaks in it,
    // "\n", "\r\n" or "\r", become CR LF line ends). What an edit touches stops being
    // codes: the entry holding `from` and everything after it become text entries
    // showing the same characters, with the same line ends, and later codes are
    // appended after them as codes again. Lays out every row again (an edit is the
    // user's, not the stream's). Positions before `from` keep their characters.
    void Replace(qint64 from, qint64 to, const QString& text);
    void Clear();

    qint64 Base() const { return FBase; }
    qint64 End() const { return FEnd; }
    int RowCount() const { return FRows.Count(); }
    TRow Row(int index) const { return FRows.At(index); }
    // The row holding absolute position `position` (the last row for the end).
    int RowOf(qint64 position) const;

    // The text between two absolute positions, line ends as '\n'.
    QString Text(qint64 from, qint64 to) const;
    QString RowText(int index) const
    {
        const TRow row = FRows.At(index);
        return Text(row.Start, row.Start + row.Length);
    }
    // The whole text as code page 932 bytes, line ends as they came (codes' as CR LF).
    QByteArray Bytes() const;

    // The rows `text` takes as a paragraph of its own at the width given.
    int ParagraphRows(const QString& text) const;

    // Characters of one code in a notation, its separator not counted.
    static int CodeLength(TCodeNotation notation);
    // Writes the code of `byte` at `out`; CodeLength(notation) characters.
    static void PutCode(char* out, uint8_t byte, TCodeNotation notation);

private:
    struct TEntry {
        qint64 Start = 0;
        bool IsCodes = false;
        // Codes: one byte per code.
        QByteArray Bytes;
        TCodeNotation Notation = cnHex;
        bool LineEachCode = false;
        // Text: one line's characters, then its line end's bytes (empty: the line goes on).
        QString Text;
        QByteArray LineEnd;

        qint64 Length() const;
        qint64 Finish() const { return Start + Length(); }
    };

    int EntryOf(qint64 position) const;
    void AppendAsLines(const TEntry& entry, std::vector<TLine>& lines) const;
    void AppendChars(const TEntry& entry, qint64 from, qint64 to, QString& out) const;
    void LayOutCodes(const TEntry& entry);
    void LayOutOpenParagraph(qint64 to);
    void LayOutAll();
    void CloseParagraph(qint64 lineEnd);
    void WrapRows(QTextLayout& layout) const;
    void MeasureCodes();
    void KeepEndOfFirstCode(int charsGone);
    int CodeWidth(TCodeNotation notation, uint8_t byte) const { return FCodeWidths[notation][byte]; }
    int CodeOverhang(TCodeNotation notation, uint8_t byte) const { return FCodeOverhangs[notation][byte]; }
    bool FitsEveryCode(TCodeNotation notation) const { return FWidestCode[notation] <= FRowWidthUnits; }

    std::deque<TEntry> FEntries;
    TCodePaneRows FRows;
    qint64 FBase = 0;
    qint64 FEnd = 0;

    // Where laying out goes on: the open paragraph (no line end yet) and its last row.
    qint64 FParagraphStart = 0;
    // Laid out by Qt's text layout, not code by code: it holds text, or a code wider
    // than the whole row.
    bool FParagraphByTextLayout = false;
    bool FRowOpen = false;           // the last row can still take more
    int FRowWidth = 0;               // of the open row's codes and the spaces between, 1/64 px

    QFont FFont;
    qreal FRowWidthPx = -1;
    int FRowWidthUnits = 0;  // FRowWidthPx in 1/64 px
    int FSpaceWidth = 0;
    std::array<std::array<int, 256>, 3> FCodeWidths{};
    // How far the ink of a code's last glyph goes past its advance (0 when it does not).
    std::array<std::array<int, 256>, 3> FCodeOverhangs{};
    std::array<int, 3> FWidestCode{};  // with its overhang
};
