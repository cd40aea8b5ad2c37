#include "app/services/background_face_detection_service.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/face_detection_notification_service.h"
#include "app/services/webrtc/camera_feed.h"

namespace casoru {

namespace {

void watcherLog(const QString& text)
{
    debugPrint(QStringLiteral("[FaceRecognition] ") + text);
}

// The PNG of a frame's picture; empty when it does not encode. Runs on a worker.
QByteArray watcherEncodePng(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

template <typename T>
QHash<QString, T> watcherKeep(const QList<QPair<QString, T>>& stored, const QSet<QString>& keys)
{
    QHash<QString, T> out;
    for (const auto& [camera, value] : stored) {
        if (keys.contains(camera) && !out.contains(camera))
            out.insert(camera, value);
    }
    return out;
}

}  // namespace

// One webcam the watcher holds: its feed from the broker and its latest frame.
struct BackgroundFaceDetectionService::Webcam {
    std::unique_ptr<peer::CameraFeed> feed;
    QVideoFrame latest;
    bool ended = false;
};

BackgroundFaceDetectionService& BackgroundFaceDetectionService::instance()
{
    return ServiceRegistry::current().get<BackgroundFaceDetectionService>();
}

BackgroundFaceDetectionService::BackgroundFaceDetectionService(peer::CameraProvider& webcams,
                                                               FaceDetectionNotificationService& sender,
                                                               QObject* parent)
    : QObject(parent), webcams_(webcams), alerts_(sender), timer_(new ClockTimer(this))
{
    timer_->setInterval(kTickMs);
    connect(timer_, &ClockTimer::timeout, this, &BackgroundFaceDetectionService::tick);
}

BackgroundFaceDetectionService::~BackgroundFaceDetectionService()
{
    closeWebcams();
}

QStringList BackgroundFaceDetectionService::watchedWebcams() const
{
    QStringList ids;
    for (const auto& [id, cam] : open_)
        ids << id;
    return ids;
}

void BackgroundFaceDetectionService::requestStart()
{
    spawnGuarded(startIfConfigured(), QStringLiteral("faces.watcher.start"));
}

QCoro::Task<> BackgroundFaceDetectionService::startIfConfigured()
{
    notificationsEnabled_ = true;
    QPointer<BackgroundFaceDetectionService> self(this);
    // A start that a stop overtook gives up when its webcams answer: this
    // one waits for that and then starts afresh.
    while (starting_ && startEpoch_ != epoch_) {
        co_await qCoro(this, &BackgroundFaceDetectionService::startSettled);
        if (!self)
            co_return;
    }
    if (running_ || starting_)
        co_return;
    starting_ = true;
    startEpoch_ = epoch_;
    std::exception_ptr failure;
    try {
        co_await startNow();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        starting_ = false;
        emit startSettled();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> BackgroundFaceDetectionService::startNow()
{
    QPointer<BackgroundFaceDetectionService> self(this);
    const quint64 epoch = epoch_;
    if (!AIConfigStorage::loadEnabled())
        co_return;
    const QString problem = AIConfigStorage::storedProblem();
    if (!problem.isEmpty()) {
        if (!unreadableSaid_)
            watcherLog(QStringLiteral("Background detection stays off: the detection settings do not read (") +
                       problem + QStringLiteral(")"));
        unreadableSaid_ = true;
        co_return;
    }
    unreadableSaid_ = false;
    const LabelsByCamera labels = AIConfigStorage::loadConfig();
    if (labels.isEmpty())
        co_return;
    const NotificationUsersByCamera recipients = AIConfigStorage::loadNotificationUsers();
    const MinutesByCamera cooldowns = AIConfigStorage::loadNotificationCooldownMinutes();
    const PercentByCamera thresholds = AIConfigStorage::loadNotificationConfidenceThresholds();

    // Webcams with nothing to watch for stay closed (their light stays off).
    QSet<QString> watched;
    for (const auto& [camera, list] : labels) {
        if (!list.isEmpty())
            watched.insert(camera);
    }
    // Throws when the webcams cannot be listed: the one failure of a start.
    const std::vector<peer::MediaDeviceInfo> devices = webcams_.cameras();
    for (const peer::MediaDeviceInfo& device : devices) {
        if (device.kind != QLatin1String("videoinput"))
            continue;
        const QString id = device.deviceId.trimmed();
        if (id.isEmpty() || open_.count(id) || !watched.contains(AIConfigStorage::normalizeCameraId(id)))
            continue;
        std::unique_ptr<peer::CameraFeed> feed;
        try {
            auto opening = webcams_.open(id, QSize(kFrameWidth, kFrameHeight));
            feed = co_await opening;
        } catch (...) {
            // A webcam that does not open is simply not watched.
        }
        if (!self)
            co_return;
        if (epoch != epoch_) {
            // Stopped while opening: what this start opened goes again.
            co_return;
        }
        if (!feed)
            continue;
        auto cam = std::make_unique<Webcam>();
        Webcam* raw = cam.get();
        feed->onFrame = [raw](const QVideoFrame& frame) { raw->latest = frame; };
        feed->onEnded = [raw](const QString&) {
            raw->ended = true;
            raw->latest = QVideoFrame();
        };
        cam->feed = std::move(feed);
        open_[id] = std::move(cam);
    }
    if (open_.empty())
        co_return;

    // Only the open webcams' settings are kept; the stored ones stay as they are.
    QSet<QString> keys;
    for (const auto& [id, cam] : open_)
        keys.insert(AIConfigStorage::normalizeCameraId(id));
    labels_ = watcherKeep(labels, keys);
    recipients_ = watcherKeep(recipients, keys);
    cooldowns_ = watcherKeep(cooldowns, keys);
    thresholds_ = watcherKeep(thresholds, keys);

    running_ = true;
    timer_->stop();
    timer_->start();
    watcherLog(QStringLiteral("Background detection watching %1 webcam(s)").arg(open_.size()));
    emit runningChanged();
}

QCoro::Task<> BackgroundFaceDetectionService::stop()
{
    const bool wasRunning = running_;
    ++epoch_;
    running_ = false;
    notificationsEnabled_ = false;
    timer_->stop();
    detections_.clear();
    emit detectionsChanged();
    closeWebcams();
    if (wasRunning)
        emit runningChanged();
    co_return;
}

void BackgroundFaceDetectionService::closeWebcams()
{
    // The feeds go after the map is emptied: a feed's end may call back.
    std::map<QString, std::unique_ptr<Webcam>> closing = std::move(open_);
    open_.clear();
    for (auto& [id, cam] : closing) {
        if (cam->feed) {
            cam->feed->onFrame = nullptr;
            cam->feed->onEnded = nullptr;
        }
    }
    closing.clear();
}

void BackgroundFaceDetectionService::tick()
{
    if (!running_)
        return;
    if (tickInProgress_) {
        ++skippedTicks_;
        return;
    }
    spawnGuarded(tickNow(), QStringLiteral("faces.watcher.tick"));
}

QCoro::Task<> BackgroundFaceDetectionService::tickNow()
{
    QPointer<BackgroundFaceDetectionService> self(this);
    tickInProgress_ = true;
    // Every webcam at once: the encodes run side by side on workers, and
    // the recogniser takes the frames one after another.
    std::vector<QCoro::Task<>> jobs;
    for (const auto& [id, cam] : open_)
        jobs.push_back(processWebcam(id, cam->latest));
    for (QCoro::Task<>& job : jobs) {
        try {
            co_await job;
        } catch (...) {
            if (self)
                watcherLog(QStringLiteral("Background detection tick failed: ") +
                           describeException(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    tickInProgress_ = false;
    emit tickFinished();
}

QCoro::Task<> BackgroundFaceDetectionService::processWebcam(QString deviceId, QVideoFrame frame)
{
    QPointer<BackgroundFaceDetectionService> self(this);
    const QString key = AIConfigStorage::normalizeCameraId(deviceId);
    const QStringList labels = labels_.value(key);
    if (labels.isEmpty() || !frame.isValid())
        co_return;

    // The frame's pixels are read here (a GPU frame may map only on this
    // thread); the encode, the costly part, runs on a worker.
    QImage image = QVideoFrame(frame).toImage();
    frame = QVideoFrame();
    QFuture<QByteArray> encoding = QtConcurrent::run(watcherEncodePng, std::move(image));
    const QByteArray png = co_await encoding;
    if (!self)
        co_return;
    if (png.isEmpty()) {
        watcherLog(QStringLiteral("A frame of webcam ") + deviceId + QStringLiteral(" did not encode; skipped"));
        co_return;
    }

    const QList<FaceDetectionResult> found = co_await FaceRecognitionService::detectAndRecognize(png, labels);
    if (!self)
        co_return;
    const int threshold = FaceDetectionAlerts::thresholdOf(
        thresholds_.contains(key) ? std::optional<int>(thresholds_.value(key)) : std::nullopt);
    QList<FaceDetectionResult> accepted;
    for (const FaceDetectionResult& face : found) {
        const QString label = face.label.value_or(QString()).trimmed();
        if (label.isEmpty() || label == QLatin1String("Unknown") || !labels.contains(label))
            continue;
        if (face.confidence * 100.0 < threshold)
            continue;
        accepted.append(face);
    }
    detections_.insert(deviceId, accepted);
    emit detectionsChanged();
    if (accepted.isEmpty() || !notificationsEnabled_)
        co_return;

    FaceDetectionAlerts::CameraRules rules;
    rules.users = recipients_.value(key);
    if (cooldowns_.contains(key))
        rules.cooldownMinutes = cooldowns_.value(key);
    rules.thresholdPercent = threshold;
    co_await alerts_.sendForFrame(key, QStringLiteral("Camera"), accepted, std::move(rules));
}

}  // namespace casoru
