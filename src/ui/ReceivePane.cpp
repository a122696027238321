// Placeholder pane.
#include "ui/ReceivePane.h"

TReceivePane::TReceivePane(QWidget* parent) : QPlainTextEdit(parent) {}
void TReceivePane::AppendBurst(const QByteArray&, int) {}
int TReceivePane::LineCount() const { return 0; }
QByteArray TReceivePane::Bytes() const { return {}; }
void TReceivePane::SetBytes(const QByteArray&) {}
void TReceivePane::SetFormattingMargins(int, int, int, int) {}
