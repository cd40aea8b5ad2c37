#pragma once
// The bridge to a paired smart watch. The desktop has no watch, so what the
// bridge sends goes nowhere, but requests and the camera relay behave as on a
// phone: the watch can open a camera or have its frames relayed.

#include <QMetaObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace casoru {

class FrameNotifier;

class WatchSyncService {
public:
    static WatchSyncService& instance();

    using RequestHandler = std::function<void(const QString& request, const QVariantMap& args)>;
    void setOnWatchRequest(RequestHandler handler) { onWatchRequest_ = std::move(handler); }
    // A request from the watch (the platform bridge calls this).
    void handleWatchRequest(const QString& request, const QVariantMap& args);

    // Hands the connection mode's name to the watch; nothing on the desktop.
    void syncConnectivity(const QString& modeName);
    void startRelayingCamera(const QString& cameraId, FrameNotifier* frames);
    void stopRelay();
    // Sends one frame (Base64) to the watch; nothing on the desktop.
    virtual void relayCameraFrame(const QString& cameraId, const QString& base64Frame);
    // Session hand-over and clearing: nothing to hand over on the desktop.
    void syncSession(const QString& accessToken, const QString& userId);
    void clearSession();

    QString relayedCameraId() const { return relayedCameraId_; }
    bool isRelaying() const { return static_cast<bool>(relayStop_); }

    // For tests: a relay sink called with every relayed frame.
    void setFrameSinkForTesting(std::function<void(const QString&, const QString&)> sink) { sink_ = std::move(sink); }

    virtual ~WatchSyncService() = default;

private:
    RequestHandler onWatchRequest_;
    QString relayedCameraId_;
    std::function<void()> relayStop_;
    std::function<void(const QString&, const QString&)> sink_;
};

// The camera a watch request or an opened push message names: its
// "cameraId", else the "cameraId" of the map under "data", as text (a whole
// number without a fraction); empty when neither holds one.
QString requestedCameraId(const QVariantMap& args);

// Pushes the camera viewer for cameraId over the current page, when the
// navigator has one.
void openCameraViewer(const QString& cameraId);

// The handler start-up installs: "openCamera", "watchStreamCamera" and
// "watchStopCamera"; failures are printed and swallowed.
void installWatchRequestHandler();

}  // namespace casoru
