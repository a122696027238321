// The send list: a grid whose columns are the entries, one notation a row (CHR, BIN,
// DEC, HEX under the entry's number), fed from the four code fields, edited in place,
// and summed in the grid's hint. List sending reads the grid; this part writes it.
//
// Thread: the user-interface thread only. Ownership: a child of the window that makes
// it; the grid, the three list buttons and the code fields are the window's and must
// outlive the part. The part sets the grid up (rows, fixed row, in-place editor) and
// connects the controls' signals when made.
//
// Failures: nothing here raises on the list's contents (a cell that is no number sums
// as 0 in the hint and is emptied or left alone by an edit); an exception from Qt
// leaves the list as far as it got.
#pragma once

#include <QObject>
#include <QString>

class QChar;
class QLineEdit;
class QPushButton;
class QTableWidget;
struct THintInfo;

// The controls the part works on. All belong to the window; none may be null.
struct TSendListControls {
    QTableWidget* sgSendData;
    QPushButton* btnAddQueue;
    QPushButton* btnDelQueue;
    QPushButton* btnDelAllQueue;
    // Read by AddQueue: the current code, in the fields' own texts.
    QLineEdit* edChr;
    QLineEdit* edBin;
    QLineEdit* edDec;
    QLineEdit* edHex;
};

class TSendList : public QObject {
    Q_OBJECT

public:
    TSendList(const TSendListControls& controls, QObject* parent);

    // Appends the code fields' texts as a new entry and makes its column current.
    void AddQueue();
    // Removes the last entry; nothing when the list is empty.
    void DelQueue();
    // Removes every entry; the grid gets its design column count again.
    void DelAllQueue();
    void btnAddQueueClick(QObject* Sender);
    void btnDelQueueClick(QObject* Sender);
    void btnDelAllQueueClick(QObject* Sender);
    // Every character typed into a cell editor or the grid, before it takes effect;
    // QChar() swallows it.
    void sgSendDataKeyPress(QObject* Sender, QChar& Key);
    // A key released in the grid or its editor; Key is the Windows key number (Delete
    // is 46, the only one acted on: it removes the current column's entry).
    void sgSendDataKeyUp(QObject* Sender, int Key);
    void sgSendDataGetEditText(QObject* Sender, int ACol, int ARow, QString& Value);
    // The edited cell's text changed: the entry's other notations follow.
    void sgSendDataSetEditText(QObject* Sender, int ACol, int ARow, const QString& Value);
    // The application's hint handler: over the grid, the hint becomes the running sum
    // of the entries up to the pointed column; elsewhere it is left alone.
    void DoShowHint(QString& HintStr, bool& CanShow, const THintInfo& HintInfo);

private:
    void Wire();

    TSendListControls FControls;
};

// Gives row 0 of the send list the look of a fixed row that cannot be edited, for
// every column the grid has (call again after adding columns).
void MarkFixedRow(QTableWidget* grid);
