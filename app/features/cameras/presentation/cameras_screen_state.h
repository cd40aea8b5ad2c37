#pragma once
// The cameras tab: every camera of the account in a live grid, painted first
// from this user's cached list and then from the backend ("Live View"), the
// detector models ("AI Runners") and the face labels each webcam watches
// for ("AI Config"). Network cameras show their snapshot frames, this
// computer's webcams their live picture (LocalWebcams), another computer's
// webcams a tile of their own. Cameras are edited and deleted from a tile's
// menu. While face recognition is on, the faces the local recogniser finds
// in each webcam's picture are drawn over its tile (CameraFaceRecognitionLoop);
// the camera AI detection switch of the detection settings hands the webcams
// to the background watcher and stops the loop while it is on.
//
//   CamerasScreenState { id: cams }
//   GridView { model: cams.tiles; cellWidth: width / cams.columnsFor(width, Ko.s.gridColumnAdjust) }
//   cams.openEdit(id); cams.editName = "Porch"; cams.saveEdit();
//   cams.deleteCamera(id);                         // after the user confirmed

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/features/cameras/domain/camera_face_recognition_loop.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/features/cameras/domain/local_webcams.h"
#include "app/features/cameras/presentation/camera_tile_model.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru {

class CamerasScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True until the first load has ended; the spinner shows while it is
    // set and nothing is listed yet.
    Q_PROPERTY(bool loading READ loading NOTIFY camerasChanged)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY camerasChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY camerasChanged)
    Q_PROPERTY(QAbstractItemModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(bool hasOwnWebcams READ hasOwnWebcams NOTIFY camerasChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList unavailableNetworkIds READ unavailableNetworkIds NOTIFY camerasChanged)
    Q_PROPERTY(QStringList unavailableLocalIds READ unavailableLocalIds NOTIFY camerasChanged)
    // This computer's id as a camera host; empty until the webcams were looked at.
    Q_PROPERTY(QString currentDeviceId READ currentDeviceId NOTIFY camerasChanged)

    // The edit dialog's inputs.
    Q_PROPERTY(QString editCameraId READ editCameraId NOTIFY editChanged)
    Q_PROPERTY(bool editIsIp READ editIsIp NOTIFY editChanged)
    Q_PROPERTY(QString editName MEMBER editName_ NOTIFY editChanged)
    Q_PROPERTY(QString editIp MEMBER editIp_ NOTIFY editChanged)
    Q_PROPERTY(QString editUsername MEMBER editUsername_ NOTIFY editChanged)
    Q_PROPERTY(QString editPassword MEMBER editPassword_ NOTIFY editChanged)
    Q_PROPERTY(QString editStreamType READ editStreamType WRITE setEditStreamType NOTIFY editChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    // The camera shown enlarged; empty when none is.
    Q_PROPERTY(QString enlargedCameraId READ enlargedCameraId NOTIFY enlargedChanged)
    Q_PROPERTY(QVariantMap enlarged READ enlarged NOTIFY enlargedChanged)

    Q_PROPERTY(QStringList faceLabels READ faceLabels NOTIFY faceLabelsChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY faceLabelsChanged)
    Q_PROPERTY(bool labelsLoading READ labelsLoading NOTIFY faceLabelsChanged)
    // The first of this computer's webcams in the grid; empty texts without one.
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
    // The title bar's face-recognition switch (off with every new screen).
    Q_PROPERTY(bool recognising READ recognising WRITE setRecognising NOTIFY recognisingChanged)
    // The faces on the enlarged webcam (else the first webcam) while the switch is on.
    Q_PROPERTY(QVariantList faces READ faces NOTIFY facesChanged)
    // Camera AI detection: the background watcher alerts the people set up
    // for each webcam, whatever screen is shown.
    Q_PROPERTY(bool backgroundDetection READ backgroundDetection NOTIFY backgroundDetectionChanged)
    // What the "AI Config" tab edits.
    Q_PROPERTY(DetectionSettings* detectionSettings READ detectionSettings CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    // How a tile shows its camera.
    enum TileKind {
        OwnWebcam,      // a webcam of this computer, live from the webcam
        RemoteWebcam,   // a webcam of another computer of the account
        NetworkCamera,  // watched through the backend and its snapshot frames
    };
    Q_ENUM(TileKind)

    explicit CamerasScreenState(QObject* parent = nullptr);
    ~CamerasScreenState() override;

    // Columns of the live grid: 3 above 900 px, 2 above 600, else 1, plus
    // the design's adjustment, kept within 1..12.
    Q_INVOKABLE static int columnsFor(qreal width, int designAdjust);
    static QString cacheKey(const QString& userId) { return QStringLiteral("cameras:") + userId; }
    // One camera as the cache keeps it (no tokens, no host).
    static Json cameraToMap(const CameraItem& camera);

    bool loading() const { return loading_; }
    bool showSpinner() const { return loading_ && items_.isEmpty() && localCameras_.isEmpty(); }
    bool empty() const { return !showSpinner() && items_.isEmpty() && localCameras_.isEmpty(); }
    QAbstractItemModel* tiles() { return &tiles_; }
    CameraTileModel& tileModel() { return tiles_; }
    bool hasOwnWebcams() const { return !localCameras_.isEmpty(); }
    int currentTab() const { return currentTab_; }
    void setCurrentTab(int tab);
    QStringList unavailableNetworkIds() const
    {
        return QStringList(unavailableNetwork_.begin(), unavailableNetwork_.end());
    }
    QStringList unavailableLocalIds() const { return QStringList(unavailableLocal_.begin(), unavailableLocal_.end()); }
    QString currentDeviceId() const { return currentDeviceId_; }
    // The cameras listed: the network and remote cameras, then this computer's webcams.
    QList<CameraItem> allCameras() const { return items_ + localCameras_; }
    const QList<CameraItem>& items() const { return items_; }
    const QList<CameraItem>& localCameras() const { return localCameras_; }
    LocalWebcams& webcams() { return *webcams_; }

    QString editCameraId() const { return editCameraId_; }
    bool editIsIp() const { return editIsIp_; }
    QString editStreamType() const { return editStreamType_; }
    void setEditStreamType(const QString& type);
    bool busy() const { return busy_; }
    // Fills the edit inputs from the camera (the password always empty).
    Q_INVOKABLE void openEdit(const QString& cameraId);
    // Sends the edit; `editSaved` on success, else the notice "Update failed".
    Q_INVOKABLE void saveEdit();
    // Deletes a camera the user confirmed: "Camera deleted" or "Delete failed".
    Q_INVOKABLE void deleteCamera(const QString& cameraId);
    // A webcam that did not open (hidden for the screen's life) or a network
    // camera whose stream failed (kept, handed to "AI Runners").
    Q_INVOKABLE void markCameraUnavailable(const QString& cameraId, bool isLocal);
    Q_INVOKABLE void openEnlarged(const QString& cameraId);
    Q_INVOKABLE void closeEnlarged();
    QString enlargedCameraId() const { return enlargedId_; }
    QVariantMap enlarged() const;
    Q_INVOKABLE void addCamera();

    QStringList faceLabels() const { return faceLabels_; }
    QString userId() const { return userId_; }
    bool labelsLoading() const { return labelsLoading_; }
    bool hasWebcam() const { return !localCameras_.isEmpty(); }
    QString webcamId() const { return hasWebcam() ? localCameras_.front().id : QString(); }
    QString webcamName() const { return hasWebcam() ? localCameras_.front().name : QString(); }
    QString webcamDeviceId() const { return hasWebcam() ? localCameras_.front().localDeviceId : QString(); }
    bool noWebcam() const { return webcamsChecked_ && !hasWebcam(); }
    CallVideoRenderer* renderer() const;
    QObject* rendererObject() const;
    QVariantMap selectedLabels() const { return selected_; }
    bool recognising() const { return recognising_; }
    void setRecognising(bool on);
    QVariantList faces() const;
    // The faces shown on one webcam's tile (by its device id).
    QVariantList facesOf(const QString& deviceId) const;
    bool backgroundDetection() const { return settings_.enabled(); }
    DetectionSettings* detectionSettings() { return &settings_; }
    CameraFaceRecognitionLoop& recognitionLoop() { return *loop_; }

    Q_INVOKABLE bool isSelected(const QString& cameraKey, const QString& label) const;

    // Paints from the cache, loads the cameras and opens the webcams, and
    // loads the face labels (the screen calls it once).
    Q_INVOKABLE void start();
    static QCoro::Task<> startNow(QPointer<CamerasScreenState> self);
    // Ends once the list, the webcams and the labels are loaded.
    static QCoro::Task<> load(QPointer<CamerasScreenState> self);

signals:
    void camerasChanged();
    void currentTabChanged();
    void editChanged();
    void editSaved();
    void busyChanged();
    void enlargedChanged();
    void cameraDeleted(const QString& cameraId);
    void faceLabelsChanged();
    void webcamChanged();
    void selectedLabelsChanged();
    void recognisingChanged();
    void facesChanged();
    void backgroundDetectionChanged();

private:
    static QCoro::Task<> loadLabels(QPointer<CamerasScreenState> self);
    static QCoro::Task<> restoreFromCache(QPointer<CamerasScreenState> self, QString userId);
    static QCoro::Task<> persistCache(QList<CameraItem> items, QString userId);
    static QCoro::Task<> loadLocalCameras(QPointer<CamerasScreenState> self, QList<CameraItem> saved);
    static QCoro::Task<> saveEditNow(QPointer<CamerasScreenState> self);
    static QCoro::Task<> deleteNow(QPointer<CamerasScreenState> self, QString cameraId);
    static QCoro::Task<> stopWatcher(QPointer<CamerasScreenState> self);
    void readSelections();
    void onDetectionSwitched(bool on);
    void updateLoopWebcams();
    // The loop's faces, or the watcher's while it holds the webcams.
    const QHash<QString, QList<FaceDetectionResult>>& shownDetections() const;
    void rebuildTiles();
    void removeCameraEverywhere(const QString& id);
    void setBusy(bool busy);

    QList<CameraItem> items_;
    QList<CameraItem> localCameras_;
    bool loading_ = true;
    bool started_ = false;
    bool webcamsChecked_ = false;
    QSet<QString> unavailableLocal_;
    QSet<QString> unavailableNetwork_;
    QString currentDeviceId_;
    int currentTab_ = 0;
    CameraTileModel tiles_;
    std::unique_ptr<LocalWebcams> webcams_;
    QString enlargedId_;

    QString editCameraId_;
    bool editIsIp_ = false;
    QString editName_;
    QString editIp_;
    QString editUsername_;
    QString editPassword_;
    QString editStreamType_ = QStringLiteral("RTSP");
    bool busy_ = false;

    QStringList faceLabels_;
    QString userId_;
    bool labelsLoading_ = false;
    QVariantMap selected_;
    bool recognising_ = false;
    DetectionSettings settings_;
    std::unique_ptr<CameraFaceRecognitionLoop> loop_;
};

}  // namespace casoru
