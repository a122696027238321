// A receive pane: an editable, word-wrapping text view that shows bytes through the
// one-to-one code page 932 display codec, so its text can be turned back into exactly
// the bytes that were appended (and whatever the user typed, pasted or cut).
// User-interface thread only.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>

class TReceivePane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TReceivePane(QWidget* parent = nullptr);

    // The pane update of one burst: keeps at most `keepRows` displayed rows of the
    // earlier text (dropping the oldest; none when keepRows <= 0), appends `bytes`,
    // scrolls to the end and repaints once. Costs in proportion to the burst and the
    // trimmed text, not to the whole content.
    void AppendBurst(const QByteArray& bytes, int keepRows);

    // Displayed rows (wrapped rows count once each; a final empty row does not count).
    int LineCount() const;

    // The whole text as code page 932 bytes (inverse of the display codec).
    QByteArray Bytes() const;
    void SetBytes(const QByteArray& bytes);

    // Pixels added to the edges of the rectangle the text is laid out in (positive
    // left/top and negative right/bottom move the text inward).
    void SetFormattingMargins(int left, int top, int right, int bottom);
};
