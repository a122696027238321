// One panel of the main window's status bar: a sunken label one line high in its font. A text wider
// than the panel is cut at its end with "…", and then the panel's tooltip holds the
// whole text, so every text the program puts there can be read.
//
// A panel of fixed width never changes the bar's layout (the counters change with every
// burst, faster than the window could be laid out again). A growing panel is at least
// its design width and asks for the width its text needs beyond that; the bar gives it
// what it has room for, and cuts the text only past that.
//
// User-interface thread only. Owned by its parent (the status bar). Nothing here raises.
#pragma once

#include <QLabel>

class TStatusPanel : public QLabel {
    Q_OBJECT

public:
    enum TWidth { FixedWidth, GrowsWithText };
    TStatusPanel(QWidget* parent, const char* name, int designWidth, TWidth width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether the whole text shows at the panel's present width.
    bool TextFits() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int OneLineHeight() const;
    QRect TextArea() const;
    void ShowWholeTextAsToolTip();

    int FDesignWidth;
};
