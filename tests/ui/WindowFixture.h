// A fresh main window per test, built offscreen on real widgets, with the message-box
// recorder emptied. Derive a test fixture from WindowTest and use `form`.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "UiTestSupport.h"
#include "ui/Wirlex.h"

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
        return WaitUntil([&] { return form->StatusPanels[panel]->text() == text; });
    }

    std::unique_ptr<TWirlexForm> form;
};
