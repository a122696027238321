/*
 * Asks the X server about a widget's native window over one xcb connection, separate from Qt's and
 * opened at the first query, so DISPLAY must be set by then. Each query waits for its reply. A
 * failed one gives an empty value, which callers can poll on.
 */
#include "X11Window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct TConnection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~TConnection() { xcb_disconnect(c); }
};

xcb_connection_t* Connection()
{
    static TConnection connection;
    return connection.c;
}

// xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = Connection();
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The limit counts 32-bit units: 4096 allows 16384 bytes. A property of another type comes back
// without its value.
Reply<xcb_get_property_reply_t> Property(const QWidget* window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* c = Connection();
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(window->winId()), Atom(name), type, 0, 4096),
                               nullptr),
        &free);
}

}  // namespace

QString NetWmName(const QWidget* window)
{
    const auto reply = Property(window, "_NET_WM_NAME", Atom("UTF8_STRING"));
    // An unset property has format 0 and ends here too.
    if (!reply || reply->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

QSize ServerClientSize(const QWidget* window)
{
    xcb_connection_t* c = Connection();
    Reply<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window->winId())), nullptr),
                                          &free);
    return reply ? QSize(reply->width, reply->height) : QSize();
}

QMargins FrameExtents(const QWidget* window)
{
    const auto reply = Property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The property's order differs from QMargins' left, top, right, bottom: 1, 1, 20, 5 becomes
    // QMargins(1, 20, 1, 5).
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));  // left, right, top, bottom
}
