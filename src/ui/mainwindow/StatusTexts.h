// The texts of the main window's status bar: its three panels (0 the port state, 1 "RX: n",
// 2 "TX: n"), drawn at most once a frame through a TStatusThrottle, and the notice beside
// them (something the user should know that no panel shows: settings that could not be
// read, a repeat that ended).
//
// Thread: user-interface thread only. Ownership: a child of the main window, made before
// the window's widgets so that it goes before them; the window makes the labels and hands
// them over with Attach, and they stay the window's. Texts asked for before Attach are
// dropped, as the throttle drops texts for a panel with no label. Nothing here raises.
#pragma once

#include <QObject>
#include <QString>

#include "ui/mainwindow/StatusThrottle.h"

class QLabel;

class TStatusTexts : public QObject {
    Q_OBJECT

public:
    explicit TStatusTexts(QObject* parent);

    // The labels that show the panels and the notice; called once.
    void Attach(QLabel* const (&panels)[TStatusThrottle::kPanelCount], QLabel* notice);

    // The newest text of `panel`, shown or waiting for its frame.
    QString Text(int panel) const { return FThrottle.Text(panel); }
    void SetText(int panel, const QString& text) { FThrottle.SetText(panel, text); }
    // What the parts write the panels through.
    TStatusThrottle& Throttle() { return FThrottle; }

    // Replaces the notice; it stays until the next one, and its tooltip holds the whole
    // text (a long notice is cut on screen, never widens the window).
    void ShowNotice(const QString& text);
    QString Notice() const;

private:
    TStatusThrottle FThrottle;
    QLabel* FNotice = nullptr;
};
