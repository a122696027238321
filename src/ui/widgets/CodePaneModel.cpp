#include "ui/widgets/CodePaneModel.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cstring>

#include "platform/CodePage932.h"
#include "ui/text/BinaryDigits.h"

namespace {

using TTextLine = TCodePaneModel::TLine;

// The decoded text's lines, each with the bytes of the line end that closes it.
std::vector<TTextLine> SplitDecodedLines(const QString& decoded)
{
    std::vector<TTextLine> lines(1);
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const CodePage932::TShownLineEnd end = CodePage932::LineEndAt(decoded, i);
        if (end.Length == 0) {
            lines.back().Text += decoded[i];
            continue;
        }
        lines.back().LineEnd = end.Bytes;
        lines.emplace_back();
        i += end.Length - 1;
    }
    if (lines.back().Text.isEmpty())
        lines.pop_back();
    return lines;
}

}  // namespace

int TCodePaneModel::CodeLength(TCodeNotation notation)
{
    switch (notation) {
    case cnBin:
        return 10;
    case cnHex:
        return 4;
    default:
        return 3;
    }
}

void TCodePaneModel::PutCode(char* out, uint8_t byte, TCodeNotation notation)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    switch (notation) {
    case cnBin: {
        // IntToBin(b, 8): the last eight of the 32 digits IntToBinBuf gives.
        char digits[33];
        IntToBinBuf(byte, digits);
        out[0] = '0';
        out[1] = 'b';
        std::memcpy(out + 2, digits + 24, 8);
        return;
    }
    case cnHex:
        out[0] = '0';
        out[1] = 'x';
        out[2] = kHexDigits[byte >> 4];
        out[3] = kHexDigits[byte & 0x0F];
        return;
    default:
        out[0] = char('0' + byte / 100);
        out[1] = char('0' + byte / 10 % 10);
        out[2] = char('0' + byte % 10);
        return;
    }
}

qint64 TCodePaneModel::TEntry::Length() const
{
    if (IsCodes)
        return qint64(Bytes.size()) * (CodeLength(Notation) + 1);
    return Text.size() + (LineEnd.isEmpty() ? 0 : 1);
}

void TCodePaneModel::SetMetrics(const QFont& font, qreal rowWidth)
{
    if (font == FFont && rowWidth == FRowWidthPx && FFont.resolveMask() == font.resolveMask())
        return;
    FFont = font;
    FRowWidthPx = rowWidth;
    FRowWidthUnits = int(std::clamp<qreal>(rowWidth * 64, 0, qreal(INT_MAX / 2)));
    MeasureCodes();
    LayOutAll();
}

// In the units Qt's text layout adds advances in (1/64 px), so codes break where a
// text layout of the same text would break them. The text layout also keeps the ink
// of a row's last glyph inside the row: a glyph drawn past its advance (a negative
// right bearing, as 'A' has in many fonts) needs that much more room at the row's end.
void TCodePaneModel::MeasureCodes()
{
    const QFontMetricsF metrics(FFont);
    FSpaceWidth = qRound(metrics.horizontalAdvance(QLatin1Char(' ')) * 64);
    for (const TCodeNotation notation : {cnBin, cnHex, cnDec}) {
        const int length = CodeLength(notation);
        char code[10];
        FWidestCode[notation] = 0;
        for (int b = 0; b < 256; ++b) {
            PutCode(code, uint8_t(b), notation);
            const size_t i = size_t(b);
            FCodeWidths[notation][i] = qRound(metrics.horizontalAdvance(QString::fromLatin1(code, length)) * 64);
            FCodeOverhangs[notation][i] = qRound(std::max<qreal>(0, -metrics.rightBearing(QLatin1Char(code[length - 1]))) * 64);
            FWidestCode[notation] = std::max(FWidestCode[notation], FCodeWidths[notation][i] + FCodeOverhangs[notation][i]);
        }
    }
}

void TCodePaneModel::AppendCodes(const QByteArray& bytes, TCodeNotation notation, bool lineEachCode)
{
    if (bytes.isEmpty())
        return;
    if (!FEntries.empty() && FEntries.back().IsCodes && FEntries.back().Notation == notation &&
        FEntries.back().LineEachCode == lineEachCode && FEntries.back().Finish() == FEnd) {
        TEntry& last = FEntries.back();
        const qsizetype first = last.Bytes.size();
        last.Bytes += bytes;
        FEnd = last.Finish();
        TEntry added = last;  // laid out from its new bytes on
        added.Start += qint64(first) * (CodeLength(notation) + 1);
        added.Bytes = bytes;
        LayOutCodes(added);
        return;
    }
    TEntry entry;
    entry.Start = FEnd;
    entry.IsCodes = true;
    entry.Bytes = bytes;
    entry.Notation = notation;
    entry.LineEachCode = lineEachCode;
    FEnd = entry.Finish();
    FEntries.push_back(entry);
    LayOutCodes(FEntries.back());
}

void TCodePaneModel::AppendText(const QByteArray& bytes)
{
    for (TTextLine& line : SplitDecodedLines(CodePage932::Decode(bytes))) {
        if (!FEntries.empty() && !FEntries.back().IsCodes && FEntries.back().LineEnd.isEmpty()) {
            TEntry& last = FEntries.back();
            last.Text += line.Text;
            last.LineEnd = line.LineEnd;
        } else {
            TEntry entry;
            entry.Start = FEnd;
            entry.Text = line.Text;
            entry.LineEnd = line.LineEnd;
            FEntries.push_back(entry);
        }
        const TEntry& entry = FEntries.back();
        FEnd = entry.Finish();
        FParagraphByTextLayout = true;
        if (entry.LineEnd.isEmpty()) {
            LayOutOpenParagraph(FEnd);
        } else {
            LayOutOpenParagraph(FEnd - 1);
            CloseParagraph(FEnd - 1);
        }
    }
}

// Word wrap between codes, code by code: a code goes on the open row when it fits
// there after a space, else it starts the next row. A paragraph that holds text or a
// code wider than the row is laid out by Qt's text layout instead, as a whole.
void TCodePaneModel::LayOutCodes(const TEntry& entry)
{
    const int length = CodeLength(entry.Notation);
    const qsizetype n = entry.Bytes.size();
    const uchar* bytes = reinterpret_cast<const uchar*>(entry.Bytes.constData());
    qint64 position = entry.Start;
    for (qsizetype i = 0; i < n; ++i, position += length + 1) {
        // Codes that end their own line and all fit a row take one row each: the rest
        // of them is one run of rows, whatever their number.
        if (entry.LineEachCode && !FRowOpen && !FParagraphByTextLayout && FitsEveryCode(entry.Notation)) {
            const int stride = length + 1;
            FRows.PushUniform(position, length, int(n - i), stride);
            CloseParagraph(position + (n - i - 1) * stride + length);
            return;
        }
        // A code wider than the whole row (its ink counted) breaks inside, as word wrap breaks a word
        // longer than the line; only the text layout knows where.
        const int width = CodeWidth(entry.Notation, bytes[i]);
        const int overhang = CodeOverhang(entry.Notation, bytes[i]);
        if (!FParagraphByTextLayout && FRowWidthUnits > 0 && width + overhang > FRowWidthUnits)
            FParagraphByTextLayout = true;
        if (FParagraphByTextLayout) {
            if (entry.LineEachCode) {
                LayOutOpenParagraph(position + length);
                CloseParagraph(position + length);
            }
            continue;
        }
        if (FRowOpen && FRowWidth + FSpaceWidth + width + overhang <= FRowWidthUnits) {
            FRowWidth += FSpaceWidth + width;
        } else {
            FRows.Push({position, 0});
            FRowWidth = width;
            FRowOpen = true;
        }
        const qint64 rowStart = FRows.Last().Start;
        if (entry.LineEachCode) {
            FRows.SetLastLength(int(position + length - rowStart));
            CloseParagraph(position + length);
        } else {
            FRows.SetLastLength(int(position + length + 1 - rowStart));
        }
    }
    if (FParagraphByTextLayout)
        LayOutOpenParagraph(position);
}

// Lays out the open paragraph again, from its start to `to` (where the text ends, or
// the line end that closes it, which the caller passes to CloseParagraph next).
void TCodePaneModel::LayOutOpenParagraph(qint64 to)
{
    const qint64 from = std::max(FParagraphStart, FBase);
    while (!FRows.Empty() && FRows.Last().Start >= from)
        FRows.PopLast();
    QTextLayout layout(Text(from, to), FFont);
    WrapRows(layout);
    for (int i = 0; i < layout.lineCount(); ++i)
        FRows.Push({from + layout.lineAt(i).textStart(), layout.lineAt(i).textLength()});
    if (layout.lineCount() == 0)
        FRows.Push({from, 0});
    FRowOpen = true;
}

// Word wrap as a plain-text editor does it: at a word boundary, or anywhere in a word
// longer than the row.
void TCodePaneModel::WrapRows(QTextLayout& layout) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(FRowWidthPx > 0 ? FRowWidthPx : qreal(INT_MAX / 128));
    layout.endLayout();
}

int TCodePaneModel::ParagraphRows(const QString& text) const
{
    QTextLayout layout(text, FFont);
    WrapRows(layout);
    return std::max(1, layout.lineCount());
}

void TCodePaneModel::CloseParagraph(qint64 lineEnd)
{
    FParagraphStart = lineEnd + 1;
    FParagraphByTextLayout = false;
    FRowOpen = false;
    FRowWidth = 0;
}

void TCodePaneModel::LayOutAll()
{
    FRows.Clear();
    FParagraphStart = FBase;
    FParagraphByTextLayout = false;
    FRowOpen = false;
    FRowWidth = 0;
    for (const TEntry& entry : FEntries) {
        if (entry.IsCodes) {
            LayOutCodes(entry);
            continue;
        }
        FParagraphByTextLayout = true;
        const qint64 textEnd = entry.Start + entry.Text.size();
        LayOutOpenParagraph(textEnd);  // for now: a later entry may go on with it
        if (!entry.LineEnd.isEmpty())
            CloseParagraph(textEnd);
    }
}

int TCodePaneModel::TrimToRows(int keepRows)
{
    const int rows = RowCount();
    if (keepRows <= 0) {
        FEntries.clear();
        FRows.Clear();
        FBase = FEnd;
        CloseParagraph(FEnd - 1);
        return rows;
    }
    if (rows <= keepRows)
        return 0;
    const int dropped = rows - keepRows;
    FRows.DropFront(dropped);
    qint64 base = FRows.At(0).Start;
    while (!FEntries.empty() && FEntries.front().Finish() <= base)
        FEntries.pop_front();
    if (!FEntries.empty() && FEntries.front().Start < base) {
        TEntry& first = FEntries.front();
        const qint64 cut = base - first.Start;
        if (first.IsCodes) {
            const int stride = CodeLength(first.Notation) + 1;
            const qint64 codes = cut / stride;
            first.Bytes.remove(0, qsizetype(codes));
            first.Start += codes * stride;
            if (cut % stride > 0)
                KeepEndOfFirstCode(int(cut % stride));
        } else {
            first.Text.remove(0, qsizetype(cut));
            first.Start = base;
        }
        if (first.Start < base) {
            const TRow row = FRows.At(0);
            FRows.SetFirst({first.Start, row.Length + int(row.Start - first.Start)});
            base = first.Start;
        }
    }
    FBase = base;
    FParagraphStart = std::max(FParagraphStart, FBase);
    return dropped;
}

// A row starts inside the first code (one wider than the row, broken): the characters
// of it before the row go, the rest stays as text, as a text pane kept them.
void TCodePaneModel::KeepEndOfFirstCode(int charsGone)
{
    TEntry& codes = FEntries.front();
    const int length = CodeLength(codes.Notation);
    char code[10];
    PutCode(code, uint8_t(codes.Bytes.at(0)), codes.Notation);
    TEntry rest;
    rest.Start = codes.Start + charsGone;
    rest.Text = QString::fromLatin1(code + std::min(charsGone, length), std::max(0, length - charsGone));
    if (codes.LineEachCode)
        rest.LineEnd = "\r\n";
    else
        rest.Text += QLatin1Char(' ');
    codes.Bytes.remove(0, 1);
    codes.Start += length + 1;
    if (codes.Bytes.isEmpty())
        FEntries.pop_front();
    FEntries.push_front(rest);
}

void TCodePaneModel::Clear()
{
    TrimToRows(0);
}

int TCodePaneModel::RowOf(qint64 position) const
{
    return FRows.IndexOf(position);
}

int TCodePaneModel::EntryOf(qint64 position) const
{
    if (FEntries.empty() || position < FBase)
        return -1;
    const auto after = std::upper_bound(FEntries.begin(), FEntries.end(), position,
                                        [](qint64 p, const TEntry& entry) { return p < entry.Start; });
    return int(after - FEntries.begin()) - 1;
}

QString TCodePaneModel::Text(qint64 from, qint64 to) const
{
    from = std::clamp(from, FBase, FEnd);
    to = std::clamp(to, from, FEnd);
    QString out;
    out.reserve(qsizetype(to - from));
    for (int i = std::max(0, EntryOf(from)); i < int(FEntries.size()) && from < to; ++i) {
        const TEntry& entry = FEntries[size_t(i)];
        const qint64 upTo = std::min(to, entry.Finish());
        if (upTo > from)
            AppendChars(entry, from - entry.Start, upTo - entry.Start, out);
        from = std::max(from, upTo);
    }
    return out;
}

// The characters [from, to) of one entry, offsets from its start.
void TCodePaneModel::AppendChars(const TEntry& entry, qint64 from, qint64 to, QString& out) const
{
    if (!entry.IsCodes) {
        const qint64 textEnd = std::min<qint64>(to, entry.Text.size());
        if (textEnd > from)
            out += QStringView(entry.Text).mid(qsizetype(from), qsizetype(textEnd - from));
        if (to > entry.Text.size())
            out += QLatin1Char('\n');
        return;
    }
    const int length = CodeLength(entry.Notation);
    const int stride = length + 1;
    char code[11];
    code[length] = entry.LineEachCode ? '\n' : ' ';
    for (qint64 index = from / stride; index * stride < to; ++index) {
        PutCode(code, uint8_t(entry.Bytes[qsizetype(index)]), entry.Notation);
        const qint64 start = index * stride;
        const qint64 a = std::max(from, start) - start;
        const qint64 b = std::min(to, start + stride) - start;
        out += QLatin1StringView(code + a, qsizetype(b - a));
    }
}

QByteArray TCodePaneModel::Bytes() const
{
    QByteArray bytes;
    for (const TEntry& entry : FEntries) {
        if (!entry.IsCodes) {
            bytes += CodePage932::Encode(entry.Text);
            bytes += entry.LineEnd;
            continue;
        }
        const int length = CodeLength(entry.Notation);
        const QByteArray separator = entry.LineEachCode ? QByteArray("\r\n") : QByteArray(" ");
        char code[10];
        for (const char b : entry.Bytes) {
            PutCode(code, uint8_t(b), entry.Notation);
            bytes.append(code, length);
            bytes += separator;
        }
    }
    return bytes;
}

// The characters of an entry as lines of text, going on with the last line when it
// has no line end yet.
void TCodePaneModel::AppendAsLines(const TEntry& entry, std::vector<TLine>& lines) const
{
    auto openLine = [&lines]() -> TLine& {
        if (lines.empty() || !lines.back().LineEnd.isEmpty())
            lines.emplace_back();
        return lines.back();
    };
    if (!entry.IsCodes) {
        TLine& line = openLine();
        line.Text += entry.Text;
        line.LineEnd = entry.LineEnd;
        return;
    }
    const int length = CodeLength(entry.Notation);
    char code[10];
    for (const char b : entry.Bytes) {
        PutCode(code, uint8_t(b), entry.Notation);
        TLine& line = openLine();
        line.Text += QLatin1StringView(code, length);
        if (entry.LineEachCode)
            line.LineEnd = "\r\n";
        else
            line.Text += QLatin1Char(' ');
    }
}

void TCodePaneModel::Replace(qint64 from, qint64 to, const QString& text)
{
    from = std::clamp(from, FBase, FEnd);
    to = std::clamp(to, from, FEnd);
    const int first = from < FEnd ? std::max(0, EntryOf(from)) : int(FEntries.size());
    const qint64 start = first < int(FEntries.size()) ? FEntries[size_t(first)].Start : FEnd;

    // The tail as one text with '\n' per line end, and the bytes of each line end.
    std::vector<TLine> lines;
    for (size_t i = size_t(first); i < FEntries.size(); ++i)
        AppendAsLines(FEntries[i], lines);
    QString tail;
    std::vector<QByteArray> ends;
    for (const TLine& line : lines) {
        tail += line.Text;
        if (!line.LineEnd.isEmpty()) {
            tail += QLatin1Char('\n');
            ends.push_back(line.LineEnd);
        }
    }

    QString inserted = text;
    inserted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    inserted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const qsizetype a = qsizetype(from - start), b = qsizetype(to - start);
    const qsizetype endsBefore = QStringView(tail).left(a).count(QLatin1Char('\n'));
    const qsizetype endsRemoved = QStringView(tail).mid(a, b - a).count(QLatin1Char('\n'));
    ends.erase(ends.begin() + endsBefore, ends.begin() + endsBefore + endsRemoved);
    ends.insert(ends.begin() + endsBefore, size_t(inserted.count(QLatin1Char('\n'))), QByteArray("\r\n"));
    tail = tail.left(a) + inserted + tail.mid(b);

    FEntries.erase(FEntries.begin() + first, FEntries.end());
    qint64 position = start;
    size_t end = 0;
    for (const QStringView piece : QStringView(tail).split(QLatin1Char('\n'))) {
        const bool ended = end < ends.size();
        if (piece.isEmpty() && !ended)
            break;  // nothing after the last line end
        TEntry entry;
        entry.Start = position;
        entry.Text = piece.toString();
        if (ended)
            entry.LineEnd = ends[end++];
        position = entry.Finish();
        FEntries.push_back(entry);
    }
    FEnd = position;
    LayOutAll();
}
