#include "app/services/cameras/local_camera_host_service.h"

#include <algorithm>

#include <QDateTime>
#include <QQmlEngine>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/services/calls/caller_identity.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/sharing_notice.h"
#include "app/shared/utils/coro_fallback.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using HostJson = nlohmann::ordered_json;

void hostLog(const QString& text)
{
    debugPrint(QStringLiteral("[LocalCameraHostService] ") + text);
}

// A phone lent as a webcam is the phone's owner's to share, not this computer's.
bool hostSkipsWebcam(const QString& label)
{
    const QString l = label.toLower();
    return l.contains(QLatin1String("iphone")) || l.contains(QLatin1String("ipad")) ||
        l.contains(QLatin1String("continuity"));
}

QString hostText(const HostJson& value)
{
    return jsonread::asString(value).value_or(QString());
}

// Whether a grant (a whole share, or one device entry of it) is in force now:
// not revoked or switched off, and inside its validity window. A window end
// that cannot be read counts as closed.
bool hostGrantInForce(const HostJson& grant, const QDateTime& now)
{
    if (jsonread::boolean(grant, {"isRevoked", "revoked"}).value_or(false))
        return false;
    if (const HostJson* active = jsonread::find(grant, {"isActive"});
        active && !jsonread::asBool(*active).value_or(false))
        return false;
    if (const std::optional<QString> status = jsonread::str(grant, {"status"})) {
        const QString s = status->trimmed().toLower();
        if (s == QLatin1String("revoked") || s == QLatin1String("expired") || s == QLatin1String("pending") ||
            s == QLatin1String("disabled"))
            return false;
    }
    if (const HostJson* from = jsonread::find(grant, {"validFromUtc", "validFrom"})) {
        const std::optional<QDateTime> at = jsonread::asTime(*from);
        if (!at || now < *at)
            return false;
    }
    if (const HostJson* until = jsonread::find(grant, {"expiresAtUtc", "expiresAt", "validUntilUtc", "validUntil"})) {
        const std::optional<QDateTime> at = jsonread::asTime(*until);
        if (!at || now >= *at)
            return false;
    }
    return true;
}

// When a grant's window closes; nothing when it names no end (an end that
// cannot be read has already closed it, hostGrantInForce).
std::optional<QDateTime> hostGrantEnd(const HostJson& grant)
{
    if (const HostJson* until = jsonread::find(grant, {"expiresAtUtc", "expiresAt", "validUntilUtc", "validUntil"}))
        return jsonread::asTime(*until);
    return std::nullopt;
}

std::optional<QDateTime> hostEarlier(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// Whether one share lets requester watch the camera: it names the requester
// and the camera, is in force, and the camera's own entry (when the share
// has one) is in force at a level that includes viewing. *until gets the
// end of the window that lets them in.
bool hostShareLetsView(const HostJson& share, const QString& requesterId, const QString& cameraId, const QDateTime& now,
                       std::optional<QDateTime>* until)
{
    if (!share.is_object() || !share.contains("sharedUserId") || hostText(share["sharedUserId"]) != requesterId)
        return false;
    const auto ids = share.find("deviceIds");
    if (ids == share.end() || !ids->is_array())
        return false;
    bool listed = false;
    for (const HostJson& id : *ids) {
        if (!id.is_object() && !id.is_array() && hostText(id) == cameraId)
            listed = true;
    }
    if (!listed || !hostGrantInForce(share, now))
        return false;
    *until = hostGrantEnd(share);
    const HostJson* devices = jsonread::firstPresent(share, {"devices", "Devices"});
    if (!devices || !devices->is_array())
        return true;
    for (const HostJson& entry : *devices) {
        if (!entry.is_object())
            continue;
        const HostJson* id = jsonread::firstPresent(entry, {"deviceId", "DeviceId"});
        if (!id || hostText(*id) != cameraId)
            continue;
        if (!hostGrantInForce(entry, now))
            return false;
        *until = hostEarlier(*until, hostGrantEnd(entry));
        const HostJson* level = jsonread::firstPresent(entry, {"accessLevel", "AccessLevel"});
        if (!level)
            return true;
        const QString l = hostText(*level).trimmed().toLower();
        // A level this computer does not know lets nobody in.
        return l == QLatin1String("view") || l == QLatin1String("control");
    }
    return true;
}

// The share list of a "/Sharing/my-shares" answer.
HostJson hostShareList(const std::optional<HostJson>& data)
{
    if (!data || !data->is_object())
        return HostJson::array();
    for (const char* key : {"value", "data", "Data", "items"}) {
        const auto it = data->find(key);
        if (it != data->end() && it->is_array())
            return *it;
    }
    return HostJson::array();
}

// The first share of the list that lets requester watch the camera, with
// the end of its window.
bool hostSharesLetView(const HostJson& shares, const QString& requesterId, const QString& cameraId,
                       const QDateTime& now, std::optional<QDateTime>* until)
{
    for (const HostJson& share : shares) {
        if (hostShareLetsView(share, requesterId, cameraId, now, until))
            return true;
    }
    return false;
}

// The account's shares as the backend has them now. Never the offline
// cache's copy: a share revoked since it was stored would still let its
// viewer in. Nothing when they cannot be read.
QCoro::Task<std::optional<HostJson>> hostReadShares()
{
    ApiRequestOptions o;
    o.offlineCache = false;
    std::optional<ApiResponse> response;
    QString failure;
    try {
        response = co_await ApiClient::request(QStringLiteral("/Sharing/my-shares"), std::move(o));
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!response) {
        hostLog(QStringLiteral("Shares could not be read: ") + failure);
        co_return std::nullopt;
    }
    co_return hostShareList(response->data);
}

QString hostJoinNames(const QStringList& names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// Hands the connection's candidates to the host; nothing else of the
// connection changes a stream.
class HostPeerObserver final : public peer::PeerConnectionObserver {
public:
    explicit HostPeerObserver(std::function<void(const peer::IceCandidate&)> onCandidate)
        : onCandidate_(std::move(onCandidate))
    {}
    void onTrack(std::shared_ptr<peer::MediaStreamTrack>, std::vector<std::shared_ptr<peer::MediaStream>>) override {}
    void onIceCandidate(const peer::IceCandidate& candidate) override { onCandidate_(candidate); }
    void onConnectionState(peer::PeerConnectionState) override {}
    void onIceConnectionState(peer::IceConnectionState) override {}
    void onSignalingState(peer::SignalingState) override {}
    void onRenegotiationNeeded() override {}

private:
    std::function<void(const peer::IceCandidate&)> onCandidate_;
};

}  // namespace

// --- ActiveCameraStream --------------------------------------------------------

ActiveCameraStream::ActiveCameraStream() = default;

ActiveCameraStream::~ActiveCameraStream()
{
    release();
}

void ActiveCameraStream::release()
{
    if (videoTrack) {
        videoTrack->stop();
        videoTrack.reset();
    }
    if (peerConnection) {
        peerConnection->setObserver(nullptr);
        peerConnection->close();
        peerConnection.reset();
    }
    if (stream) {
        for (const std::shared_ptr<peer::MediaStreamTrack>& track : stream->tracks()) {
            if (track)
                track->stop();
        }
        stream.reset();
    }
    observer.reset();
}

// --- the service ----------------------------------------------------------------

LocalCameraHostService& LocalCameraHostService::instance()
{
    return ServiceRegistry::current().get<LocalCameraHostService>();
}

LocalCameraHostService::LocalCameraHostService(QObject* parent)
    : QObject(parent),
      hub_(std::make_unique<CameraSignalRService>()),
      reconnectTimer_(new ClockTimer(this)),
      heartbeatTimer_(new ClockTimer(this)),
      grantTimer_(new ClockTimer(this))
{
    QPointer<LocalCameraHostService> self(this);
    listener_ = std::make_shared<std::function<void(bool)>>([self](bool connected) {
        if (self)
            self->onConnectionChanged(connected);
    });
    reconnectTimer_->setSingleShot(true);
    reconnectTimer_->setInterval(kReconnectDelayMs);
    connect(reconnectTimer_, &ClockTimer::timeout, this, [this] {
        // The attempt starts: from now on a drop schedules the next one.
        reconnectPending_ = false;
        // Nothing to reach once the service was let go.
        if (hostDeviceId_.isEmpty() || userId_.isEmpty())
            return;
        spawnGuarded(connectHub(), QStringLiteral("cameraHost.reconnect"));
    });
    heartbeatTimer_->setInterval(kHeartbeatMs);
    connect(heartbeatTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(heartbeat(), QStringLiteral("cameraHost.heartbeat")); });
    grantTimer_->setSingleShot(true);
    connect(grantTimer_, &ClockTimer::timeout, this, [this] {
        spawnGuarded(recheckStreams(QStringLiteral("a share's window ended")), QStringLiteral("cameraHost.recheck"));
    });
    connect(&SharingNotice::instance(), &SharingNotice::sharesChanged, this, [this](const QString& sharedUserId) {
        spawnGuarded(recheckStreams(QStringLiteral("the shares of ") + sharedUserId + QStringLiteral(" changed")),
                     QStringLiteral("cameraHost.recheck"));
    });
    if (auto* sign = ServiceRegistry::current().find<LocalCameraHostSign>())
        sign->follow(this);
}

LocalCameraHostService::~LocalCameraHostService()
{
    // The captures close with the streams; the hub client goes with us.
    activeStreams_.clear();
}

QString LocalCameraHostService::streamKey(const QString& requesterId, const QString& cameraId)
{
    return requesterId + QLatin1Char('-') + cameraId;
}

const CameraItem* LocalCameraHostService::findCamera(const QString& cameraId) const
{
    for (const CameraItem& c : cameras_) {
        if (c.id == cameraId)
            return &c;
    }
    return nullptr;
}

bool LocalCameraHostService::sharing() const
{
    return initialized_ && !stoppedByUser_ && !cameras_.isEmpty();
}

QString LocalCameraHostService::inUseText() const
{
    QStringList names;
    for (const auto& [key, s] : activeStreams_) {
        const QString name = s->viewerName.isEmpty() ? friendlyCallerName(std::nullopt) : s->viewerName;
        if (!names.contains(name))
            names << name;
    }
    if (names.isEmpty())
        return {};
    return QStringLiteral("Camera in use by ") + hostJoinNames(names);
}

// --- start-up and the hub --------------------------------------------------------------

QCoro::Task<> LocalCameraHostService::initialize(QString hostDeviceId, QString hostDeviceName, QString userId)
{
    ++initializeCalls_;
    if (initialized_ || starting_) {
        hostLog(QStringLiteral("Already initialized"));
        co_return;
    }
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    starting_ = true;
    hostDeviceId_ = std::move(hostDeviceId);
    hostDeviceName_ = std::move(hostDeviceName);
    userId_ = std::move(userId);
    std::exception_ptr failure;
    try {
        // The hub first, webcam or not: this computer is reachable under its
        // device id from the start, and a viewer asking before a webcam is
        // attached hears why it cannot be served.
        auto connecting = connectHub();
        co_await connecting;
        if (self && epoch_ == epoch) {
            auto registering = detectAndRegisterCameras();
            co_await registering;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || epoch_ != epoch)
        co_return;
    starting_ = false;
    if (failure) {
        hostLog(QStringLiteral("Start-up failed: ") + describeException(failure));
        std::rethrow_exception(failure);
    }
    initialized_ = true;
    heartbeatTimer_->start();
    hostLog(QStringLiteral("Serving %1 camera(s) as %2").arg(cameras_.size()).arg(hostDeviceId_));
    emit changed();
}

QCoro::Task<> LocalCameraHostService::connectHub()
{
    if (signalRConnected_ && hub_->isConnected())
        co_return;
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    CameraSignalRService::HostHandlers handlers;
    handlers.onStreamRequest = [self](const QString& requester, const QString& camera, const Json&) {
        if (self)
            spawnGuarded(self->handleStreamRequest(requester, camera), QStringLiteral("cameraHost.request"));
    };
    handlers.onOffer = [self](const QString& requester, const QString& camera, const Json& payload) {
        if (self)
            spawnGuarded(self->handleOffer(requester, camera, payload), QStringLiteral("cameraHost.offer"));
    };
    handlers.onAnswer = [self](const QString& requester, const QString& camera, const Json& payload) {
        if (self)
            spawnGuarded(self->handleAnswer(requester, camera, payload), QStringLiteral("cameraHost.answer"));
    };
    handlers.onIceCandidate = [self](const QString& requester, const QString& camera, const Json& payload) {
        if (self)
            spawnGuarded(self->handleIceCandidate(requester, camera, payload), QStringLiteral("cameraHost.ice"));
    };
    handlers.onStreamEnd = [self](const QString& requester, const QString& camera, const Json&) {
        if (self)
            self->endStream(streamKey(requester, camera));
    };
    std::exception_ptr failure;
    try {
        auto connecting = hub_->connectHost(hostDeviceId_, std::move(handlers), listener_);
        co_await connecting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || epoch_ != epoch)
        co_return;
    signalRConnected_ = hub_->isConnected();
    if (failure) {
        signalRConnected_ = false;
        std::rethrow_exception(failure);
    }
}

void LocalCameraHostService::onConnectionChanged(bool connected)
{
    signalRConnected_ = connected;
    emit changed();
    if (!connected && (initialized_ || starting_))
        scheduleReconnect();
}

void LocalCameraHostService::scheduleReconnect()
{
    if (reconnectPending_)
        return;
    reconnectPending_ = true;
    hostLog(QStringLiteral("Camera hub down; connecting again in 5 s"));
    reconnectTimer_->start();
}

QCoro::Task<> LocalCameraHostService::heartbeat()
{
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || epoch_ != epoch || !initialized_)
        co_return;
    if (session.userId.value_or(QString()) != userId_) {
        // Signed out, or another account took over without the teardown.
        hostLog(QStringLiteral("The signed-in account is not the one served; stopping"));
        co_await dispose();
        co_return;
    }
    if (!signalRConnected_ && !reconnectPending_ && !hub_->hasConnection())
        scheduleReconnect();
    // A share revoked elsewhere (another device of the account) shows only here.
    co_await recheckStreams(QStringLiteral("the regular check"));
}

// --- webcams --------------------------------------------------------------------------

QCoro::Task<> LocalCameraHostService::detectAndRegisterCameras()
{
    QPointer<LocalCameraHostService> self(this);
    auto listing = listWebcams();
    co_await listing;
    if (!self)
        co_return;
    auto registering = registerCameras();
    co_await registering;
}

QCoro::Task<> LocalCameraHostService::listWebcams()
{
    if (userId_.isEmpty() || hostDeviceId_.isEmpty())
        throw std::runtime_error("Service not initialized");
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    auto listing = ServiceRegistry::current().get<peer::PeerFactory>().enumerateDevices();
    const std::vector<peer::MediaDeviceInfo> devices = co_await listing;
    if (!self || epoch_ != epoch)
        co_return;
    cameras_.clear();
    for (const peer::MediaDeviceInfo& d : devices) {
        if (d.kind != QLatin1String("videoinput"))
            continue;
        if (hostSkipsWebcam(d.label)) {
            hostLog(QStringLiteral("Not sharing %1 (a phone's camera)").arg(d.label));
            continue;
        }
        const int n = int(cameras_.size());
        const QString name = d.label.isEmpty() ? QStringLiteral("Camera ") + QString::number(n + 1) : d.label;
        cameras_.append(CameraItem::local(d.deviceId, d.label, n, name, name, QStringLiteral("System")));
    }
}

QCoro::Task<> LocalCameraHostService::registerCameras()
{
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    if (!cameras_.isEmpty()) {
        auto upsert = CamerasService::syncLocal(userId_, cameras_, hostDeviceId_, hostDeviceName_);
        co_await upsert;
        if (!self || epoch_ != epoch)
            co_return;
        auto reload = ignoreFailure(reloadFromBackend());
        co_await reload;
        if (!self || epoch_ != epoch)
            co_return;
    }
    emit changed();
}

QCoro::Task<> LocalCameraHostService::reloadFromBackend()
{
    QPointer<LocalCameraHostService> self(this);
    const QString hostId = hostDeviceId_;
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId_}};
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/cameras"), std::move(o));
    if (!self || !response.data)
        co_return;
    HostJson data = *response.data;
    if (data.is_object()) {
        if (data.contains("cameras"))
            data = HostJson(data["cameras"]);
        else if (data.contains("Cameras"))
            data = HostJson(data["Cameras"]);
        else if (data.contains("value") && data["value"].is_array())
            data = HostJson(data["value"]);
    }
    if (data.is_object()) {
        if (data.contains("data") && data["data"].is_array())
            data = HostJson(data["data"]);
        else if (data.contains("Data") && data["Data"].is_array())
            data = HostJson(data["Data"]);
        else
            data = HostJson::array({data});
    }
    if (!data.is_array())
        co_return;
    QList<CameraItem> mine;
    for (const HostJson& row : data) {
        if (!row.is_object())
            continue;
        const CameraItem c = CameraItem::fromMap(row);
        if (c.isLocal() && c.hostDeviceId == hostId && !c.id.isEmpty())
            mine.append(c);
    }
    cameras_ = mine;
}

// --- serving ----------------------------------------------------------------------------

QCoro::Task<> LocalCameraHostService::refuse(QString requesterId, QString reason)
{
    auto send =
        ignoreFailure(hub_->respondToStreamRequest(requesterId, false, HostJson{{"reason", reason.toStdString()}}));
    co_await send;
}

QCoro::Task<LocalCameraHostService::Grant> LocalCameraHostService::authorise(QString requesterId, QString cameraId)
{
    if (requesterId == userId_)
        co_return Grant{true, std::nullopt};
    const std::optional<HostJson> shares = co_await hostReadShares();
    if (!shares)
        co_return Grant{};
    Grant grant;
    grant.allowed = hostSharesLetView(*shares, requesterId, cameraId, Clock::instance().now().toUTC(), &grant.until);
    co_return grant;
}

QCoro::Task<> LocalCameraHostService::recheckStreams(QString why)
{
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    struct Watched {
        QString key;
        QString requesterId;
        QString cameraId;
        quint64 serial = 0;
    };
    std::vector<Watched> watched;
    for (const auto& [key, s] : activeStreams_) {
        const auto serial = startSerial_.find(key);
        if (s->requesterId != userId_)
            watched.push_back({key, s->requesterId, s->camera.id, serial == startSerial_.end() ? 0 : serial->second});
    }
    if (watched.empty()) {
        scheduleGrantCheck();
        co_return;
    }
    const std::optional<HostJson> shares = co_await hostReadShares();
    if (!self || epoch_ != epoch)
        co_return;
    const QDateTime now = Clock::instance().now().toUTC();
    for (const Watched& w : watched) {
        const auto serial = startSerial_.find(w.key);
        const auto it = activeStreams_.find(w.key);
        // A stream started anew meanwhile was let in by its own request.
        if (it == activeStreams_.end() || serial == startSerial_.end() || serial->second != w.serial)
            continue;
        std::optional<QDateTime> until;
        if (shares && hostSharesLetView(*shares, w.requesterId, w.cameraId, now, &until)) {
            it->second->grantedUntil = until;
            continue;
        }
        hostLog(QStringLiteral("Ending %1's stream of %2 (%3): %4")
                    .arg(w.requesterId, w.cameraId, why,
                         shares ? QStringLiteral("no share lets them watch it now")
                                : QStringLiteral("the shares could not be read")));
        endStream(w.key);
        auto telling =
            ignoreFailure(hub_->sendStreamEndToViewer(w.requesterId, HostJson{{"cameraId", w.cameraId.toStdString()}}));
        co_await telling;
        if (!self || epoch_ != epoch)
            co_return;
    }
    scheduleGrantCheck();
}

void LocalCameraHostService::scheduleGrantCheck()
{
    std::optional<QDateTime> first;
    for (const auto& [key, s] : activeStreams_)
        first = hostEarlier(first, s->grantedUntil);
    if (!first) {
        grantTimer_->stop();
        return;
    }
    grantTimer_->start(std::max<qint64>(0, Clock::instance().now().msecsTo(*first)));
}

QCoro::Task<> LocalCameraHostService::handleStreamRequest(QString requesterId, QString cameraId)
{
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    const CameraItem* found = findCamera(cameraId);
    if (!found) {
        hostLog(QStringLiteral("%1 asked for %2, which this computer does not serve").arg(requesterId, cameraId));
        co_await refuse(requesterId, QString::fromLatin1(kNotFound));
        co_return;
    }
    const CameraItem camera = *found;
    if (stoppedByUser_) {
        hostLog(QStringLiteral("Refused %1: sharing was stopped on this computer").arg(requesterId));
        co_await refuse(requesterId, QString::fromLatin1(kDenied));
        co_return;
    }
    // Only the account the host serves may let anybody in.
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || epoch_ != epoch)
        co_return;
    if (session.userId.value_or(QString()) != userId_) {
        hostLog(QStringLiteral("Refused %1: the signed-in account is not the one served").arg(requesterId));
        co_await refuse(requesterId, QString::fromLatin1(kDenied));
        if (self && epoch_ == epoch)
            co_await dispose();
        co_return;
    }
    const Grant grant = co_await authorise(requesterId, cameraId);
    if (!self || epoch_ != epoch)
        co_return;
    if (!grant.allowed || stoppedByUser_) {
        hostLog(QStringLiteral("Refused %1 for %2: no share lets them view it").arg(requesterId, cameraId));
        co_await refuse(requesterId, QString::fromLatin1(kDenied));
        co_return;
    }
    // The stream stands before the viewer hears yes, so the offer that
    // follows the acceptance finds it.
    std::exception_ptr failure;
    try {
        auto starting = startStream(requesterId, camera);
        co_await starting;
        if (self && epoch_ == epoch && activeStreams_.count(streamKey(requesterId, cameraId))) {
            auto accept = hub_->respondToStreamRequest(
                requesterId, true,
                HostJson{{"cameraId", cameraId.toStdString()}, {"cameraName", camera.name.toStdString()}});
            co_await accept;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || epoch_ != epoch)
        co_return;
    if (failure) {
        hostLog(QStringLiteral("Stream of %1 for %2 could not be started: %3")
                    .arg(cameraId, requesterId, describeException(failure)));
        endStream(streamKey(requesterId, cameraId));
        co_await refuse(requesterId, QString::fromLatin1(kNotStarted));
        co_return;
    }
    const QString key = streamKey(requesterId, cameraId);
    if (const auto it = activeStreams_.find(key); it != activeStreams_.end()) {
        it->second->grantedUntil = grant.until;
        scheduleGrantCheck();
        spawnGuarded(nameViewer(key, requesterId), QStringLiteral("cameraHost.viewerName"));
    }
}

QCoro::Task<> LocalCameraHostService::startStream(QString requesterId, CameraItem camera)
{
    QPointer<LocalCameraHostService> self(this);
    const quint64 epoch = epoch_;
    const QString key = streamKey(requesterId, camera.id);
    const quint64 serial = ++nextStartSerial_;
    startSerial_[key] = serial;
    endStream(key);

    peer::PeerFactory& factory = ServiceRegistry::current().get<peer::PeerFactory>();
    peer::MediaConstraints constraints;
    constraints.audio = false;
    constraints.video = true;
    constraints.videoDeviceId = camera.localDeviceId;
    constraints.videoSize = QSize(1280, 720);
    auto capture = factory.getUserMedia(constraints);
    std::shared_ptr<peer::MediaStream> media = co_await capture;
    const auto overtaken = [&] { return !self || epoch_ != epoch || startSerial_[key] != serial || stoppedByUser_; };
    if (overtaken()) {
        // A newer request for the key, a Stop or a dispose came meanwhile.
        if (media) {
            for (const auto& track : media->tracks())
                track->stop();
        }
        co_return;
    }
    auto entry = std::make_unique<ActiveCameraStream>();
    entry->key = key;
    entry->requesterId = requesterId;
    entry->camera = camera;
    entry->stream = media;
    const std::vector<std::shared_ptr<peer::MediaStreamTrack>> video =
        media ? media->tracksOf(peer::MediaKind::video) : std::vector<std::shared_ptr<peer::MediaStreamTrack>>{};
    if (video.empty())
        throw peer::PeerError("the capture gave no video track");
    entry->videoTrack = video.front();

    peer::Configuration configuration;
    const QString stun = appConfig().publicStunHost;
    if (!stun.isEmpty())
        configuration.iceServers.push_back(
            peer::IceServer{{QStringLiteral("stun:") + stun + QStringLiteral(":19302")}, std::nullopt, std::nullopt});
    entry->peerConnection = factory.createPeerConnection(configuration);
    if (!entry->peerConnection)
        throw peer::PeerError("no peer connection");
    const QString cameraId = camera.id;
    entry->observer = std::make_unique<HostPeerObserver>([self, requesterId, cameraId](const peer::IceCandidate& c) {
        if (!self)
            return;
        HostJson candidate{{"candidate", c.candidate.toStdString()}};
        candidate["sdpMid"] = c.sdpMid ? HostJson(c.sdpMid->toStdString()) : HostJson(nullptr);
        candidate["sdpMLineIndex"] = c.sdpMLineIndex ? HostJson(*c.sdpMLineIndex) : HostJson(nullptr);
        self->sendCandidate(requesterId, cameraId, candidate);
    });
    entry->peerConnection->setObserver(entry->observer.get());
    entry->peerConnection->addTrack(entry->videoTrack, {media->id()});
    activeStreams_[key] = std::move(entry);
    hostLog(QStringLiteral("Streaming %1 to %2").arg(camera.id, requesterId));
    emit changed();
}

void LocalCameraHostService::sendCandidate(const QString& requesterId, const QString& cameraId, const Json& candidate)
{
    HostJson payload{{"candidate", candidate}, {"cameraId", cameraId.toStdString()}};
    // One candidate that does not get through is not worth a stream.
    spawnGuarded(ignoreFailure(hub_->sendIceCandidate(requesterId, std::move(payload))),
                 QStringLiteral("cameraHost.candidate"));
}

QCoro::Task<> LocalCameraHostService::nameViewer(QString key, QString requesterId)
{
    QPointer<LocalCameraHostService> self(this);
    QString name;
    if (requesterId == userId_) {
        name = QStringLiteral("you on another device");
    } else {
        CallerIdentityResolver& people = CallerIdentityResolver::instance();
        ResolvedCaller who = people.resolveCached(requesterId);
        if (!who.hasName()) {
            // A viewer is rare and worth a fresh look at the connections: the
            // index may still be the one made before this account signed in.
            auto refreshing = ignoreFailure(people.refresh());
            co_await refreshing;
            if (!self)
                co_return;
            who = CallerIdentityResolver::instance().resolveCached(requesterId);
        }
        name = friendlyCallerName(who.name);
    }
    if (!self)
        co_return;
    const auto it = activeStreams_.find(key);
    if (it == activeStreams_.end())
        co_return;
    it->second->viewerName = name;
    emit changed();
}

QCoro::Task<> LocalCameraHostService::handleOffer(QString requesterId, QString cameraId, Json payload)
{
    const QString key = streamKey(requesterId, cameraId);
    if (!activeStreams_.count(key)) {
        hostLog(QStringLiteral("Offer of %1 for %2 without a stream; ignored").arg(requesterId, cameraId));
        co_return;
    }
    const HostJson* sdp = payload.is_object() && payload.contains("sdp") ? &payload["sdp"] : nullptr;
    if (!sdp || !sdp->is_object()) {
        hostLog(QStringLiteral("Offer of %1 for %2 without a description; ignored").arg(requesterId, cameraId));
        co_return;
    }
    const peer::SessionDescription offer{jsonread::strOr(*sdp, {"sdp"}), jsonread::strOr(*sdp, {"type"})};
    std::exception_ptr failure;
    try {
        auto answering = answerOffer(requesterId, cameraId, offer);
        co_await answering;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        hostLog(QStringLiteral("Offer of %1 for %2 not answered: %3")
                    .arg(requesterId, cameraId, describeException(failure)));
}

QCoro::Task<> LocalCameraHostService::answerOffer(QString requesterId, QString cameraId, peer::SessionDescription offer)
{
    QPointer<LocalCameraHostService> self(this);
    const QString key = streamKey(requesterId, cameraId);
    const auto it = activeStreams_.find(key);
    if (it == activeStreams_.end() || !it->second->peerConnection)
        co_return;
    // Each await may see the stream replaced or ended: the connection is
    // checked to be the same one before it is used again.
    peer::PeerConnection* pc = it->second->peerConnection.get();
    const auto same = [&] {
        if (!self)
            return false;
        const auto now = activeStreams_.find(key);
        return now != activeStreams_.end() && now->second->peerConnection.get() == pc;
    };
    auto applying = pc->setRemoteDescription(offer);
    co_await applying;
    if (!same())
        co_return;
    // Candidates that raced ahead of the offer apply now that it stands.
    const std::vector<peer::IceCandidate> early = std::exchange(activeStreams_[key]->pendingCandidates, {});
    for (const peer::IceCandidate& c : early) {
        auto adding = ignoreFailure(pc->addIceCandidate(c));
        co_await adding;
        if (!same())
            co_return;
    }
    auto making = pc->createAnswer();
    const peer::SessionDescription answer = co_await making;
    if (!same())
        co_return;
    auto setting = pc->setLocalDescription(answer);
    co_await setting;
    if (!same())
        co_return;
    auto send =
        hub_->sendAnswer(requesterId,
                         HostJson{{"sdp", {{"sdp", answer.sdp.toStdString()}, {"type", answer.type.toStdString()}}},
                                  {"cameraId", cameraId.toStdString()}});
    co_await send;
}

QCoro::Task<> LocalCameraHostService::handleAnswer(QString requesterId, QString cameraId, Json payload)
{
    const auto it = activeStreams_.find(streamKey(requesterId, cameraId));
    if (it == activeStreams_.end() || !it->second->peerConnection)
        co_return;
    peer::PeerConnection* pc = it->second->peerConnection.get();
    if (pc->signalingState() != peer::SignalingState::haveLocalOffer)
        co_return;
    const HostJson* sdp = payload.is_object() && payload.contains("sdp") ? &payload["sdp"] : nullptr;
    if (!sdp || !sdp->is_object())
        co_return;
    try {
        auto applying = pc->setRemoteDescription({jsonread::strOr(*sdp, {"sdp"}), jsonread::strOr(*sdp, {"type"})});
        co_await applying;
    } catch (const std::exception& e) {
        hostLog(QStringLiteral("Answer of %1 not applied: %2").arg(requesterId, QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> LocalCameraHostService::handleIceCandidate(QString requesterId, QString cameraId, Json payload)
{
    const auto it = activeStreams_.find(streamKey(requesterId, cameraId));
    if (it == activeStreams_.end() || !it->second->peerConnection)
        co_return;
    const HostJson* c = payload.is_object() && payload.contains("candidate") ? &payload["candidate"] : nullptr;
    if (!c || !c->is_object())
        co_return;
    peer::IceCandidate candidate;
    candidate.candidate = jsonread::strOr(*c, {"candidate"});
    candidate.sdpMid = jsonread::str(*c, {"sdpMid"});
    if (const std::optional<qint64> index = jsonread::integer(*c, {"sdpMLineIndex"}))
        candidate.sdpMLineIndex = int(*index);
    if (!it->second->peerConnection->remoteDescription()) {
        it->second->pendingCandidates.push_back(candidate);
        co_return;
    }
    try {
        auto adding = it->second->peerConnection->addIceCandidate(candidate);
        co_await adding;
    } catch (const std::exception& e) {
        hostLog(QStringLiteral("Candidate of %1 not added: %2").arg(requesterId, QString::fromUtf8(e.what())));
    }
}

void LocalCameraHostService::endStream(const QString& key)
{
    const auto it = activeStreams_.find(key);
    if (it == activeStreams_.end())
        return;
    std::unique_ptr<ActiveCameraStream> ended = std::move(it->second);
    activeStreams_.erase(it);
    ended->release();
    hostLog(QStringLiteral("Stream %1 ended").arg(key));
    emit changed();
}

QCoro::Task<> LocalCameraHostService::endAllStreams(bool tellViewers)
{
    QPointer<LocalCameraHostService> self(this);
    std::map<QString, std::unique_ptr<ActiveCameraStream>> streams = std::move(activeStreams_);
    activeStreams_.clear();
    // Released in the order they were started.
    std::vector<std::pair<quint64, ActiveCameraStream*>> order;
    for (auto& [key, s] : streams)
        order.emplace_back(startSerial_[key], s.get());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    startSerial_.clear();
    std::vector<std::pair<QString, QString>> viewers;
    for (auto& [serial, s] : order) {
        viewers.emplace_back(s->requesterId, s->camera.id);
        s->release();
    }
    order.clear();
    streams.clear();
    emit changed();
    if (!tellViewers)
        co_return;
    for (const auto& [requester, cameraId] : viewers) {
        if (!self)
            co_return;
        auto end =
            ignoreFailure(hub_->sendStreamEndToViewer(requester, HostJson{{"cameraId", cameraId.toStdString()}}));
        co_await end;
    }
}

QCoro::Task<> LocalCameraHostService::stopServing()
{
    hostLog(QStringLiteral("Stopped by the user"));
    stoppedByUser_ = true;
    emit changed();
    co_await endAllStreams(hub_->isConnected());
}

void LocalCameraHostService::stop()
{
    spawnGuarded(stopServing(), QStringLiteral("cameraHost.stop"));
}

bool LocalCameraHostService::heartbeatRunning() const
{
    return heartbeatTimer_->isActive();
}

void LocalCameraHostService::stopHeartbeat()
{
    heartbeatTimer_->stop();
    debugPrint(QStringLiteral("[LocalCameraHostService] Heartbeat stopped"));
}

QCoro::Task<> LocalCameraHostService::dispose()
{
    QPointer<LocalCameraHostService> self(this);
    ++epoch_;
    stopHeartbeat();
    reconnectTimer_->stop();
    grantTimer_->stop();
    reconnectPending_ = false;
    // The viewers are not told: the hub connection goes next and their
    // sessions see the stream end with it.
    co_await endAllStreams(false);
    if (!self)
        co_return;
    auto closing = hub_->dispose();
    co_await closing;
    if (!self)
        co_return;
    signalRConnected_ = false;
    initialized_ = false;
    starting_ = false;
    stoppedByUser_ = false;
    userId_.clear();
    cameras_.clear();
    hostLog(QStringLiteral("Disposed"));
    emit changed();
}

LocalCameraHostSign::LocalCameraHostSign(QObject* parent) : QObject(parent)
{
    if (auto* host = ServiceRegistry::current().find<LocalCameraHostService>())
        follow(host);
}

void LocalCameraHostSign::follow(LocalCameraHostService* host)
{
    if (host_ == host)
        return;
    if (host_)
        disconnect(host_, nullptr, this, nullptr);
    host_ = host;
    if (host)
        connect(host, &LocalCameraHostService::changed, this, &LocalCameraHostSign::changed);
    emit changed();
}

void LocalCameraHostSign::stop()
{
    if (host_)
        host_->stop();
}

LocalCameraHostSign* LocalCameraHostSingleton::create(QQmlEngine*, QJSEngine*)
{
    auto* s = &ServiceRegistry::current().get<LocalCameraHostSign>();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
