#pragma once
// The "Run Options" card of the AI model detail screen: runs the screen's
// model once, now, on this computer, over the ticked cameras and labels,
// and shows the run's status, output and failure; the user may cancel it and
// answers here whether a file without a catalog checksum may run.
//
//   DetectorRunCardState { id: run; screen: st }        // st: AiModelDetailScreenState
//   run.runNow(); run.cancelRun(); run.answerQuestion(true);
//
// Each ticked camera becomes a source the runner scripts open: the stream
// address of its assignment, a webcam's device id or label, the backend's
// stream address of a network camera, and every webcam's index. A network
// camera the model is not assigned to fails the run before anything is
// downloaded. Closing the screen cancels the run; it then ends without
// touching the closed screen.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/cameras/data/camera_ai_model_assignments_service.h"
#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"
#include "app/shared/models/camera_item.h"

namespace casoru {

class LocalAiModelRunner;
struct FaceWaitSlot;

class DetectorRunCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::AiModelDetailScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString output READ output NOTIFY stateChanged)
    Q_PROPERTY(bool outputShown READ outputShown NOTIFY stateChanged)
    // The question put before a file without a catalog checksum runs; "" when none is open.
    Q_PROPERTY(QString question READ question NOTIFY stateChanged)
    // The texts of the "Schedule Run" and "Run as Service" dialogs.
    Q_PROPERTY(QString scheduleText READ scheduleText CONSTANT)
    Q_PROPERTY(QString serviceText READ serviceText CONSTANT)
public:
    // The output panel keeps this much of the newest text.
    static constexpr qsizetype kMaxOutputChars = 200000;

    explicit DetectorRunCardState(QObject* parent = nullptr);
    ~DetectorRunCardState() override;

    AiModelDetailScreenState* screen() const { return screen_; }
    void setScreen(AiModelDetailScreenState* screen);
    bool canRun() const;
    bool running() const { return running_; }
    bool cancelling() const { return cancelling_; }
    QString status() const { return status_.value_or(QString()); }
    QString error() const { return error_.value_or(QString()); }
    QString output() const { return output_; }
    bool outputShown() const { return outputShown_; }
    QString question() const { return question_; }
    static QString scheduleText();
    static QString serviceText();
    // The runner of the newest run, while it runs.
    LocalAiModelRunner* activeRunner() const { return activeRunner_.get(); }

    Q_INVOKABLE void runNow();
    Q_INVOKABLE void cancelRun();
    Q_INVOKABLE void answerQuestion(bool run);
    // What the screen's closing does: the active run is cancelled.
    void cancelActiveRunner();

    static QCoro::Task<> runDetectorNow(QPointer<DetectorRunCardState> self);

    static QString labelKeyFromDetail(const CameraAiModelLabelDetailDto& label);
    static QStringList localCameraSources(const QList<CameraItem>& cameras);
    static QCoro::Task<std::optional<QString>> resolveCameraSource(CameraAiModelAssignmentDetailsDto details,
                                                                   std::optional<CameraItem> camera, QString userId);

signals:
    void screenChanged();
    void stateChanged();

private:
    void handleStatus(const QString& text);
    void appendOutput(const QString& text);
    QCoro::Task<bool> ask(QString question);
    void closeQuestion(bool answer);

    QPointer<AiModelDetailScreenState> screen_;
    quint64 generation_ = 0;  // the newest run's
    bool running_ = false;
    bool cancelling_ = false;
    std::optional<QString> status_;
    std::optional<QString> error_;
    QString output_;
    bool outputShown_ = false;
    QString question_;
    std::shared_ptr<FaceWaitSlot> questionSlot_;
    std::shared_ptr<bool> questionAnswer_;
    std::shared_ptr<LocalAiModelRunner> activeRunner_;
};

}  // namespace casoru
