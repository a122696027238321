// The application object: title, help-file name, hint routing and the default error
// report for whatever leaves an event handler.
#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

// Hint information handed to the show-hint handler.
struct THintInfo {
    QWidget* HintControl = nullptr;  // the control the hint is for
    QPoint CursorPos;                // pointer position in that control's coordinates
};
// Receives the hint text (may replace it), a may-show flag and the hint information.
using TShowHintEvent = std::function<void(QString& HintStr, bool& CanShow, const THintInfo& HintInfo)>;

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    QString HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString& file) { FHelpFile = file; }

    // Every hint of the program passes through this before it shows.
    TShowHintEvent OnShowHint;

    // Catches what leaves a handler and shows the default error report.
    bool notify(QObject* receiver, QEvent* event) override;

    static TApplication* Instance();

private:
    bool ShowHint(QWidget* widget, QHelpEvent* event);

    QString FTitle;
    QString FHelpFile;
};

// The default error report: a critical box captioned with the application title
// ("Wirlexon" when no TApplication exists), whose text is the message with a full stop
// added when its last character sorts after ".".
void ShowException(const std::exception& error);
void ShowCurrentException();  // call inside a catch block
QString ErrorReportText(const QString& message);

// Wraps a handler for a signal connection: an exception that leaves it ends that user
// action and goes to the default error report, as with notify(). Direct calls to
// handlers (tests, other handlers) still see the exception.
template <class F>
auto Guard(F f)
{
    return [f = std::move(f)](auto&&... args) {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (...) {
            ShowCurrentException();
        }
    };
}
