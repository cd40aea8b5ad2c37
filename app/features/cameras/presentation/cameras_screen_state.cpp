#include "app/features/cameras/presentation/cameras_screen_state.h"

#include <QBuffer>
#include <QImage>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/cameras/presentation/face_overlay.h"
#include "app/observability/message_service.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/ai_config_storage.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/pictures_service.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

namespace {

std::string camerasScreenText(const QString& text)
{
    return text.toStdString();
}

void camerasScreenPut(CamerasScreenState::Json& map, const char* key, const QString& value)
{
    map[key] = value.isNull() ? CamerasScreenState::Json(nullptr) : CamerasScreenState::Json(camerasScreenText(value));
}

void camerasScreenPutDate(CamerasScreenState::Json& map, const char* key, const std::optional<QDateTime>& value)
{
    if (value && value->isValid())
        map[key] = camerasScreenText(value->toUTC().toString(Qt::ISODateWithMs));
    else
        map[key] = nullptr;
}

}  // namespace

CamerasScreenState::CamerasScreenState(QObject* parent)
    : QObject(parent), webcams_(std::make_unique<LocalWebcams>(ServiceRegistry::current().get<peer::CameraProvider>()))
{
    loop_ = std::make_unique<CameraFaceRecognitionLoop>(
        settings_, ServiceRegistry::current().get<FaceDetectionNotificationService>());
    loop_->setGrabber([this](const QString& deviceId) {
        CallVideoRenderer* r = webcams_->rendererFor(deviceId);
        if (!r || !r->videoSink())
            return QImage();
        const QVideoFrame frame = r->videoSink()->videoFrame();
        return frame.isValid() ? frame.toImage() : QImage();
    });
    connect(loop_.get(), &CameraFaceRecognitionLoop::detectionsChanged, this, [this] {
        rebuildTiles();
        emit facesChanged();
    });
    connect(&settings_, &DetectionSettings::settingsChanged, this, &CamerasScreenState::readSelections);
    connect(&settings_, &DetectionSettings::enabledChanged, this, &CamerasScreenState::backgroundDetectionChanged);
    connect(&settings_, &DetectionSettings::detectionSwitched, this, &CamerasScreenState::onDetectionSwitched);
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    connect(&watcher, &BackgroundFaceDetectionService::runningChanged, this,
            &CamerasScreenState::backgroundDetectionChanged);
    connect(&watcher, &BackgroundFaceDetectionService::detectionsChanged, this, [this] {
        if (recognising_) {
            rebuildTiles();
            emit facesChanged();
        }
    });
    connect(webcams_.get(), &LocalWebcams::opened, this, [this] {
        rebuildTiles();
        emit webcamChanged();
    });
    connect(webcams_.get(), &LocalWebcams::failed, this,
            [this](const QString& cameraId) { markCameraUnavailable(cameraId, true); });
}

CamerasScreenState::~CamerasScreenState()
{
    loop_->stop();
    // The renderers go before the webcams are let go, so no view holds one.
    tiles_.setTiles({});
    webcams_->releaseAll();
}

int CamerasScreenState::columnsFor(qreal width, int designAdjust)
{
    const int base = width > 900 ? 3 : width > 600 ? 2 : 1;
    return std::clamp(base + designAdjust, 1, 12);
}

CamerasScreenState::Json CamerasScreenState::cameraToMap(const CameraItem& c)
{
    Json m = Json::object();
    camerasScreenPut(m, "cameraId", c.id);
    camerasScreenPut(m, "name", c.name);
    camerasScreenPut(m, "cameraType", c.cameraType);
    camerasScreenPut(m, "deviceId", c.localDeviceId);
    camerasScreenPut(m, "deviceLabel", c.localLabel);
    m["localIndex"] = c.localIndex ? Json(*c.localIndex) : Json(nullptr);
    camerasScreenPut(m, "localVendor", c.localVendor);
    camerasScreenPut(m, "localModel", c.localModel);
    camerasScreenPut(m, "ip", c.ip);
    camerasScreenPut(m, "username", c.username);
    camerasScreenPut(m, "streamType", c.streamType);
    camerasScreenPut(m, "wifiSSID", c.wifiSSID);
    camerasScreenPut(m, "localIP", c.localIP);
    camerasScreenPut(m, "macAddress", c.macAddress);
    camerasScreenPut(m, "frameworkVersion", c.frameworkVersion);
    m["isActive"] = c.isActive;
    m["isAlive"] = c.isAlive;
    camerasScreenPut(m, "streamUrl", c.streamUrl);
    camerasScreenPutDate(m, "createdDate", c.createdDate);
    camerasScreenPutDate(m, "modifiedDate", c.modifiedDate);
    return m;
}

void CamerasScreenState::setCurrentTab(int tab)
{
    if (tab == currentTab_ || tab < 0 || tab > 2)
        return;
    currentTab_ = tab;
    emit currentTabChanged();
}

void CamerasScreenState::setEditStreamType(const QString& type)
{
    const QString t = type.isEmpty() ? QStringLiteral("RTSP") : type;
    if (t == editStreamType_)
        return;
    editStreamType_ = t;
    emit editChanged();
}

void CamerasScreenState::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

void CamerasScreenState::rebuildTiles()
{
    updateLoopWebcams();
    QList<CameraTile> tiles;
    const QList<CameraItem> all = allCameras();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CameraItem& c = all.at(i);
        // The split decided which webcams are this computer's: those are
        // streamed here even when another computer registered them.
        const bool own = i >= items_.size();
        CameraTile t;
        t.camera = c;
        if (c.isLocal() && !own && !c.hostDeviceId.isEmpty() && !currentDeviceId_.isEmpty() &&
            c.hostDeviceId != currentDeviceId_) {
            t.kind = RemoteWebcam;
            t.key = QStringLiteral("remote_") + c.id;
        } else if (c.isLocal()) {
            t.kind = OwnWebcam;
            t.key = QStringLiteral("local_") + c.id + QLatin1Char('_') + c.localDeviceId;
            t.renderer = webcams_->rendererFor(c.localDeviceId);
            t.faces = facesOf(c.localDeviceId);
        } else {
            t.kind = NetworkCamera;
            t.key = QStringLiteral("network_") + c.id;
            t.unavailable = unavailableNetwork_.contains(c.id);
        }
        tiles.append(t);
    }
    tiles_.setTiles(tiles);
    if (!enlargedId_.isEmpty()) {
        const bool still =
            std::any_of(all.begin(), all.end(), [&](const CameraItem& c) { return c.id == enlargedId_; });
        if (!still)
            enlargedId_.clear();
        emit enlargedChanged();
    }
    emit camerasChanged();
}

void CamerasScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    spawnGuarded(startNow(QPointer(this)), QStringLiteral("cameras.start"));
}

QCoro::Task<> CamerasScreenState::startNow(QPointer<CamerasScreenState> self)
{
    self->settings_.start();
    spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("cameras.frames"));
    spawnGuarded(loadLabels(self), QStringLiteral("cameras.labels"));
    co_await load(self);
}

QCoro::Task<> CamerasScreenState::load(QPointer<CamerasScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    emit self->camerasChanged();
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    if (session.token.value_or(QString()).isEmpty()) {
        if (NavigatorState* nav = AppNavigator::key())
            nav->pushReplacementNamed(QStringLiteral("/login"));
        co_return;
    }
    const QString userId = session.userId.value_or(QString()).trimmed();
    co_await restoreFromCache(self, userId);
    if (!self)
        co_return;

    QString failure;
    bool transportFailure = false;
    QList<CameraItem> listed;
    bool listedOk = false;
    try {
        listed = co_await CamerasService::list(userId);
        listedOk = true;
    } catch (const ApiException& e) {
        failure = e.toString();
        transportFailure = e.status().value_or(-1) == 0;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    if (listedOk) {
        QList<CameraItem> local;
        QList<CameraItem> network;
        for (const CameraItem& c : listed)
            (c.isLocal() ? local : network).append(c);
        QList<CameraItem> shown;
        for (const CameraItem& c : network) {
            if (!self->unavailableLocal_.contains(c.id))
                shown.append(c);
        }
        self->items_ = shown;
        self->rebuildTiles();
        co_await loadLocalCameras(self, local);
        if (!self)
            co_return;
        // Settings of cameras the account no longer has go.
        co_await DetectionSettings::pruneToCameras(QPointer(&self->settings_), self->allCameras());
        if (!self)
            co_return;
        if (!userId.isEmpty())
            spawnGuarded(persistCache(self->items_, userId), QStringLiteral("cameras.cache"));
    } else {
        debugPrint(QStringLiteral("[CamerasScreen] Failed to load cameras: ") + failure);
        // A request that never reached the server is the network's, however
        // the transport worded it.
        MessageService::show(failure.contains(QLatin1String("Network")) || transportFailure
                                 ? QStringLiteral("Network not connected")
                                 : QStringLiteral("Failed to load cameras"));
    }
    self->loading_ = false;
    self->rebuildTiles();
}

QCoro::Task<> CamerasScreenState::restoreFromCache(QPointer<CamerasScreenState> self, QString userId)
{
    if (userId.isEmpty())
        co_return;
    std::optional<Json> cached;
    try {
        cached = co_await AppDataCache::instance().readJson(cacheKey(userId));
    } catch (...) {
        // A list that does not read is no list: the load goes on.
        debugPrint(QStringLiteral("[CamerasScreen] Cached cameras unreadable: ") +
                   describeException(std::current_exception()));
        co_return;
    }
    if (!self || !cached || !cached->is_object())
        co_return;
    const auto it = cached->find("items");
    if (it == cached->end() || !it->is_array())
        co_return;
    QList<CameraItem> restored;
    for (const Json& row : *it) {
        if (!row.is_object())
            continue;
        const CameraItem c = CameraItem::fromMap(row);
        // Another computer's webcams are known only once this one's id is.
        if (!c.isLocal() && !c.id.isEmpty())
            restored.append(c);
    }
    if (restored.isEmpty())
        co_return;
    self->items_ = restored;
    self->rebuildTiles();
}

QCoro::Task<> CamerasScreenState::persistCache(QList<CameraItem> items, QString userId)
{
    Json entry = Json::object();
    entry["items"] = Json::array();
    for (const CameraItem& c : items)
        entry["items"].push_back(cameraToMap(c));
    try {
        co_await AppDataCache::instance().writeJson(cacheKey(userId), std::move(entry));
    } catch (...) {
        debugPrint(QStringLiteral("[CamerasScreen] Could not keep the camera list: ") +
                   describeException(std::current_exception()));
    }
}

QCoro::Task<> CamerasScreenState::loadLocalCameras(QPointer<CamerasScreenState> self, QList<CameraItem> saved)
{
    if (!self)
        co_return;
    const QList<CameraItem> detected = co_await self->webcams_->detect();
    if (!self)
        co_return;
    self->currentDeviceId_ = HostDeviceIdentity::deviceId();
    const LocalWebcams::Split split = LocalWebcams::split(saved, detected, self->currentDeviceId_);
    const QList<CameraItem> visible = LocalWebcams::filterSaved(split.own, detected);
    QList<CameraItem> own;
    for (const CameraItem& c : visible) {
        if (!self->unavailableLocal_.contains(c.id) && !self->unavailableLocal_.contains(c.localDeviceId))
            own.append(c);
    }
    self->localCameras_ = own;
    for (const CameraItem& c : split.remote) {
        if (!self->unavailableLocal_.contains(c.id))
            self->items_.append(c);
    }
    self->webcamsChecked_ = true;
    self->rebuildTiles();
    emit self->webcamChanged();
    LocalWebcams* webcams = self->webcams_.get();
    co_await webcams->openAll(own);
}

void CamerasScreenState::removeCameraEverywhere(const QString& id)
{
    const auto matches = [&](const CameraItem& c) { return c.id == id || (!id.isEmpty() && c.localDeviceId == id); };
    items_.removeIf(matches);
    localCameras_.removeIf(matches);
}

void CamerasScreenState::markCameraUnavailable(const QString& cameraId, bool isLocal)
{
    if (cameraId.isEmpty())
        return;
    if (isLocal) {
        QString key = cameraId;
        for (const CameraItem& c : std::as_const(localCameras_)) {
            if (c.id == cameraId || c.localDeviceId == cameraId) {
                if (!c.localDeviceId.isEmpty())
                    key = c.localDeviceId;
                break;
            }
        }
        webcams_->release(key.trimmed());
        if (unavailableLocal_.contains(cameraId))
            return;
        unavailableLocal_.insert(cameraId);
        removeCameraEverywhere(cameraId);
        rebuildTiles();
        emit webcamChanged();
        return;
    }
    if (unavailableNetwork_.contains(cameraId))
        return;
    unavailableNetwork_.insert(cameraId);
    rebuildTiles();
}

void CamerasScreenState::openEnlarged(const QString& cameraId)
{
    const QList<CameraItem> all = allCameras();
    if (!std::any_of(all.begin(), all.end(), [&](const CameraItem& c) { return c.id == cameraId; }))
        return;
    enlargedId_ = cameraId;
    emit enlargedChanged();
    emit facesChanged();
}

void CamerasScreenState::closeEnlarged()
{
    if (enlargedId_.isEmpty())
        return;
    enlargedId_.clear();
    emit enlargedChanged();
    emit facesChanged();
}

QVariantMap CamerasScreenState::enlarged() const
{
    for (const CameraTile& t : tiles_.tiles()) {
        if (t.camera.id != enlargedId_ || enlargedId_.isEmpty())
            continue;
        return {{QStringLiteral("cameraId"), t.camera.id},
                {QStringLiteral("cameraName"), t.camera.name},
                {QStringLiteral("tileKind"), t.kind},
                {QStringLiteral("deviceId"), t.camera.localDeviceId},
                {QStringLiteral("renderer"), QVariant::fromValue(static_cast<QObject*>(t.renderer.data()))},
                {QStringLiteral("status"), CameraTileModel::statusOf(t)},
                {QStringLiteral("cameraType"), t.camera.cameraType},
                {QStringLiteral("hostDeviceId"), t.camera.hostDeviceId},
                {QStringLiteral("hostDeviceName"), t.camera.hostDeviceName},
                {QStringLiteral("ip"), t.camera.ip},
                {QStringLiteral("streamType"), t.camera.streamType},
                {QStringLiteral("wifiSSID"), t.camera.wifiSSID},
                {QStringLiteral("localIP"), t.camera.localIP},
                {QStringLiteral("isActive"), t.camera.isActive},
                {QStringLiteral("isAlive"), t.camera.isAlive}};
    }
    return {};
}

void CamerasScreenState::addCamera()
{
    if (NavigatorState* nav = AppNavigator::key())
        nav->pushNamed(QStringLiteral("/dashboard/cameras/addcamera"));
}

void CamerasScreenState::openEdit(const QString& cameraId)
{
    const QList<CameraItem> all = allCameras();
    const auto it = std::find_if(all.begin(), all.end(), [&](const CameraItem& c) { return c.id == cameraId; });
    if (it == all.end())
        return;
    editCameraId_ = it->id;
    editIsIp_ = it->isIp();
    editName_ = it->name;
    editIp_ = it->ip;
    editUsername_ = it->username;
    editPassword_.clear();
    editStreamType_ = it->streamType.isEmpty() ? QStringLiteral("RTSP") : it->streamType;
    emit editChanged();
}

void CamerasScreenState::saveEdit()
{
    if (busy_ || editCameraId_.isEmpty())
        return;
    spawnGuarded(saveEditNow(QPointer(this)), QStringLiteral("cameras.edit"));
}

QCoro::Task<> CamerasScreenState::saveEditNow(QPointer<CamerasScreenState> self)
{
    self->setBusy(true);
    const QString cameraId = self->editCameraId_;
    const bool isIp = self->editIsIp_;
    const QString name = self->editName_.trimmed();
    CamerasService::Changes changes;
    if (isIp) {
        if (!self->editIp_.trimmed().isEmpty())
            changes.ip = self->editIp_.trimmed();
        if (!self->editUsername_.trimmed().isEmpty())
            changes.username = self->editUsername_.trimmed();
        changes.streamType = self->editStreamType_;
    }
    // The password goes exactly as typed, an empty one too.
    changes.password = isIp ? self->editPassword_ : QString();
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = session.userId.value_or(QString());
    std::optional<CameraItem> updated;
    try {
        updated = co_await CamerasService::update(cameraId, name, userId, changes);
    } catch (...) {
        debugPrint(QStringLiteral("[CamerasScreen] Update failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    self->setBusy(false);
    if (!updated) {
        MessageService::show(QStringLiteral("Update failed"));
        co_return;
    }
    const auto replace = [&](QList<CameraItem>& list) {
        for (CameraItem& c : list) {
            if (c.id != cameraId)
                continue;
            if (updated->id.isEmpty()) {
                // An answer without the record: the camera keeps what was sent.
                c.name = name;
                if (changes.ip)
                    c.ip = *changes.ip;
                if (changes.username)
                    c.username = *changes.username;
                if (changes.streamType)
                    c.streamType = *changes.streamType;
            } else {
                c = *updated;
            }
            return true;
        }
        return false;
    };
    if (!replace(self->items_))
        replace(self->localCameras_);
    self->rebuildTiles();
    emit self->webcamChanged();
    emit self->editSaved();
}

void CamerasScreenState::deleteCamera(const QString& cameraId)
{
    if (busy_ || cameraId.isEmpty())
        return;
    spawnGuarded(deleteNow(QPointer(this), cameraId), QStringLiteral("cameras.delete"));
}

QCoro::Task<> CamerasScreenState::deleteNow(QPointer<CamerasScreenState> self, QString cameraId)
{
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty())
        co_return;
    QString deviceId;
    for (const CameraItem& c : self->allCameras()) {
        if (c.id == cameraId)
            deviceId = c.localDeviceId;
    }
    self->setBusy(true);
    bool ok = false;
    try {
        co_await CamerasService::remove(userId, cameraId);
        ok = true;
    } catch (...) {
        debugPrint(QStringLiteral("[CamerasScreen] Delete failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    self->setBusy(false);
    if (!ok) {
        MessageService::show(QStringLiteral("Delete failed"));
        co_return;
    }
    self->webcams_->release(deviceId.isEmpty() ? cameraId : deviceId);
    self->removeCameraEverywhere(cameraId);
    self->unavailableLocal_.remove(cameraId);
    if (!deviceId.isEmpty())
        self->unavailableLocal_.remove(deviceId);
    self->unavailableNetwork_.remove(cameraId);
    self->rebuildTiles();
    emit self->webcamChanged();
    MessageService::show(QStringLiteral("Camera deleted"));
    emit self->cameraDeleted(cameraId);
}

QCoro::Task<> CamerasScreenState::stopWatcher(QPointer<CamerasScreenState> self)
{
    co_await BackgroundFaceDetectionService::instance().stop();
    if (self)
        self->rebuildTiles();
}

CallVideoRenderer* CamerasScreenState::renderer() const
{
    return webcams_->rendererFor(webcamDeviceId());
}

QObject* CamerasScreenState::rendererObject() const
{
    return renderer();
}

void CamerasScreenState::readSelections()
{
    QVariantMap selected;
    for (const auto& [id, labels] : settings_.labels())
        selected.insert(id, labels);
    if (selected == selected_)
        return;
    selected_ = selected;
    emit selectedLabelsChanged();
}

QCoro::Task<> CamerasScreenState::loadLabels(QPointer<CamerasScreenState> self)
{
    if (!self)
        co_return;
    self->labelsLoading_ = true;
    emit self->faceLabelsChanged();
    QString userId;
    QStringList labels;
    std::exception_ptr failure;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString());
        if (!userId.isEmpty()) {
            const QList<LabelType> all = co_await PicturesService::getLabelsTypes(userId);
            for (const LabelType& l : all) {
                if (l.type.compare(QLatin1String("face"), Qt::CaseInsensitive) == 0 && !labels.contains(l.label))
                    labels << l.label;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[Cameras] Error loading face labels: ") + describeException(failure));
    if (!self)
        co_return;
    self->userId_ = userId;
    self->faceLabels_ = labels;
    self->labelsLoading_ = false;
    emit self->faceLabelsChanged();
}

bool CamerasScreenState::isSelected(const QString& cameraKey, const QString& label) const
{
    return settings_.labelsFor(cameraKey).contains(label);
}

void CamerasScreenState::setRecognising(bool on)
{
    if (on == recognising_)
        return;
    recognising_ = on;
    if (on) {
        // One recogniser loop at a time on the webcams: this screen's own.
        spawnGuarded(stopWatcher(QPointer(this)), QStringLiteral("cameras.recogniseOn"));
        loop_->start();
    } else {
        // The watcher stays as it is: stopped when the switch stopped it.
        loop_->stop();
        loop_->clearDetections();
    }
    rebuildTiles();
    emit recognisingChanged();
    emit facesChanged();
    emit backgroundDetectionChanged();
}

void CamerasScreenState::onDetectionSwitched(bool on)
{
    // The watcher takes the webcams while detection is on; the switch in the
    // title bar stays as the user left it.
    if (!recognising_)
        return;
    if (on)
        loop_->stop();
    else
        loop_->start();
}

void CamerasScreenState::updateLoopWebcams()
{
    QList<CameraFaceRecognitionLoop::Webcam> webcams;
    for (const CameraItem& c : std::as_const(localCameras_)) {
        if (!c.localDeviceId.isEmpty())
            webcams.append({c.localDeviceId, c.name});
    }
    loop_->setWebcams(webcams);
}

const QHash<QString, QList<FaceDetectionResult>>& CamerasScreenState::shownDetections() const
{
    auto* watcher = ServiceRegistry::current().find<BackgroundFaceDetectionService>();
    if (watcher && watcher->isRunning())
        return watcher->detections();
    return loop_->detections();
}

QVariantList CamerasScreenState::facesOf(const QString& deviceId) const
{
    QVariantList faces;
    if (!recognising_ || deviceId.isEmpty())
        return faces;
    for (const FaceDetectionResult& f : shownDetections().value(deviceId))
        faces.append(faceDetectionToVariant(f));
    return faces;
}

QVariantList CamerasScreenState::faces() const
{
    for (const CameraItem& c : allCameras()) {
        if (!enlargedId_.isEmpty() && c.id == enlargedId_)
            return facesOf(c.localDeviceId);
    }
    return facesOf(webcamDeviceId());
}

}  // namespace casoru
