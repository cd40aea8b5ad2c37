/*
 * Receives camera snapshots and online notices from a hub client and passes them on inside the
 * application. Hub callbacks lead to handleFrame, which decodes the text and stores the bytes in
 * that camera's notifier, and to handleAlive, which turns changes of state into messages.
 * ensureConnected and disconnect govern the connection through the shared connected_ flag and
 * attempt_ slot.
 */
#include "app/services/camera_frame_service.h"

#include <QPointer>

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/observability/message_service.h"
#include "app/shared/services/device_event_callbacks.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_service.h"

namespace casoru {

CameraFrameService::CameraFrameService(QObject* parent) : QObject(parent) {}

CameraFrameService::~CameraFrameService() = default;

CameraFrameService& CameraFrameService::instance()
{
    return ServiceRegistry::current().get<CameraFrameService>();
}

std::optional<QByteArray> CameraFrameService::decodeFrame(const QString& frameData)
{
    // A text such as "data:image/jpeg;base64,AAAA" leaves "AAAA"; without a comma the whole text
    // is decoded.
    const qsizetype comma = frameData.lastIndexOf(QLatin1Char(','));
    const QString text = comma >= 0 ? frameData.mid(comma + 1) : frameData;
    // Anything outside Latin-1 cannot be base64; toLatin1 would turn it into '?'.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    // Without the abort option Qt skips invalid characters and would return damaged image bytes as
    // if they were good.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

void CameraFrameService::handleFrame(const QString& cameraId, const QString& frameData)
{
    if (cameraId.isEmpty() || frameData.isEmpty())
        return;
    std::optional<QByteArray> bytes = decodeFrame(frameData);
    if (!bytes) {
        debugPrint(QStringLiteral("[CameraFrameService] dropped an undecodable frame of ") + cameraId);
        return;
    }
    notifierFor(cameraId)->setFrame(std::move(*bytes));
}

void CameraFrameService::handleAlive(const QString& cameraId, bool online)
{
    if (cameraId.isEmpty())
        return;
    if (online) {
        // remove() is true only when the camera was in the offline set, so a first or repeated
        // online event shows no message.
        if (offline_.remove(cameraId))
            MessageService::show(QStringLiteral("Camera ") + cameraId + QStringLiteral(" is back online"));
        return;
    }
    if (!offline_.contains(cameraId)) {
        offline_.insert(cameraId);
        MessageService::show(QStringLiteral("Camera ") + cameraId + QStringLiteral(" went offline"));
    }
}

QCoro::Task<> CameraFrameService::connectFeed()
{
    // The callbacks and this suspended coroutine may outlast the service, so each checks the
    // guarded pointer before touching members.
    QPointer<CameraFrameService> self(this);
    // Counted before the connection is tried, so failed attempts are included.
    ++connectAttempts_;
    DeviceEventCallbacks callbacks;
    callbacks.onCameraFrame = [self](const QString& id, const QString& frame, const QString&, const QString&) {
        if (self)
            self->handleFrame(id, frame);
    };
    callbacks.onCameraAlive = [self](const QString& id, bool online) {
        if (self)
            self->handleAlive(id, online);
    };
    callbacks.onConnectionState = [self](bool up) {
        if (self)
            self->connected_ = up;
    };
    // The hub client is made on the first connection, so that asking about a
    // feed nobody opened leaves no hub client standing.
    if (!hub_)
        hub_ = SignalRService::create(this);
    try {
        auto starting = hub_->connect({}, {}, std::move(callbacks));
        co_await starting;
        // The service may have been destroyed during the wait, hence the check before the flag is
        // written.
        if (self)
            connected_ = hub_->isConnected();
    } catch (const std::exception& e) {
        if (self)
            connected_ = false;
        debugPrint(QStringLiteral("[CameraFrameService] connection failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CameraFrameService::ensureConnected()
{
    if (connected_)
        co_return;
    try {
        // Callers arriving while an attempt runs meet in attempt_, so they do not each start
        // connectFeed.
        auto shared = hubs::shareAttempt(this, &CameraFrameService::attempt_, [this] { return connectFeed(); });
        co_await shared;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[CameraFrameService] connection failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CameraFrameService::disconnect()
{
    QPointer<CameraFrameService> self(this);
    if (!hub_) {
        attempt_.reset();
        co_return;
    }
    try {
        auto stopping = hub_->dispose();
        co_await stopping;
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[CameraFrameService] disconnect: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a failed dispose too, so the feed is marked unconnected either way. hub_ keeps
    // its client, which the next connectFeed uses again.
    if (!self)
        co_return;
    connected_ = false;
    attempt_.reset();
}

FrameNotifier* CameraFrameService::notifierFor(const QString& cameraId)
{
    // The reference points into the hash, so assigning n also stores the new notifier. A missing
    // key starts as null, and the service as parent deletes the notifier.
    FrameNotifier*& n = notifiers_[cameraId];
    if (!n)
        n = new FrameNotifier(this);
    return n;
}

}  // namespace casoru
