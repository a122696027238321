/*
 * SetText stores the newest text and draws it at once or starts a single-shot timer; ShowTexts
 * then draws the latest text of every attached panel together.
 */
#include "ui/mainwindow/StatusThrottle.h"

#include <QLabel>

TStatusThrottle::TStatusThrottle()
{
    FFrameTimer.setSingleShot(true);
    QObject::connect(&FFrameTimer, &QTimer::timeout, &FFrameTimer, [this] { ShowTexts(); });
}

void TStatusThrottle::Attach(int panel, QLabel* label) { FLabels[panel] = label; }

QString TStatusThrottle::Text(int panel) const { return FLabels[panel] ? FTexts[panel] : QString(); }

void TStatusThrottle::SetText(int panel, const QString& text)
{
    if (!FLabels[panel])
        return;
    FTexts[panel] = text;
    if (FFrameTimer.isActive())
        return;
    // Before the first drawing a full frame counts as elapsed, so the first text shows at once. A
    // text 20 ms after a drawing waits the remaining 30 ms.
    const qint64 sinceShown = FSinceShown.isValid() ? FSinceShown.elapsed() : kFrameMs;
    if (sinceShown >= kFrameMs)
        ShowTexts();
    else
        FFrameTimer.start(int(kFrameMs - sinceShown));
}

void TStatusThrottle::ShowTexts()
{
    FSinceShown.start();
    for (int i = 0; i < kPanelCount; ++i)
        if (FLabels[i] && FLabels[i]->text() != FTexts[i])
            FLabels[i]->setText(FTexts[i]);
}
