/*
 * Hands the panels' labels to the throttle, which decides when their texts are drawn, but writes
 * the notice to its label at once; without that label, Notice returns an empty string.
 */
#include "ui/mainwindow/StatusTexts.h"

#include <QLabel>

TStatusTexts::TStatusTexts(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("StatusTexts"));
}

void TStatusTexts::Attach(QLabel* const (&panels)[TStatusThrottle::kPanelCount], QLabel* notice)
{
    for (int i = 0; i < TStatusThrottle::kPanelCount; ++i)
        FThrottle.Attach(i, panels[i]);
    FNotice = notice;
}

void TStatusTexts::ShowNotice(const QString& text)
{
    if (!FNotice)
        return;
    FNotice->setText(text);
    FNotice->setToolTip(text);
}

QString TStatusTexts::Notice() const { return FNotice ? FNotice->text() : QString(); }
