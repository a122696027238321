// Small form controls of the configuration dialog: a radio group, a captioned line
// edit, and two spin edits with their own typing rules.
//
// User-interface thread only. Each control is a QWidget owned by its parent; the
// controls they create for themselves (buttons, the caption label) are owned by Qt's
// parent chain as noted beside each class. Nothing here raises.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QSpinBox>
#include <QStringList>

class QLabel;
class QRadioButton;

// A group box of radio buttons, laid out down the columns. ItemIndex -1: none selected.
// The buttons are children of the group.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);  // -1 or an index outside the items clears the choice
    QRadioButton* Button(int index) const { return FButtons.value(index); }
    int Count() const { return int(FButtons.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceButtons();
    QList<QRadioButton*> FButtons;
    int FColumns;
};

// A one-line edit with a caption label to its left, `spacing` pixels apart. The label
// is a child of the edit's parent, beside it rather than inside it.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT

public:
    TLabeledEdit(const QString& caption, QWidget* parent, int spacing = 8);
    QLabel* EditLabel() const { return FLabel; }
    void PlaceLabel();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* FLabel;
    int FSpacing;
};

// A spin edit whose text cannot be typed into: only the spin buttons and the up and
// down arrow keys step the value; other keys are refused with a beep.
class TStepOnlySpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit TStepOnlySpinEdit(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A spin edit that takes any typed whole number and brings it to the nearer limit of
// its range: at once for value(), and in its text when editing ends.
class TClampingSpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit TClampingSpinEdit(QWidget* parent) : QSpinBox(parent) {}

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
};
