#include "app/features/cameras/presentation/cameras_screen_state.h"

#include <QBuffer>
#include <QImage>
#include <QVideoFrame>
#include <QVideoSink>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/cameras/presentation/face_overlay.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/ai_config_storage.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/pictures_service.h"
#include "app/services/webrtc/camera_feed.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

CamerasScreenState::CamerasScreenState(QObject* parent)
    : QObject(parent), renderer_(std::make_unique<CallVideoRenderer>())
{
    recognitionTimer_.setInterval(kRecognitionIntervalMs);
    connect(&recognitionTimer_, &ClockTimer::timeout, this,
            [this] { spawnGuarded(recogniseOnce(QPointer(this)), QStringLiteral("cameras.recognise")); });
    backgroundDetection_ = AIConfigStorage::loadEnabled();
    connect(&BackgroundFaceDetectionService::instance(), &BackgroundFaceDetectionService::runningChanged, this,
            &CamerasScreenState::backgroundDetectionChanged);
}

QString CamerasScreenState::backgroundStatus() const
{
    if (!backgroundDetection_)
        return QStringLiteral("Off");
    if (BackgroundFaceDetectionService::instance().isRunning())
        return QStringLiteral("Watching this computer's webcams for the chosen faces");
    if (recognising_)
        return QStringLiteral("Paused while this screen recognises faces");
    return QStringLiteral("On, but no webcam has a face label chosen");
}

void CamerasScreenState::setBackgroundDetection(bool on)
{
    if (on == backgroundDetection_)
        return;
    AIConfigStorage::saveEnabled(on);
    // The watcher and this screen take turns on the webcams.
    if (on)
        setRecognising(false);
    backgroundDetection_ = on;
    emit backgroundDetectionChanged();
    spawnGuarded(restartWatcher(QPointer(this), on), QStringLiteral("cameras.detectionSwitch"));
}

QCoro::Task<> CamerasScreenState::restartWatcher(QPointer<CamerasScreenState> self, bool start)
{
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    // Settings are read once per start: a stop and a start take the new ones.
    co_await watcher.stop();
    if (start)
        co_await watcher.startIfConfigured();
    if (self)
        emit self->backgroundDetectionChanged();
}

CamerasScreenState::~CamerasScreenState()
{
    if (renderer_ && renderer_->stream()) {
        for (const auto& track : renderer_->stream()->tracks())
            track->stop();
    }
}

CallVideoRenderer* CamerasScreenState::renderer() const
{
    return renderer_.get();
}

QObject* CamerasScreenState::rendererObject() const
{
    return renderer_.get();
}

void CamerasScreenState::start()
{
    spawnGuarded(startNow(QPointer(this)), QStringLiteral("cameras.start"));
}

QCoro::Task<> CamerasScreenState::startNow(QPointer<CamerasScreenState> self)
{
    readSelectionsOf(self);
    co_await loadLabels(self);
    co_await openWebcam(self);
}

void CamerasScreenState::readSelectionsOf(QPointer<CamerasScreenState> self)
{
    if (self)
        self->readSelections();
}

void CamerasScreenState::readSelections()
{
    QVariantMap selected;
    for (const auto& [id, labels] : AIConfigStorage::loadConfig())
        selected.insert(id, labels);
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

QCoro::Task<> CamerasScreenState::openWebcam(QPointer<CamerasScreenState> self)
{
    if (!self)
        co_return;
    ServiceRegistry& registry = ServiceRegistry::current();
    std::vector<peer::MediaDeviceInfo> cams;
    try {
        cams = registry.get<peer::CameraProvider>().cameras();
    } catch (...) {
    }
    if (cams.empty()) {
        self->webcamChecked_ = true;
        emit self->webcamChanged();
        co_return;
    }
    const peer::MediaDeviceInfo cam = cams.front();
    self->webcamName_ = cam.label.isEmpty() ? cam.deviceId : cam.label;
    self->webcamDeviceId_ = cam.deviceId;
    self->webcamChecked_ = true;
    emit self->webcamChanged();
    peer::MediaConstraints constraints;
    constraints.audio = false;
    constraints.video = true;
    constraints.videoDeviceId = cam.deviceId;
    constraints.videoSize = QSize(640, 480);
    std::shared_ptr<peer::MediaStream> stream;
    std::exception_ptr failure;
    try {
        stream = co_await registry.get<peer::PeerFactory>().getUserMedia(constraints);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[Cameras] Could not open the webcam: ") + describeException(failure));
    if (!self) {
        if (stream) {
            for (const auto& track : stream->tracks())
                track->stop();
        }
        co_return;
    }
    // Without a stream the renderer stays without video: the cell shows "Unavailable".
    if (stream)
        self->renderer_->setStream(std::move(stream));
    emit self->webcamChanged();
}

bool CamerasScreenState::isSelected(const QString& cameraKey, const QString& label) const
{
    return selected_.value(AIConfigStorage::normalizeCameraId(cameraKey)).toStringList().contains(label);
}

void CamerasScreenState::toggleLabel(const QString& cameraKey, const QString& label)
{
    const QString id = AIConfigStorage::normalizeCameraId(cameraKey);
    if (id.isEmpty() || label.isEmpty())
        return;
    QStringList labels = selected_.value(id).toStringList();
    if (labels.contains(label))
        labels.removeAll(label);
    else
        labels << label;
    selected_.insert(id, labels);
    emit selectedLabelsChanged();
    // The other settings of every camera go back as they were read.
    LabelsByCamera all = AIConfigStorage::loadConfig();
    bool found = false;
    for (auto& [cam, list] : all) {
        if (cam == id) {
            list = labels;
            found = true;
        }
    }
    if (!found)
        all.append({id, labels});
    try {
        AIConfigStorage::saveConfig(all, AIConfigStorage::loadNotificationConfidenceThresholds(),
                                    AIConfigStorage::loadNotificationCooldownMinutes(),
                                    AIConfigStorage::loadNotificationUsers(), AIConfigStorage::loadEnabled());
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Cameras] Could not save the camera's labels: ") + QString::fromUtf8(e.what()));
    }
    // The watcher reads its settings at its start.
    if (backgroundDetection_ && !recognising_)
        spawnGuarded(restartWatcher(QPointer(this), true), QStringLiteral("cameras.labelsChanged"));
}

void CamerasScreenState::setRecognising(bool on)
{
    if (on == recognising_)
        return;
    recognising_ = on;
    if (on) {
        // One recogniser loop at a time on the webcams: this screen's own.
        if (BackgroundFaceDetectionService::instance().isRunning())
            spawnGuarded(restartWatcher(QPointer(this), false), QStringLiteral("cameras.recogniseOn"));
        recognitionTimer_.start();
    } else {
        recognitionTimer_.stop();
        faces_.clear();
        emit facesChanged();
        // The watcher takes the webcams back.
        if (backgroundDetection_)
            spawnGuarded(restartWatcher(QPointer(this), true), QStringLiteral("cameras.recogniseOff"));
    }
    emit recognisingChanged();
    emit backgroundDetectionChanged();
}

QCoro::Task<> CamerasScreenState::recogniseOnce(QPointer<CamerasScreenState> self)
{
    if (!self || !self->recognising_ || self->recognitionRunning_ || !self->renderer_->videoSink())
        co_return;
    const QVideoFrame frame = self->renderer_->videoSink()->videoFrame();
    if (!frame.isValid())
        co_return;
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.toImage().save(&buffer, "JPG", 85);
    }
    if (jpeg.isEmpty())
        co_return;
    self->recognitionRunning_ = true;
    const QStringList labels = self->faceLabels_;
    const QList<FaceDetectionResult> found = co_await FaceRecognitionService::detectAndRecognize(jpeg, labels);
    if (!self)
        co_return;
    self->recognitionRunning_ = false;
    if (!self->recognising_)
        co_return;
    QVariantList faces;
    for (const FaceDetectionResult& f : found)
        faces.append(faceDetectionToVariant(f));
    self->faces_ = faces;
    emit self->facesChanged();
}

}  // namespace casoru
