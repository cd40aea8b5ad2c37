#pragma once
// Where the X11 capturers' screens and windows lie on the display, for the
// desktop capture (tgowt_desktop_capture.cpp): a window's client area in
// root coordinates, a RandR monitor's rectangle, and the primary monitor as
// the host program's input injection finds it (the primary RandR monitor,
// else the first, else the whole display).
//
//   X11DesktopGeometry geometry(displayName);   // empty: $DISPLAY
//   std::optional<DesktopGeometry> g = geometry.ofWindow(xid);

#include <QByteArray>

#include <cstdint>
#include <optional>

#include "app/services/webrtc/peer_connection.h"

namespace casoru::peer::tgowt {

class X11DesktopGeometry {
public:
    explicit X11DesktopGeometry(QByteArray displayName);
    ~X11DesktopGeometry();
    X11DesktopGeometry(const X11DesktopGeometry&) = delete;
    X11DesktopGeometry& operator=(const X11DesktopGeometry&) = delete;

    // A top-level window by its id; nothing once it is gone.
    std::optional<DesktopGeometry> ofWindow(std::uint32_t window);
    // A screen by the capturer's id: a RandR monitor's name atom, or the
    // whole desktop (any id when the display has no monitors to tell apart,
    // and the library's full-desktop id); nothing for a monitor not there.
    std::optional<DesktopGeometry> ofScreen(std::int64_t screenId);

private:
    bool open();
    struct Impl;
    Impl* impl_;
};

}  // namespace casoru::peer::tgowt
