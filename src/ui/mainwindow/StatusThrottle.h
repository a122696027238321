// The texts of the status bar's panels, drawn at most once a frame. The counters change
// with every burst, faster than anyone can read them and faster than a label can be laid
// out and painted: Text is always the newest text asked for, and a panel shows it at
// once when the panels were last drawn at least kFrameMs ago, else when that time is up.
//
// Thread: user-interface thread only. Lifetime: a member of the status bar's texts
// (StatusTexts.h). The labels stay the window's; they must outlive this object, which
// that part's place among the window's children sees to. Texts for a panel with no label
// attached are dropped.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

class QLabel;

class TStatusThrottle {
public:
    static constexpr int kPanelCount = 3;
    static constexpr qint64 kFrameMs = 50;

    TStatusThrottle();
    TStatusThrottle(const TStatusThrottle&) = delete;
    TStatusThrottle& operator=(const TStatusThrottle&) = delete;

    // The label that shows `panel`'s text, 0 <= panel < kPanelCount.
    void Attach(int panel, QLabel* label);

    // The newest text of `panel`, shown or waiting; empty while no label is attached.
    QString Text(int panel) const;
    void SetText(int panel, const QString& text);

    // Whether a newer text waits for its frame.
    bool FramePending() const { return FFrameTimer.isActive(); }
    // Time since the panels were last drawn; -1 before the first time.
    qint64 MsSinceShown() const { return FSinceShown.isValid() ? FSinceShown.elapsed() : -1; }

private:
    void ShowTexts();

    QLabel* FLabels[kPanelCount] = {};
    QString FTexts[kPanelCount];
    QTimer FFrameTimer;  // running while a newer text waits for its frame
    QElapsedTimer FSinceShown;
};
