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
//
// The Pictures tab (ai_detector_pictures_tab.cpp) opens a label to show its
// server pictures (the first 100, fetched on its first opening and after an
// action that changes them) and its pending drafts: pictures with a drawn
// region kept on this computer (PictureDrafts) until they are uploaded one by
// one, per label or all together. Questions to the user (a confirmation, the
// picture source) go to the view as signals and come back through answer*().

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/ai_detector/data/ai_model_catalog.h"
#include "app/services/faces/picture_drafts.h"
#include "app/services/faces/picture_item.h"
#include "app/services/local_ai_runner_service.h"

namespace casoru {

class Completion;

class AiDetectorScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    // Pictures tab.
    Q_PROPERTY(QVariantList labels READ labelsVariant NOTIFY labelsChanged)
    Q_PROPERTY(bool labelsLoading READ labelsLoading NOTIFY labelsChanged)
    // One map per label card (see cardOf in ai_detector_pictures_tab.cpp).
    Q_PROPERTY(QVariantList pictureCards READ pictureCards NOTIFY picturesTabChanged)
    Q_PROPERTY(bool hasPendingDrafts READ hasPendingDrafts NOTIFY picturesTabChanged)
    Q_PROPERTY(bool uploadingAll READ uploadingAll NOTIFY picturesTabChanged)
    Q_PROPERTY(QString newLabelText READ newLabelText WRITE setNewLabelText NOTIFY newLabelChanged)
    Q_PROPERTY(QString newLabelType READ newLabelType WRITE setNewLabelType NOTIFY newLabelChanged)
    Q_PROPERTY(QVariantList typeItems READ typeItems CONSTANT)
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
    // Pull-to-refresh of the Pictures tab: the labels and their drafts.
    Q_INVOKABLE void refreshLabels();

    QCoro::Task<> loadPictureLabels();
    QCoro::Task<> loadModels();
    Q_INVOKABLE void submitTraining();
    QCoro::Task<> submitTrainingNow();

    Q_INVOKABLE void selectModel(const QString& modelId);
    Q_INVOKABLE void toggleLabel(const QString& key);

    static QString keyFor(const LabelType& label);
    static LabelType labelInfoFromKey(const QString& key);
    void syncTrainLabelSelections(const QList<LabelType>& labels);

    // --- Pictures tab ---
    // At most this many server pictures of a label are shown.
    static constexpr int kShownPictures = 100;

    // "Create Empty Label".
    Q_INVOKABLE void createEmptyLabel();
    // A tap on a label card's row.
    Q_INVOKABLE void toggleExpand(const QString& key);
    QCoro::Task<> loadPicturesFor(LabelType label);
    // "Delete" of a picture: marked at once, deleted once confirmed.
    Q_INVOKABLE void deletePicture(const QString& key, const QString& pictureId);
    QCoro::Task<> deletePictureNow(QString key, QString pictureId);
    // "Edit" of a picture: its region redrawn in the editor.
    Q_INVOKABLE void editPicture(const QString& key, const QString& pictureId);
    QCoro::Task<> editPictureNow(QString key, QString pictureId);
    // The tuning button: asks the view for "Update Label & Type"
    // (labelUpdateRequested); its "Save" calls updateLabelAndType.
    Q_INVOKABLE void requestLabelUpdate(const QString& key);
    Q_INVOKABLE void updateLabelAndType(const QString& key, const QString& newLabel, const QString& newType);
    QCoro::Task<> updateLabelAndTypeNow(QString key, QString newLabel, QString newType);
    Q_INVOKABLE void deleteLabel(const QString& key);
    QCoro::Task<> deleteLabelNow(QString key);
    // Whether the label's type may still change: none of its pictures loaded.
    bool typeChangeable(const QString& key) const;

    // Drafts.
    void loadPendingDrafts();
    void persistPendingDrafts();
    Q_INVOKABLE void addPicture(const QString& key);
    QCoro::Task<> addPictureNow(QString key);
    Q_INVOKABLE void editDraft(const QString& key, const QString& draftId);
    QCoro::Task<> editDraftNow(QString key, QString draftId);
    Q_INVOKABLE void uploadDraft(const QString& key, const QString& draftId);
    QCoro::Task<> uploadDraftNow(QString key, QString draftId);
    Q_INVOKABLE void removeDraft(const QString& key, const QString& draftId);
    Q_INVOKABLE void uploadAllPendingForLabel(const QString& key);
    QCoro::Task<> uploadAllPendingForLabelNow(QString key);
    Q_INVOKABLE void uploadAllPendingForAll();
    QCoro::Task<> uploadAllPendingForAllNow();

    // The view's answers: the confirmation dialog (true for its confirm
    // button) and the picture source sheet ("gallery", "camera", "cancel").
    // An answer nobody waits for does nothing.
    Q_INVOKABLE void answerConfirm(bool confirmed);
    Q_INVOKABLE void answerSource(const QString& choice);

    QVariantList pictureCards() const;
    bool hasPendingDrafts() const;
    bool uploadingAll() const { return uploadingAll_; }
    QString newLabelText() const { return newLabelText_; }
    void setNewLabelText(const QString& text);
    QString newLabelType() const { return newLabelType_; }
    void setNewLabelType(const QString& type);
    static QVariantList typeItems();
    // The label keys whose drafts are held, in the order of their first use.
    QStringList draftKeys() const { return draftKeys_; }
    QList<PictureDraft> draftsOf(const QString& key) const { return drafts_.value(key); }
    QList<PictureItem> picturesOf(const QString& key) const { return pictures_.value(key); }
    bool picturesLoaded(const QString& key) const { return pictures_.contains(key); }
    bool isExpanded(const QString& key) const { return expanded_.contains(key); }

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
    void picturesTabChanged();
    void newLabelChanged();
    // The view shows its confirmation dialog and answers with answerConfirm.
    void confirmRequested(const QString& title, const QString& text, const QString& confirmLabel);
    // The view shows the picture source sheet and answers with answerSource.
    void sourceRequested();
    // The view shows "Update Label & Type" for this label.
    void labelUpdateRequested(const QString& key, const QString& label, const QString& type, bool typeLocked);

private:
    QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel);
    QCoro::Task<QString> askSource();
    QCoro::Task<> fetchAddresses(QString key);
    // Sends the region updates of drafts one by one and their new pictures
    // in one upload.
    static QCoro::Task<> sendDrafts(QString userId, QList<PictureDraft> drafts);
    void fileDraftFirst(const QString& key, const PictureDraft& draft);
    void removeDrafts(const QString& key, const QSet<QString>& ids);
    QByteArray shownBytes(const PictureItem& picture) const;
    QVariantMap cardOf(const LabelType& label) const;
    // The cards change: one notice for the view per turn of the event loop,
    // however many changes the turn made (a label's thumbnails arriving).
    void changed();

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

    // Pictures tab.
    PictureDrafts store_{PictureDrafts::Dialect::aiDetector};
    QSet<QString> expanded_;
    QHash<QString, QList<PictureItem>> pictures_;
    QSet<QString> loadingPictures_;
    QStringList draftKeys_;
    QHash<QString, QList<PictureDraft>> drafts_;
    QSet<QString> uploadingDrafts_;  // draft ids
    QSet<QString> uploadingLabels_;  // label keys
    bool uploadingAll_ = false;
    QSet<QString> deletingPictures_;
    QString newLabelText_;
    QString newLabelType_ = QStringLiteral("face");
    // Pictures answered by their address only, fetched by the safe rule, by id.
    QHash<QString, QByteArray> fetched_;
    QSet<QString> fetching_;
    bool changePending_ = false;
    // The question waiting for the view's answer.
    std::shared_ptr<Completion> confirmDone_;
    bool confirmAnswer_ = false;
    std::shared_ptr<Completion> sourceDone_;
    QString sourceAnswer_;
};

}  // namespace casoru
