#include "ui/Application.h"

#include <QToolTip>
#include <QWidget>

#include "platform/Errors.h"
#include "ui/Dialogs.h"

namespace {
const QString DefaultTitle = QStringLiteral("Wirlexon");
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv), FTitle(DefaultTitle)
{
    setApplicationName(FTitle);
}

// The title stays ours and is not made the application's display name: the X11
// platform plugin appends a display name to every top-level caption ("Wirlex — Wirlexon"),
// and the captions must read exactly as they are set.
void TApplication::SetTitle(const QString& title)
{
    FTitle = title;
}

TApplication* TApplication::Instance()
{
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        if (event->type() == QEvent::ToolTip && OnShowHint && receiver->isWidgetType())
            return ShowHint(static_cast<QWidget*>(receiver), static_cast<QHelpEvent*>(event));
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return true;
    }
}

// Finds the hint text the way the form library does (the control's own, else the
// nearest parent's), lets OnShowHint change it, then shows it.
bool TApplication::ShowHint(QWidget* widget, QHelpEvent* event)
{
    QWidget* owner = widget;
    while (owner && owner->toolTip().isEmpty())
        owner = owner->parentWidget();
    if (!owner)
        return QApplication::notify(widget, event);
    QString hint = owner->toolTip();
    bool canShow = true;
    THintInfo info{widget, event->pos()};
    OnShowHint(hint, canShow, info);
    if (canShow && !hint.isEmpty())
        QToolTip::showText(event->globalPos(), hint, widget);
    else
        QToolTip::hideText();
    return true;
}

QString ErrorReportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const std::exception& error)
{
    QString message;
    if (auto* own = dynamic_cast<const EWirlexError*>(&error))
        message = own->Message();
    else
        message = QString::fromUtf8(error.what());
    TApplication* app = TApplication::Instance();
    ShowMessageBox(nullptr, TMessageKind::Critical, app ? app->Title() : DefaultTitle, ErrorReportText(message));
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(EWirlexError(QStringLiteral("Unknown error")));
    }
}
