#pragma once
// The cameras tab as far as this computer's webcams and their faces go: the
// account's face labels with their previews (AiConfigViewState), the first
// webcam live in the grid cell and the enlarged view, the labels each webcam
// watches for (kept in the camera AI settings), and, while face recognition
// is on, the faces the local recogniser finds in the live picture once a
// second. The listing of the account's other cameras comes with the camera
// screens of their own.
//
//   CamerasScreenState { id: cams }
//   LocalCameraViewer { renderer: cams.renderer; faces: cams.faces; showFaces: cams.recognising }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/shared/widgets/calls/call_video_renderer.h"

#include <qcoro/qcorotask.h>

#include <memory>

#include "app/core/clock.h"

namespace casoru {

class CamerasScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList faceLabels READ faceLabels NOTIFY faceLabelsChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY faceLabelsChanged)
    Q_PROPERTY(bool labelsLoading READ labelsLoading NOTIFY faceLabelsChanged)
    // The first webcam; empty texts without one.
    Q_PROPERTY(bool hasWebcam READ hasWebcam NOTIFY webcamChanged)
    Q_PROPERTY(QString webcamId READ webcamId NOTIFY webcamChanged)
    Q_PROPERTY(QString webcamName READ webcamName NOTIFY webcamChanged)
    Q_PROPERTY(QString webcamDeviceId READ webcamDeviceId NOTIFY webcamChanged)
    // The key its reference faces and labels go by: its device id.
    Q_PROPERTY(QString cameraKey READ webcamDeviceId NOTIFY webcamChanged)
    Q_PROPERTY(bool noWebcam READ noWebcam NOTIFY webcamChanged)
    // Its CallVideoRenderer.
    Q_PROPERTY(QObject* renderer READ rendererObject NOTIFY webcamChanged)
    // Camera key → the labels it watches for.
    Q_PROPERTY(QVariantMap selectedLabels READ selectedLabels NOTIFY selectedLabelsChanged)
    Q_PROPERTY(bool recognising READ recognising WRITE setRecognising NOTIFY recognisingChanged)
    Q_PROPERTY(QVariantList faces READ faces NOTIFY facesChanged)
    // Camera AI detection: the background watcher alerts the people set up
    // for each webcam, whatever screen is shown.
    Q_PROPERTY(bool backgroundDetection READ backgroundDetection NOTIFY backgroundDetectionChanged)
    Q_PROPERTY(QString backgroundStatus READ backgroundStatus NOTIFY backgroundDetectionChanged)
public:
    static constexpr qint64 kRecognitionIntervalMs = 1000;

    explicit CamerasScreenState(QObject* parent = nullptr);
    ~CamerasScreenState() override;

    QStringList faceLabels() const { return faceLabels_; }
    QString userId() const { return userId_; }
    bool labelsLoading() const { return labelsLoading_; }
    bool hasWebcam() const { return !webcamDeviceId_.isEmpty(); }
    QString webcamId() const { return hasWebcam() ? QStringLiteral("local_") + webcamDeviceId_ : QString(); }
    QString webcamName() const { return webcamName_; }
    QString webcamDeviceId() const { return webcamDeviceId_; }
    bool noWebcam() const { return webcamChecked_ && !hasWebcam(); }
    CallVideoRenderer* renderer() const;
    QObject* rendererObject() const;
    QVariantMap selectedLabels() const { return selected_; }
    bool recognising() const { return recognising_; }
    void setRecognising(bool on);
    QVariantList faces() const { return faces_; }
    bool backgroundDetection() const { return backgroundDetection_; }
    QString backgroundStatus() const;

    // Stores the switch; on restarts the watcher with the settings as they
    // are now (and ends this screen's own recognition), off stops it.
    Q_INVOKABLE void setBackgroundDetection(bool on);

    // Selects or unselects a label for a webcam and saves the camera's AI settings.
    Q_INVOKABLE void toggleLabel(const QString& cameraKey, const QString& label);
    Q_INVOKABLE bool isSelected(const QString& cameraKey, const QString& label) const;

    // Loads the labels and opens the first webcam (the screen calls it once).
    Q_INVOKABLE void start();
    static QCoro::Task<> startNow(QPointer<CamerasScreenState> self);

signals:
    void faceLabelsChanged();
    void webcamChanged();
    void selectedLabelsChanged();
    void recognisingChanged();
    void facesChanged();
    void backgroundDetectionChanged();

private:
    static QCoro::Task<> loadLabels(QPointer<CamerasScreenState> self);
    static QCoro::Task<> openWebcam(QPointer<CamerasScreenState> self);
    static QCoro::Task<> recogniseOnce(QPointer<CamerasScreenState> self);
    static void readSelectionsOf(QPointer<CamerasScreenState> self);
    static QCoro::Task<> restartWatcher(QPointer<CamerasScreenState> self, bool start);
    void readSelections();

    QStringList faceLabels_;
    QString userId_;
    bool labelsLoading_ = false;
    QString webcamName_;
    QString webcamDeviceId_;
    bool webcamChecked_ = false;
    std::unique_ptr<CallVideoRenderer> renderer_;
    QVariantMap selected_;
    bool recognising_ = false;
    bool recognitionRunning_ = false;
    QVariantList faces_;
    bool backgroundDetection_ = false;
    ClockTimer recognitionTimer_;
};

}  // namespace casoru
