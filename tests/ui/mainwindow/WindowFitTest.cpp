// The main window at its first-start size shows what it must whatever the desktop's
// font: every item of the tool bar inside the bar, and every port state whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>

#include "FindControl.h"
#include "UiTestSupport.h"
#include "support/WaitUntil.h"
#include "WindowControls.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

// A desktop's font: the menu font the window takes its face from, and where the
// desktop's 9 points come out larger than ours (a denser screen), its pixel size.
struct DesktopFont {
    const char* family;
    int pixelSize;  // 0: 9 points as the window sets them

    std::string Name() const { return std::string(family) + (pixelSize ? " " + std::to_string(pixelSize) + "px" : ""); }
};

const DesktopFont kDesktopFonts[] = {
    {"", 0},  // this machine's own
    {"DejaVu Sans", 0}, {"FreeSans", 0}, {"URW Bookman", 0}, {"Noto Sans CJK JP", 0}, {"Unifont", 0},
    {"DejaVu Sans", 14},
};

// The main window made on a desktop with `desktop`'s menu font, shown at the client
// size of the first-start window (660 × 660 outer, one-pixel borders).
class WindowOnDesktop {
public:
    explicit WindowOnDesktop(const DesktopFont& desktop) : FMenuFont(QApplication::font("QMenu"))
    {
        ClearMessageBoxes();
        if (*desktop.family)
            QApplication::setFont(QFont(QString::fromLatin1(desktop.family)), "QMenu");
        form = std::make_unique<TWirlexForm>();
        if (desktop.pixelSize) {
            QFont larger = form->font();
            larger.setPixelSize(desktop.pixelSize);
            form->setFont(larger);
        }
        form->show();
        QApplication::processEvents();
        // Set once shown: the platform may size a window anew as it shows it.
        form->resize(658, 658);
        QApplication::processEvents();
    }
    ~WindowOnDesktop()
    {
        form.reset();
        QApplication::setFont(FMenuFont, "QMenu");
        ClearMessageBoxes();
    }
    WindowOnDesktop(const WindowOnDesktop&) = delete;
    WindowOnDesktop& operator=(const WindowOnDesktop&) = delete;

    std::unique_ptr<TWirlexForm> form;

private:
    QFont FMenuFont;
};

}  // namespace

// 終了 is the only way to keep the settings: at the first-start size no item of the tool
// bar may end up in its overflow menu or past its edge.
TEST(WindowFit, ToolBarShowsEveryItemWhateverTheDesktopFont)
{
    for (const DesktopFont& desktop : kDesktopFonts) {
        SCOPED_TRACE(desktop.Name());
        WindowOnDesktop window(desktop);
        QToolBar* bar = WindowControls(*window.form).ToolBar1();
        ASSERT_EQ(bar->width(), 658);
        const QList<QAction*> actions = bar->actions();
        ASSERT_GE(actions.size(), 8);
        for (QAction* action : actions) {
            QWidget* item = bar->widgetForAction(action);
            ASSERT_NE(item, nullptr);
            SCOPED_TRACE(item->objectName().toStdString());
            EXPECT_TRUE(item->isVisibleTo(bar));
            EXPECT_TRUE(bar->contentsRect().contains(item->geometry())) << item->geometry().x() << "+" << item->geometry().width();
        }
        for (QToolButton* button : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(button->isVisible()) << "the overflow menu shows";
        for (QWidget* box : {static_cast<QWidget*>(WindowControls(*window.form).cbxBaudRate()),
                             static_cast<QWidget*>(WindowControls(*window.form).cbxPort()),
                             static_cast<QWidget*>(WindowControls(*window.form).cbxParity())})
            EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << box->objectName().toStdString();
    }
}

// Status panel 0 reads whole for every port state the program shows there; only a text
// with a remote port's address in it may be cut, and then its tooltip holds it whole.
TEST(WindowFit, PortStateReadsWholeOrAsTooltip)
{
    struct Case {
        QString text;
        bool whole;
    };
    const Case cases[] = {
        {QStringLiteral("Port is closed."), true},
        {QStringLiteral("COM255 is open."), true},
        {QStringLiteral("COM255 is closed."), true},
        {QStringLiteral("The device of COM255 is gone."), true},
        {QStringLiteral("Waiting for COM255 to come back..."), true},
        {QStringLiteral("Connecting COM25 to rfc2217://serial-rack-07.lab.example.com:7001..."), false},
    };
    for (const DesktopFont& desktop : {kDesktopFonts[0], kDesktopFonts[1], kDesktopFonts[6]}) {
        SCOPED_TRACE(desktop.Name());
        WindowOnDesktop window(desktop);
        QLabel* panel = WindowControls(*window.form).StatusPanels(0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            window.form->SetStatusText(0, c.text);
            ASSERT_TRUE(WaitUntil([&] { return panel->text() == c.text; }));
            QApplication::processEvents();  // the bar is laid out again for the new text
            panel->repaint();
            // A framed label keeps half an 'x' free on either side of its text.
            const int room = panel->contentsRect().width() - panel->fontMetrics().horizontalAdvance(QLatin1Char('x'));
            const bool fits = panel->fontMetrics().horizontalAdvance(c.text) <= room;
            if (c.whole)
                EXPECT_TRUE(fits) << panel->fontMetrics().horizontalAdvance(c.text) << " in " << room;
            else
                EXPECT_TRUE(fits || panel->toolTip() == c.text);
            EXPECT_TRUE(fits || panel->toolTip() == c.text);
            EXPECT_LE(window.form->minimumSizeHint().width(), 658) << "the text widened the window";
        }
    }
}
