// Window geometry goes through xcb, whose requests answer a vanished window
// with an error reply; Xlib would hand that error to its process-wide
// handler, which the capture threads' own error traps swap in and out.
// Monitors come from RandR through Xlib (requests on the root window, which
// does not vanish), read the way the host program's injection reads them.

#include "app/services/webrtc/tgowt_desktop_geometry.h"

#include <QRect>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace casoru::peer::tgowt {

namespace desktop_geometry {

struct Monitor {
    // The RandR name atom; ofScreen matches it against the number of a "screen:" id.
    Atom name = 0;
    bool primary = false;
    QRect rect;
};

}  // namespace desktop_geometry

struct X11DesktopGeometry::Impl {
    QByteArray displayName;
    bool tried = false;
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    bool hasMonitors = false;

    // Needs an open display. The list stays empty without RandR 1.5 or when the query gives null,
    // and callers then fall back to the whole display. True asks for active monitors only.
    std::vector<desktop_geometry::Monitor> monitors() const
    {
        std::vector<desktop_geometry::Monitor> out;
        if (!hasMonitors)
            return out;
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        for (int i = 0; info && i < count; ++i)
            out.push_back(
                {info[i].name, info[i].primary != 0, QRect(info[i].x, info[i].y, info[i].width, info[i].height)});
        if (info)
            XRRFreeMonitors(info);
        return out;
    }

    QRect wholeDisplay() const
    {
        const int screen = DefaultScreen(display);
        return QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    }

    // Prefers the flagged monitor, then the first, then the whole display. With an unflagged
    // 1920x1080 before a flagged 2560x1440, the second is returned; the isEmpty tests keep a
    // monitor without an area from being chosen.
    QRect primary(const std::vector<desktop_geometry::Monitor>& all) const
    {
        for (const desktop_geometry::Monitor& m : all)
            if (m.primary && !m.rect.isEmpty())
                return m.rect;
        if (!all.empty() && !all.front().rect.isEmpty())
            return all.front().rect;
        return wholeDisplay();
    }
};

X11DesktopGeometry::X11DesktopGeometry(QByteArray displayName) : impl_(new Impl)
{
    impl_->displayName = std::move(displayName);
}

X11DesktopGeometry::~X11DesktopGeometry()
{
    if (impl_->connection)
        xcb_disconnect(impl_->connection);
    if (impl_->display)
        XCloseDisplay(impl_->display);
    delete impl_;
}

bool X11DesktopGeometry::open()
{
    if (impl_->tried)
        return impl_->display && impl_->connection;
    // Set before the attempt, so a display that cannot be opened is not tried again at each
    // question.
    impl_->tried = true;
    const char* name = impl_->displayName.isEmpty() ? nullptr : impl_->displayName.constData();
    if (!name && !std::getenv("DISPLAY"))
        return false;
    impl_->display = XOpenDisplay(name);
    if (!impl_->display)
        return false;
    int screen = 0;
    // Fills screen with the number in the display name, 1 for ":0.1", and the loop below steps
    // that many times to reach the screen's root window.
    impl_->connection = xcb_connect(name, &screen);
    // xcb_connect gives an object even on failure, and it must still be disconnected. The null
    // afterwards keeps the destructor from doing so twice.
    if (!impl_->connection || xcb_connection_has_error(impl_->connection)) {
        if (impl_->connection)
            xcb_disconnect(impl_->connection);
        impl_->connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl_->connection));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    impl_->root = it.data->root;
    // A server without RandR 1.5 is no failure: hasMonitors stays false and the whole display
    // stands in for the monitors.
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitors arrived with RandR 1.5.
    impl_->hasMonitors = XRRQueryExtension(impl_->display, &eventBase, &errorBase) &&
        XRRQueryVersion(impl_->display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
    return true;
}

std::optional<DesktopGeometry> X11DesktopGeometry::ofWindow(std::uint32_t window)
{
    if (!open() || window == 0)
        return std::nullopt;
    xcb_connection_t* c = impl_->connection;
    // Both requests go out before either reply is awaited, which saves a round trip. The
    // geometry's own x and y are relative to the parent, often a window manager's frame, so the
    // position comes from translating the window's corner (0, 0) to the root.
    const xcb_get_geometry_cookie_t sizeAsked = xcb_get_geometry(c, window);
    const xcb_translate_coordinates_cookie_t placeAsked = xcb_translate_coordinates(c, window, impl_->root, 0, 0);
    xcb_generic_error_t* sizeError = nullptr;
    xcb_generic_error_t* placeError = nullptr;
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, sizeAsked, &sizeError);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(c, placeAsked, &placeError);
    std::optional<DesktopGeometry> out;
    if (size && place && !sizeError && !placeError && size->width > 0 && size->height > 0)
        out = DesktopGeometry{QRect(place->dst_x, place->dst_y, size->width, size->height),
                              impl_->primary(impl_->monitors())};
    // xcb replies and errors are allocated with malloc and belong to the caller; free takes the
    // null ones as well.
    std::free(size);
    std::free(place);
    std::free(sizeError);
    std::free(placeError);
    return out;
}

std::optional<DesktopGeometry> X11DesktopGeometry::ofScreen(std::int64_t screenId)
{
    if (!open())
        return std::nullopt;
    const std::vector<desktop_geometry::Monitor> all = impl_->monitors();
    const QRect primary = impl_->primary(all);
    // The library's whole-desktop id, and any id where RandR tells no
    // monitors apart (the capturer then lists the desktop alone).
    if (screenId == -1 || all.empty())
        return DesktopGeometry{impl_->wholeDisplay(), primary};
    // An id whose monitor has gone matches nothing and gives nullopt, not the primary.
    for (const desktop_geometry::Monitor& m : all)
        if (std::int64_t(m.name) == screenId)
            return DesktopGeometry{m.rect, primary};
    return std::nullopt;
}

}  // namespace casoru::peer::tgowt
