#include "ui/mainwindow/OuterSize.h"

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

const char* const FitterName = "OuterSizeFit";

QMargins FrameOf(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// A size from the settings file can be anything, down to the integer limit: taking the
// frame off must not wrap round to a huge window. Below zero the window's own minimum
// applies, as for any size too small.
int ClientExtent(int outer, int frameBefore, int frameAfter)
{
    return int(std::max<qint64>(qint64(outer) - frameBefore - frameAfter, 0));
}

// Until the window manager has published the frame's extents on the window, Qt measures
// the frame from the window tree, and while the manager is still building the frame
// (already the window's parent, not yet its size) that comes out negative, about as
// large as the window. Such a frame is not the one the user will see: keep looking.
bool PlausibleFrame(const QWidget* window, const QMargins& frame)
{
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return false;
    const QScreen* screen = window->screen();
    if (!screen)
        return true;
    const QSize desktop = screen->geometry().size();
    return frame.left() + frame.right() < desktop.width() / 4 && frame.top() + frame.bottom() < desktop.height() / 4;
}

QSize ClientSizeFor(const QSize& outer, const QMargins& frame)
{
    return QSize(ClientExtent(outer.width(), frame.left(), frame.right()),
                 ClientExtent(outer.height(), frame.top(), frame.bottom()));
}

// Watches the window until its frame differs from the one the size was fitted to, fits
// the client to the wanted outer size once, and goes. The window manager frames the
// window only after it is mapped and tells Qt so without an event to the window, so
// besides the window's own move and resize notifications the frame is looked at every
// few milliseconds for a while after the window is shown.
class TOuterSizeFit : public QObject {
public:
    // A size below zero (a hostile settings file) centres the window as an empty one
    // would; the window's own minimum size still applies.
    TOuterSizeFit(QWidget* window, const QSize& outer)
        : QObject(window), FWindow(window), FOuter(outer.expandedTo(QSize(0, 0))), FFrame(FrameOf(window))
    {
        setObjectName(QLatin1String(FitterName));
        window->installEventFilter(this);
        FLook.setInterval(LookIntervalMs);
        connect(&FLook, &QTimer::timeout, this, [this] {
            if (++FLooks >= LookCount)
                FLook.stop();
            FitOnceFramed();
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWindow) {
            switch (event->type()) {
            case QEvent::Show:
                FLooks = 0;
                FLook.start();
                FitOnceFramed();
                break;
            case QEvent::Move:
            case QEvent::Resize: FitOnceFramed(); break;
            default: break;
            }
        }
        return false;
    }

private:
    static constexpr int LookIntervalMs = 20;
    static constexpr int LookCount = 150;  // three seconds: a busy desktop frames late

    void FitOnceFramed()
    {
        if (!FWindow || FFinished)
            return;
        const QMargins frame = FrameOf(FWindow);
        if (frame == FFrame || !PlausibleFrame(FWindow, frame))
            return;
        // A maximised or full-screen window is the window manager's to size.
        if (FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return;
        FFinished = true;
        FLook.stop();
        FFrame = frame;
        const QPoint centre = FWindow->geometry().center();
        FWindow->resize(ClientSizeFor(FOuter, frame));
        QRect outerRect(QPoint(), FOuter);
        outerRect.moveCenter(centre);
        FWindow->move(outerRect.topLeft());  // a window's position is its frame's
        deleteLater();
    }

    QPointer<QWidget> FWindow;
    QSize FOuter;
    QMargins FFrame;
    QTimer FLook;
    int FLooks = 0;
    bool FFinished = false;
};

}  // namespace

void SetOuterSize(QWidget* window, const QSize& outer)
{
    delete window->findChild<TOuterSizeFit*>(QLatin1String(FitterName), Qt::FindDirectChildrenOnly);
    window->resize(ClientSizeFor(outer, FrameOf(window)));
    if (!window->isVisible())
        new TOuterSizeFit(window, outer);
}

QSize OuterSize(const QWidget* window)
{
    const QMargins frame = FrameOf(window);
    return window->size().grownBy(frame);
}
