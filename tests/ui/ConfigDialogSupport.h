// Opens the settings dialog as the user does: a click on the window's settings button.
// Every click makes one more dialog, so the dialog is told apart from those opened
// before by being the one the click made, not by its name.
//
// User-interface thread only. Throws std::logic_error (a failed test) unless the click
// made exactly one dialog.
#pragma once

#include <QList>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <stdexcept>

#include "FindControl.h"
#include "ui/dialogs/Config.h"

inline TConfigForm* OpenConfigDialog(QWidget& window)
{
    const QList<TConfigForm*> before = window.findChildren<TConfigForm*>();
    QTest::mouseClick(FindControl<QToolButton>(window, "tbtnConfig"), Qt::LeftButton);
    QList<TConfigForm*> made = window.findChildren<TConfigForm*>();
    made.removeIf([&before](TConfigForm* dialog) { return before.contains(dialog); });
    if (made.size() != 1)
        throw std::logic_error("the settings button made " + std::to_string(made.size()) + " dialogs, not one");
    return made.front();
}
