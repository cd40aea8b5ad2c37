#pragma once
// The AI detector screen ("/dashboard/ai-detector"): three tabs over one
// state. "Pictures" lists the training labels, "Train Model" picks a model
// of the backend's catalog, the labels to train on, where to train and
// notes, and submits a training run (POST "/ai-training/runs"); "AI Runner"
// shows the local AI runner (LocalAiRunnerService) and runs, stops and
// clears it.
//
// start() runs the label load and the catalog load side by side; every
// answer that arrives after the screen closed is dropped. Labels are keyed
// "<label>|||<type>".

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/ai_detector/data/ai_model_catalog.h"
#include "app/services/faces/picture_item.h"
#include "app/services/local_ai_runner_service.h"

namespace casoru {

class AiDetectorScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    // Pictures tab.
    Q_PROPERTY(QVariantList labels READ labelsVariant NOTIFY labelsChanged)
    Q_PROPERTY(bool labelsLoading READ labelsLoading NOTIFY labelsChanged)
    // Train Model tab.
    Q_PROPERTY(QVariantList labelChips READ labelChips NOTIFY selectionChanged)
    Q_PROPERTY(bool modelsLoading READ modelsLoading NOTIFY modelsChanged)
    Q_PROPERTY(QString modelsError READ modelsError NOTIFY modelsChanged)
    Q_PROPERTY(int modelCount READ modelCount NOTIFY modelsChanged)
    // The "Model" field: a first entry without value, then one per model.
    Q_PROPERTY(QVariantList modelItems READ modelItems NOTIFY modelsChanged)
    Q_PROPERTY(int selectedModelIndex READ selectedModelIndex NOTIFY selectedModelChanged)
    Q_PROPERTY(QString selectedModelId READ selectedModelIdText NOTIFY selectedModelChanged)
    // The model card of the selection when it is listed: its title and rows [{caption, value}].
    Q_PROPERTY(bool hasModelDetails READ hasModelDetails NOTIFY selectedModelChanged)
    Q_PROPERTY(QString modelTitle READ modelTitle NOTIFY selectedModelChanged)
    Q_PROPERTY(QVariantList modelRows READ modelRows NOTIFY selectedModelChanged)
    Q_PROPERTY(QVariantList locationItems READ locationItems CONSTANT)
    Q_PROPERTY(QString trainLocation READ trainLocation WRITE setTrainLocation NOTIFY formChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY formChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString trainingStatus READ trainingStatusText NOTIFY trainingStatusChanged)
    Q_PROPERTY(bool trainingStatusIsFailure READ trainingStatusIsFailure NOTIFY trainingStatusChanged)
    // AI Runner tab.
    Q_PROPERTY(casoru::LocalAiRunnerService* runner READ runner CONSTANT)

public:
    // What the request names as the client sending it.
    static constexpr const char* kClientApp = "desktop-linux";

    explicit AiDetectorScreenState(QObject* parent = nullptr);
    ~AiDetectorScreenState() override;

    // The screen's start-up: the labels and the catalog, side by side.
    Q_INVOKABLE void start(int initialTab = 0);
    // Pull-to-refresh of the Train Model tab: both loads; ends when both end.
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshBoth();

    QCoro::Task<> loadPictureLabels();
    QCoro::Task<> loadModels();
    Q_INVOKABLE void submitTraining();
    QCoro::Task<> submitTrainingNow();

    Q_INVOKABLE void selectModel(const QString& modelId);
    Q_INVOKABLE void toggleLabel(const QString& key);

    static QString keyFor(const LabelType& label);
    static LabelType labelInfoFromKey(const QString& key);
    void syncTrainLabelSelections(const QList<LabelType>& labels);

    int currentTab() const { return currentTab_; }
    void setCurrentTab(int tab);
    QList<LabelType> labels() const { return labels_; }
    QVariantList labelsVariant() const;
    bool labelsLoading() const { return labelsLoading_; }
    QVariantList labelChips() const;
    QStringList selectedLabels() const { return selectedLabels_; }
    bool modelsLoading() const { return modelsLoading_; }
    QString modelsError() const { return modelsError_.value_or(QString()); }
    QList<AiModelOption> models() const { return models_; }
    int modelCount() const { return int(models_.size()); }
    QVariantList modelItems() const;
    int selectedModelIndex() const;
    std::optional<QString> selectedModelId() const { return selectedModelId_; }
    QString selectedModelIdText() const { return selectedModelId_.value_or(QString()); }
    bool hasModelDetails() const { return selectedModel() != nullptr; }
    QString modelTitle() const;
    QVariantList modelRows() const;
    static QVariantList locationItems();
    QString trainLocation() const { return trainLocation_; }
    void setTrainLocation(const QString& location);
    QString notes() const { return notes_; }
    void setNotes(const QString& notes);
    bool submitting() const { return submitting_; }
    QString trainingStatusText() const { return trainingStatus_.value_or(QString()); }
    bool trainingStatusIsFailure() const { return trainingStatusIsFailure_; }
    LocalAiRunnerService* runner() const { return runner_; }

signals:
    void currentTabChanged();
    void labelsChanged();
    void selectionChanged();
    void modelsChanged();
    void selectedModelChanged();
    void formChanged();
    void submittingChanged();
    void trainingStatusChanged();

private:
    QCoro::Task<QList<LabelType>> fetchLabels();
    // The request body of a run of model on the selection, in the order
    // the backend documents.
    nlohmann::ordered_json trainingBody(const AiModelOption& model) const;
    static QCoro::Task<QString> postTraining(nlohmann::ordered_json body);
    void setLabels(QList<LabelType> labels);
    void setSelectedModelId(std::optional<QString> id);
    void setSubmitting(bool submitting);
    void setTrainingStatus(std::optional<QString> text, bool failure);
    const AiModelOption* selectedModel() const;

    int currentTab_ = 0;
    QList<LabelType> labels_;
    bool labelsLoading_ = true;
    QList<AiModelOption> models_;
    bool modelsLoading_ = false;
    std::optional<QString> modelsError_;
    std::optional<QString> selectedModelId_;
    QStringList selectedLabels_;
    QString trainLocation_ = QStringLiteral("cloud");
    QString notes_;
    bool submitting_ = false;
    std::optional<QString> trainingStatus_;
    bool trainingStatusIsFailure_ = false;
    LocalAiRunnerService* runner_ = nullptr;
};

}  // namespace casoru
