#pragma once
// The desktop capture of the call stack over the library's X11 capturers
// (tgowt_desktop_capture.cpp). Included by the tgowt_*.cpp files only.
//
//   TgowtDesktopCapturer desktop;            // the display of $DISPLAY
//   co_await desktop.refresh();              // lists again; onAdded/onRemoved/... tell the changes
//   QImage picture = desktop.thumbnail(desktop.sources().front().id, QSize(320, 180));
//   std::shared_ptr<MediaStream> s = desktop.captureStream(factory, id, 15);
//
// Without an X display (Wayland without portals, a headless session) the
// list is empty and nothing is captured.

#include <QByteArray>

#include <memory>

#include "app/services/webrtc/tgowt_internal.h"

namespace casoru::peer::tgowt {

class TgowtDesktopCapturer final : public DesktopCapturer {
public:
    // displayName: an X display (":N"); empty is $DISPLAY. synthetic: the
    // desktop is one generated screen, and no display is read.
    explicit TgowtDesktopCapturer(QByteArray displayName = {}, bool synthetic = false);
    ~TgowtDesktopCapturer() override;
    TgowtDesktopCapturer(const TgowtDesktopCapturer&) = delete;
    TgowtDesktopCapturer& operator=(const TgowtDesktopCapturer&) = delete;

    std::vector<DesktopSource> sources() const override;
    QCoro::Task<> refresh() override;
    // Exactly `size`, the picture fitted inside with its proportions; a null
    // image when the source cannot be captured. Sources given a thumbnail
    // are captured again at every refresh, and onThumbnailChanged tells
    // when their picture changed.
    QImage thumbnail(const QString& sourceId, QSize size) override;

    // The source as a live video track of its own stream, captured at
    // framesPerSecond; an empty sourceId is the primary screen. A stream
    // without a track when the source is no longer there.
    std::shared_ptr<MediaStream> captureStream(webrtc::PeerConnectionFactoryInterface& factory, const QString& sourceId,
                                               int framesPerSecond);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace casoru::peer::tgowt
