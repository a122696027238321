// A row of widgets side by side that gives each its preferred width while the row has
// the room, and else takes what is missing from them in proportion to what each can
// give, down to their least widths. A tool bar shrinks such a row before it moves any
// item into its overflow menu, so the items after it stay in sight.
//
// The widths come from a measure asked whenever they are needed, so they follow the
// font. The row places its widgets itself: left to right after `left` pixels,
// `spacing` apart, centred in its height.
//
// User-interface thread only. The widgets become the row's children. Nothing raises.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class TShrinkingRow : public QWidget {
    Q_OBJECT

public:
    struct TWidths {
        int Preferred = 0;
        int Least = 0;  // at most Preferred
    };
    using TMeasure = std::function<TWidths(const QWidget& item)>;

    TShrinkingRow(QWidget* parent, int left, int spacing, int height, TMeasure measure);
    void Add(QWidget* item);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TWidths Measure(const QWidget& item) const;
    int Gaps() const;
    void Place();

    std::vector<QWidget*> FItems;
    int FLeft;
    int FSpacing;
    TMeasure FMeasure;
};
