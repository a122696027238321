// A fresh main window per test, built offscreen on real widgets, with the message-box
// recorder emptied. Derive a test fixture from WindowTest and use `form`.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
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

    std::unique_ptr<TWirlexForm> form;
};
