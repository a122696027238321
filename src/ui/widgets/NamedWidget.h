// Widgets made with the object name by which the settings code and the tests find them.
// User-interface thread only, like every widget.
#pragma once

#include <QLatin1String>
#include <QWidget>

// Gives `widget` its object name and hands it back.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A new child of `parent` (which owns it), named `name`.
template <class W>
W* MakeNamed(QWidget* parent, const char* name)
{
    return Named(new W(parent), name);
}
