#pragma once
// Faces (and, once a model exists, objects) found in still images by the one
// long-lived recogniser child process (assets/python/face_recognition_service.py,
// run with the interpreter PythonExecutor picks). Requests reach it one at a
// time, in call order; each waits at most a minute for its reply. A request
// that times out ends the child, so a late reply can never be taken for the
// answer to a later request; the next request starts a fresh child.
// Frames wider than 720 pixels are scaled down on a worker first.
//
// None of the public calls fails: a failure is logged and answers an empty
// list or false.
//
//   QList<FaceDetectionResult> faces = co_await FaceRecognitionService::detectAndRecognize(jpeg, labels);
//   bool ok = co_await FaceRecognitionService::reloadFaces();   // after the picture mirror changed

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

// One face; box corners are fractions of the image's width and height.
struct FaceDetectionResult {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    std::optional<QString> label;  // "Unknown" when the face matches nobody
    double confidence = 0;         // 0 to 1
    bool isMatch = false;

    // The same face shown as "Unknown".
    FaceDetectionResult copyWith() const
    {
        FaceDetectionResult r = *this;
        r.label = QStringLiteral("Unknown");
        return r;
    }
};

struct ObjectDetectionResult {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    QString label;
    double confidence = 0;
};

class FaceRecognitionService {
public:
    static constexpr qint64 kRequestTimeoutMs = 60000;
    static constexpr int kMaxSendWidth = 720;

    static QCoro::Task<QList<FaceDetectionResult>> detectAndRecognize(QByteArray image,
                                                                      std::optional<QStringList> labels = std::nullopt);
    static QCoro::Task<QList<ObjectDetectionResult>> detectObjects(QByteArray image);
    static QCoro::Task<bool> reloadFaces();
    // Whether an interpreter answers; asked once per run (false while the
    // first check is still going).
    static QCoro::Task<bool> isAvailable();

    // The bytes as sent: a decodable image wider than 720 pixels as a
    // 720-pixel-wide JPEG of quality 80, anything else unchanged. Runs on a
    // worker thread.
    static QCoro::Task<QByteArray> downscale(QByteArray image);

    // Where the recogniser script is copied (when its content differs from
    // the application's), its trained model and the enrolled faces file.
    static QString scriptPath();
    static QString faceModelFile();

    // Sign-out: ends the recogniser and removes the picture mirror, the
    // trained model and the enrolled faces of the account that leaves.
    static QCoro::Task<> purgeLocalFaceData();

    // The running recogniser's process id; 0 when none runs.
    static qint64 recognizerPid();

    // Tests: run another script, wait less, forget the process and the
    // availability answer.
    static void setScriptForTests(const QString& path);
    static void setRequestTimeoutForTests(qint64 ms);
    static void resetForTests();
};

}  // namespace casoru
