// A fresh main window per test, built offscreen on real widgets, with the message-box
// recorder emptied. Derive a test fixture from WindowTest and use `form`.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>

#include "FindControl.h"
#include "UiTestSupport.h"
#include "ui/mainwindow/StatusTexts.h"
#include "ui/mainwindow/Wirlex.h"

// Changes `form`'s settings as the settings dialog's 適用 does.
template <class Change>
void ChangeSettingsOf(TWirlexForm& form, Change change)
{
    TWindowSettings settings = form.Settings();
    change(settings);
    form.ApplySettings(settings);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageBoxes();
        form = std::make_unique<TWirlexForm>();
    }

    void TearDown() override
    {
        form.reset();
        ClearMessageBoxes();
    }

    // Shows the window and gives it the focus, for key and mouse events.
    void ShowForm()
    {
        form->show();
        form->activateWindow();
        QApplication::processEvents();
    }

    // Whether status panel `panel` shows `text` on screen within the deadline. The
    // panels are drawn at most once a frame, so the label, not StatusText (the newest
    // text asked for), is what the user reads once a stream has ended.
    bool PanelShows(int panel, const QString& text)
    {
        const QLabel* label = FindControl<QLabel>(*form, ("StatusPanel" + std::to_string(panel)).c_str());
        return WaitUntil([&] { return label->text() == text; });
    }

    // The status bar's texts: the panels' newest texts and the notice.
    TStatusTexts& StatusTexts() { return *FindControl<TStatusTexts>(*form, "StatusTexts"); }

    // Changes the window's settings as the settings dialog's 適用 does.
    template <class Change>
    void ChangeSettings(Change change)
    {
        ChangeSettingsOf(*form, change);
    }

    std::unique_ptr<TWirlexForm> form;
};
