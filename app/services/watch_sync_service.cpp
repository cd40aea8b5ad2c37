/*
 * Turns requests from a watch into camera actions and keeps at most one camera's frames flowing to
 * the watch. A request enters through handleWatchRequest and goes to the installed handler, which
 * picks out the camera id and opens the viewer page or starts or stops the relay. While a relay
 * runs, a change in the camera's notifier sends its current frame through relayCameraFrame.
 * Requests are dropped until installWatchRequestHandler has run.
 */
#include "app/services/watch_sync_service.h"

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/camera_frame_service.h"

namespace casoru {
namespace {

QString watchRequestText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // A whole number held as a double loses its fraction, so 42.0 gives "42" and matches an id
    // kept as text, while 42.5 falls through to toString.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
    }
    return v.toString();
}

void onWatchRequest(const QString& request, const QVariantMap& args)
{
    try {
        const QString id = requestedCameraId(args);
        if (id.isEmpty())
            return;
        if (request == QLatin1String("openCamera")) {
            openCameraViewer(id);
        } else if (request == QLatin1String("watchStreamCamera")) {
            // The connection is started but not awaited here, so the relay is set up at once and
            // sends its first frame when the notifier next changes.
            spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("watch.camera"));
            WatchSyncService::instance().startRelayingCamera(id, CameraFrameService::instance().notifierFor(id));
        } else if (request == QLatin1String("watchStopCamera")) {
            WatchSyncService::instance().stopRelay();
        }
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[WatchSync] onWatchRequest error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(QStringLiteral("[WatchSync] onWatchRequest error: unknown error"));
    }
}

}  // namespace

QString requestedCameraId(const QVariantMap& args)
{
    QString id = watchRequestText(args.value(QStringLiteral("cameraId")));
    if (id.isEmpty()) {
        const QVariant data = args.value(QStringLiteral("data"));
        // A "data" value of another type, such as a string, is ignored. With {"data": {"cameraId":
        // 7.0}} the result is "7".
        if (data.typeId() == QMetaType::QVariantMap)
            id = watchRequestText(data.toMap().value(QStringLiteral("cameraId")));
    }
    return id;
}

void openCameraViewer(const QString& cameraId)
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/camera"), QVariantMap{{QStringLiteral("cameraId"), cameraId}});
}

WatchSyncService& WatchSyncService::instance()
{
    return ServiceRegistry::current().get<WatchSyncService>();
}

void WatchSyncService::handleWatchRequest(const QString& request, const QVariantMap& args)
{
    if (onWatchRequest_)
        onWatchRequest_(request, args);
}

void WatchSyncService::syncConnectivity(const QString&) {}

void WatchSyncService::startRelayingCamera(const QString& cameraId, FrameNotifier* frames)
{
    // The old relay ends before the null check, so a call without a notifier leaves nothing
    // relaying.
    stopRelay();
    if (!frames)
        return;
    relayedCameraId_ = cameraId;
    const QMetaObject::Connection c =
        QObject::connect(frames, &FrameNotifier::changed, frames, [this, cameraId, frames] {
            const QByteArray frame = frames->frame();
            if (!frame.isEmpty())
                relayCameraFrame(cameraId, QString::fromLatin1(frame.toBase64()));
        });
    // relayStop_ keeps the connection handle by value and doubles as the mark that isRelaying
    // reads, so it must be set here and emptied in stopRelay.
    relayStop_ = [c] { QObject::disconnect(c); };
}

void WatchSyncService::stopRelay()
{
    if (relayStop_)
        relayStop_();
    relayStop_ = nullptr;
    relayedCameraId_.clear();
}

void WatchSyncService::relayCameraFrame(const QString& cameraId, const QString& base64Frame)
{
    if (sink_)
        sink_(cameraId, base64Frame);
}

void WatchSyncService::syncSession(const QString&, const QString&) {}

void WatchSyncService::clearSession() {}

void installWatchRequestHandler()
{
    WatchSyncService::instance().setOnWatchRequest(&onWatchRequest);
}

}  // namespace casoru
