#include "app/features/cameras/domain/camera_face_recognition_loop.h"

#include <QBuffer>

#include <exception>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

QByteArray recognitionLoopJpeg(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 85))
        return {};
    return jpeg;
}

QCoro::Task<> recognitionLoopPrepareFaces(QStringList labels)
{
    const SessionRecord session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (userId.isEmpty() || labels.isEmpty())
        co_return;
    debugPrint(QStringLiteral("[CamerasScreen] Syncing %1 face labels...").arg(labels.size()));
    const bool mirrored = co_await FacePicturesSyncService::hasMetadataForLabels(labels);
    if (!mirrored)
        co_await FacePicturesSyncService::syncAllFacePictures(userId, labels);
    const bool reloaded = co_await FaceRecognitionService::reloadFaces();
    if (!reloaded)
        throw std::runtime_error("the recogniser did not reload its faces");
    debugPrint(QStringLiteral("[CamerasScreen] Face pictures synced and loaded"));
}

QString recognitionLoopDescribe(const QList<FaceDetectionResult>& faces)
{
    QStringList parts;
    for (const FaceDetectionResult& f : faces)
        parts << f.label.value_or(QString()) + QLatin1Char(':') + QString::number(f.confidence * 100.0, 'f', 1) +
                QLatin1Char('%');
    return parts.join(QStringLiteral(", "));
}

}  // namespace

CameraFaceRecognitionLoop::CameraFaceRecognitionLoop(DetectionSettings& settings,
                                                     FaceDetectionNotificationService& sender, QObject* parent)
    : QObject(parent),
      settings_(settings),
      alerts_(sender),
      recogniser_([](QByteArray image, QStringList labels) {
          return FaceRecognitionService::detectAndRecognize(std::move(image), std::move(labels));
      }),
      preparer_(recognitionLoopPrepareFaces),
      watcherRunning_([] {
          auto* watcher = ServiceRegistry::current().find<BackgroundFaceDetectionService>();
          return watcher && watcher->isRunning();
      })
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &ClockTimer::timeout, this, &CameraFaceRecognitionLoop::tick);
}

CameraFaceRecognitionLoop::~CameraFaceRecognitionLoop()
{
    timer_.stop();
}

void CameraFaceRecognitionLoop::setWebcams(QList<Webcam> webcams)
{
    webcams_ = std::move(webcams);
    // A webcam that went has no faces to show.
    QSet<QString> kept;
    for (const Webcam& w : std::as_const(webcams_))
        kept.insert(w.deviceId);
    bool changed = false;
    for (auto it = detections_.begin(); it != detections_.end();) {
        if (!kept.contains(it.key())) {
            it = detections_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        emit detectionsChanged();
}

void CameraFaceRecognitionLoop::start()
{
    if (running_)
        return;
    running_ = true;
    const quint64 epoch = ++epoch_;
    emit runningChanged();
    spawnGuarded(startNow(QPointer(this), epoch), QStringLiteral("cameras.recognition.start"));
}

void CameraFaceRecognitionLoop::stop()
{
    if (!running_)
        return;
    running_ = false;
    synced_ = false;
    ++epoch_;
    timer_.stop();
    emit runningChanged();
}

void CameraFaceRecognitionLoop::clearDetections()
{
    if (detections_.isEmpty())
        return;
    detections_.clear();
    emit detectionsChanged();
}

QCoro::Task<> CameraFaceRecognitionLoop::startNow(QPointer<CameraFaceRecognitionLoop> self, quint64 epoch)
{
    if (!self || epoch != self->epoch_)
        co_return;
    if (!self->synced_) {
        QStringList labels;
        for (const auto& [camera, list] : self->settings_.labels()) {
            for (const QString& l : list) {
                const QString label = l.trimmed();
                if (!label.isEmpty() && !labels.contains(label))
                    labels << label;
            }
        }
        if (!labels.isEmpty()) {
            bool ok = false;
            try {
                const FacePreparer prepare = self->preparer_;
                co_await prepare(labels);
                ok = true;
            } catch (...) {
                debugPrint(QStringLiteral("[CamerasScreen] Error syncing face pictures: ") +
                           describeException(std::current_exception()));
            }
            if (!self || epoch != self->epoch_)
                co_return;
            self->synced_ = ok;
        }
    }
    self->timer_.start();
}

void CameraFaceRecognitionLoop::tick()
{
    if (!running_)
        return;
    if (passInProgress_ || (watcherRunning_ && watcherRunning_())) {
        ++skippedTicks_;
        return;
    }
    passInProgress_ = true;
    spawnGuarded(passNow(QPointer(this), epoch_), QStringLiteral("cameras.recognition.pass"));
}

QCoro::Task<> CameraFaceRecognitionLoop::passNow(QPointer<CameraFaceRecognitionLoop> self, quint64 epoch)
{
    if (!self)
        co_return;
    std::vector<QCoro::Task<>> jobs;
    for (const Webcam& w : std::as_const(self->webcams_)) {
        if (!w.deviceId.isEmpty())
            jobs.push_back(processWebcam(self, epoch, w));
    }
    for (QCoro::Task<>& job : jobs) {
        try {
            co_await job;
        } catch (...) {
            debugPrint(QStringLiteral("[CamerasScreen] Face recognition pass failed: ") +
                       describeException(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    // Cleared only now, also after a stop: an abandoned pass still holds the
    // recogniser, so a restarted loop waits for it instead of overlapping.
    self->passInProgress_ = false;
    if (epoch != self->epoch_)
        co_return;
    ++self->passes_;
    emit self->passFinished();
}

QCoro::Task<> CameraFaceRecognitionLoop::processWebcam(QPointer<CameraFaceRecognitionLoop> self, quint64 epoch,
                                                       Webcam webcam)
{
    if (!self || epoch != self->epoch_)
        co_return;
    const QStringList labels = labelsOf(self->settings_, webcam.deviceId);
    if (labels.isEmpty()) {
        self->setDetections(webcam.deviceId, {});
        co_return;
    }
    const QImage picture = self->grabber_ ? self->grabber_(webcam.deviceId) : QImage();
    const QByteArray jpeg = picture.isNull() ? QByteArray() : recognitionLoopJpeg(picture);
    if (jpeg.isEmpty())
        co_return;

    ++self->requests_;
    QList<FaceDetectionResult> found;
    bool failed = false;
    QString failure;
    try {
        const Recogniser recognise = self->recogniser_;
        found = co_await recognise(jpeg, labels);
    } catch (...) {
        failed = true;
        failure = describeException(std::current_exception());
    }
    if (!self || epoch != self->epoch_)
        co_return;
    if (failed) {
        // Old boxes would point at faces that may have gone.
        self->setDetections(webcam.deviceId, {});
        if (!self->failing_.contains(webcam.deviceId)) {
            self->failing_.insert(webcam.deviceId);
            debugPrint(QStringLiteral("[CamerasScreen] Face recognition error for ") + webcam.name +
                       QStringLiteral(": ") + failure);
        }
        co_return;
    }
    self->failing_.remove(webcam.deviceId);
    const QList<FaceDetectionResult> accepted = acceptedFaces(found, labels);
    QList<FaceDetectionResult> people;
    for (const FaceDetectionResult& f : accepted) {
        if (f.isMatch)
            people.append(f);
    }
    if (!accepted.isEmpty())
        debugPrint(QStringLiteral("[FaceRecognition] Camera ") + webcam.deviceId + QStringLiteral(": ") +
                   QString::number(people.size()) + QStringLiteral(" match(es), ") +
                   QString::number(accepted.size() - people.size()) + QStringLiteral(" unknown -> ") +
                   recognitionLoopDescribe(accepted));
    self->setDetections(webcam.deviceId, accepted);
    if (people.isEmpty() || !self->settings_.enabled())
        co_return;
    FaceDetectionAlerts::CameraRules rules;
    rules.users = self->settings_.usersFor(webcam.deviceId);
    rules.cooldownMinutes = self->settings_.cooldownFor(webcam.deviceId);
    rules.thresholdPercent = self->settings_.thresholdFor(webcam.deviceId);
    const QString name = FaceDetectionAlerts::cameraNameFor(self->settings_.cameras(), webcam.deviceId);
    co_await self->alerts_.sendForFrame(webcam.deviceId, name, people, std::move(rules));
}

void CameraFaceRecognitionLoop::setDetections(const QString& deviceId, const QList<FaceDetectionResult>& faces)
{
    const auto it = detections_.constFind(deviceId);
    if (it != detections_.constEnd() && it->isEmpty() && faces.isEmpty())
        return;
    detections_.insert(deviceId, faces);
    emit detectionsChanged();
}

QList<FaceDetectionResult> CameraFaceRecognitionLoop::acceptedFaces(const QList<FaceDetectionResult>& found,
                                                                    const QStringList& labels)
{
    QList<FaceDetectionResult> people;
    QList<FaceDetectionResult> unknown;
    for (const FaceDetectionResult& f : found) {
        const QString label = f.label.value_or(QString());
        if (!f.isMatch)
            unknown.append(f.copyWith());
        else if (!label.isEmpty() && label != QLatin1String("Unknown") && labels.contains(label))
            people.append(f);
    }
    return people + unknown;
}

QStringList CameraFaceRecognitionLoop::labelsOf(const DetectionSettings& settings, const QString& deviceId)
{
    QStringList out;
    for (const QString& l : settings.labelsFor(deviceId)) {
        const QString label = l.trimmed();
        if (!label.isEmpty())
            out << label;
    }
    return out;
}

}  // namespace casoru
