#pragma once
// The page of one detector model: its information, and the form that assigns
// it to cameras (network cameras and this computer's saved webcams), picture
// labels, people to notify, channels, a cooldown and where it runs, saved as
// one assignment per ticked camera.
//
//   AiModelDetailScreenState { modelJson: route.screenArgs.modelJson
//                              unavailableCameraIds: route.screenArgs.unavailableCameraIds }
//   state.toggleCamera(id); state.toggleLabel("face::Alice"); state.chooseMode("hub:h1");
//   state.save();
//
// The assignment API names a webcam by the MD5 of its id in the 8-4-4-4-12
// form and any other camera by its id (normalizeCameraId). The form is filled
// once from what is saved (after the first load and after each save); a
// save POSTs for a camera without an assignment of this model and PUTs
// otherwise, under the hub limit of five assignments per hub.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/cameras/data/ai_models_service.h"
#include "app/features/cameras/data/camera_ai_model_assignments_service.h"
#include "app/features/devices/data/device_services.h"
#include "app/services/faces/picture_item.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

class AiModelDetailScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString modelJson READ modelJson WRITE setModelJson NOTIFY modelChanged)
    Q_PROPERTY(
        QStringList unavailableCameraIds READ unavailableCameraIds WRITE setUnavailableCameraIds NOTIFY formChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelChanged)
    // "Model Information" rows: {title, value}.
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY modelChanged)
    // "" when the model has runners for this system; else why it cannot run here.
    Q_PROPERTY(QString localRunNote READ localRunNote NOTIFY modelChanged)
    Q_PROPERTY(bool camerasLoading READ camerasLoading NOTIFY formChanged)
    // {id, name, local, subtitle, enabled, selected}
    Q_PROPERTY(QVariantList cameras READ camerasVariant NOTIFY formChanged)
    // {key, display, selected}
    Q_PROPERTY(QVariantList labels READ labelsVariant NOTIFY formChanged)
    Q_PROPERTY(bool connectionsLoading READ connectionsLoading NOTIFY formChanged)
    Q_PROPERTY(QString connectionsError READ connectionsError NOTIFY formChanged)
    // {userId, name, selected}
    Q_PROPERTY(QVariantList connections READ connectionsVariant NOTIFY formChanged)
    Q_PROPERTY(bool push READ push WRITE setPush NOTIFY formChanged)
    Q_PROPERTY(bool email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(bool sms READ sms WRITE setSms NOTIFY formChanged)
    Q_PROPERTY(QString cooldownText READ cooldownText WRITE setCooldownText NOTIFY formChanged)
    Q_PROPERTY(QString executionMode READ executionMode NOTIFY formChanged)
    // {value, text, enabled}
    Q_PROPERTY(QVariantList modeOptions READ modeOptions NOTIFY formChanged)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY formChanged)
    Q_PROPERTY(QString modeHint READ modeHint NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
public:
    static constexpr int kHubLimit = 5;
    static constexpr qint64 kDefaultCooldown = 300;
    static constexpr qint64 kMinimumCooldown = 60;

    explicit AiModelDetailScreenState(QObject* parent = nullptr);

    QString modelJson() const { return modelJson_; }
    void setModelJson(const QString& json);
    void setModel(const AiModelDto& model);
    const AiModelDto& model() const { return model_; }
    QStringList unavailableCameraIds() const { return unavailable_; }
    void setUnavailableCameraIds(const QStringList& ids);

    QString modelName() const { return model_.modelName; }
    QVariantList infoRows() const;
    QString localRunNote() const;
    bool camerasLoading() const { return camerasLoading_; }
    QVariantList camerasVariant() const;
    QVariantList labelsVariant() const;
    bool connectionsLoading() const { return connectionsLoading_; }
    QString connectionsError() const { return connectionsError_.value_or(QString()); }
    QVariantList connectionsVariant() const;
    bool push() const { return push_; }
    void setPush(bool on);
    bool email() const { return email_; }
    void setEmail(bool on);
    bool sms() const { return sms_; }
    void setSms(bool on);
    QString cooldownText() const { return cooldownText_; }
    void setCooldownText(const QString& text);
    qint64 notificationCooldownSeconds() const { return cooldownSeconds_; }
    QString executionMode() const { return executionMode_; }
    QVariantList modeOptions() const;
    int modeIndex() const;
    QString modeHint() const;
    bool saving() const { return saving_; }
    bool formPrefilled() const { return prefilled_; }
    QStringList selectedCameraIds() const { return selectedCameras_; }
    QStringList selectedLabelKeys() const { return selectedLabels_; }
    QStringList selectedRecipients() const { return selectedRecipients_; }
    QMap<QString, int> hubCounts() const { return hubCounts_; }

    Q_INVOKABLE void toggleCamera(const QString& cameraId);
    Q_INVOKABLE void toggleLabel(const QString& key);
    Q_INVOKABLE void toggleRecipient(const QString& userId);
    Q_INVOKABLE void chooseMode(const QString& value);
    Q_INVOKABLE void save();
    Q_INVOKABLE void start();

    // The awaitable forms.
    static QCoro::Task<> loadCameras(QPointer<AiModelDetailScreenState> self);
    static QCoro::Task<> loadHubs(QPointer<AiModelDetailScreenState> self);
    static QCoro::Task<> loadConnections(QPointer<AiModelDetailScreenState> self);
    static QCoro::Task<> loadLabels(QPointer<AiModelDetailScreenState> self);
    static QCoro::Task<> refreshAssignments(QPointer<AiModelDetailScreenState> self);
    static QCoro::Task<> saveAssignment(QPointer<AiModelDetailScreenState> self);

    static QString hashCameraId(const QString& id);
    static QString normalizeCameraId(const CameraItem& camera);
    static QString labelKey(const LabelType& label) { return label.type + QStringLiteral("::") + label.label; }
    static QString labelDisplay(const LabelType& label);
    static LabelType labelTypeFromAssignment(const CameraAiModelAssignmentLabel& label);
    // The cooldown a text saves: a decimal integer (300 when it is none),
    // at least 60.
    static qint64 cooldownFromText(const QString& text);

    QList<CameraItem> allCameras() const { return savedCameras_ + localCameras_; }
    std::optional<CameraItem> cameraByNormalizedId(const QString& id) const;
    QString actualCameraIdFromNormalized(const QString& id) const;
    bool hasLocalSelection() const;
    std::optional<QString> assignmentIdForCamera(const QString& normalizedId) const;
    QList<CameraAiModelAssignmentLabel> composeLabelPayload() const;
    void computeHubCounts();
    void prefillAssignmentForm();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void modelChanged();
    void formChanged();

private:
    void changed() { emit formChanged(); }
    bool started_ = false;

    QString modelJson_;
    AiModelDto model_;
    QStringList unavailable_;
    QList<CameraItem> savedCameras_;
    QList<CameraItem> localCameras_;
    QStringList selectedCameras_;
    bool camerasLoading_ = true;
    QList<ConnectionListItem> connections_;
    bool connectionsLoading_ = true;
    std::optional<QString> connectionsError_;
    QStringList selectedRecipients_;
    QList<LabelType> labels_;
    QStringList selectedLabels_;
    // Normalized camera id → assignments, in camera order.
    QList<QPair<QString, QList<CameraAiModelAssignmentDto>>> modelAssignments_;
    QList<QPair<QString, QList<CameraAiModelAssignmentDto>>> allAssignments_;
    QString executionMode_ = QStringLiteral("local");
    QList<HubDevice> hubs_;
    QMap<QString, int> hubCounts_;
    bool saving_ = false;
    bool push_ = true;
    bool email_ = false;
    bool sms_ = false;
    bool prefilled_ = false;
    qint64 cooldownSeconds_ = kDefaultCooldown;
    QString cooldownText_ = QStringLiteral("300");
};

}  // namespace casoru
