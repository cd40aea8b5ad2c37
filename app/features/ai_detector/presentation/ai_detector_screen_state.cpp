#include "app/features/ai_detector/presentation/ai_detector_screen_state.h"

#include <QPointer>
#include <QSet>

#include <nlohmann/json.hpp>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/faces/picture_drafts.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLabelSeparator = "|||";

std::string aiDetectorStd(const QString& text)
{
    return text.toStdString();
}

}  // namespace

AiDetectorScreenState::AiDetectorScreenState(QObject* parent)
    : QObject(parent), runner_(&LocalAiRunnerService::instance())
{}

AiDetectorScreenState::~AiDetectorScreenState()
{
    // A question still open ends unanswered once this screen is gone, so the
    // coroutine waiting on it finishes (and finds the screen closed).
    for (const std::shared_ptr<Completion>& open : {confirmDone_, sourceDone_}) {
        if (open)
            QMetaObject::invokeMethod(
                open.get(), [open] { open->finish(); }, Qt::QueuedConnection);
    }
}

void AiDetectorScreenState::start(int initialTab)
{
    setCurrentTab(initialTab);
    spawnGuarded(loadPictureLabels(), QStringLiteral("ai_detector.labels"));
    spawnGuarded(loadModels(), QStringLiteral("ai_detector.models"));
}

void AiDetectorScreenState::refresh()
{
    spawnGuarded(refreshBoth(), QStringLiteral("ai_detector.refresh"));
}

void AiDetectorScreenState::refreshLabels()
{
    spawnGuarded(loadPictureLabels(), QStringLiteral("ai_detector.labels"));
}

QCoro::Task<> AiDetectorScreenState::refreshBoth()
{
    QCoro::Task<> labels = loadPictureLabels();
    QCoro::Task<> models = loadModels();
    co_await labels;
    co_await models;
}

void AiDetectorScreenState::setCurrentTab(int tab)
{
    tab = qBound(0, tab, 2);
    if (currentTab_ == tab)
        return;
    currentTab_ = tab;
    emit currentTabChanged();
}

QString AiDetectorScreenState::keyFor(const LabelType& label)
{
    return label.label + QLatin1String(kLabelSeparator) + label.type;
}

LabelType AiDetectorScreenState::labelInfoFromKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1String(kLabelSeparator));
    return {parts.value(0), parts.size() > 1 ? parts.at(1) : QString()};
}

// --- labels ------------------------------------------------------------------

QCoro::Task<QList<LabelType>> AiDetectorScreenState::fetchLabels()
{
    const SessionRecord session = co_await AuthStorage::read();
    QList<LabelType> labels = co_await PicturesService::getLabelsTypes(session.userId.value_or(QString()));
    if (labels.isEmpty()) {
        // The uploads screen's known labels stand in while the server has none.
        labels = PictureDrafts(PictureDrafts::Dialect::aiDetector).loadLabels().value_or(QList<LabelType>());
    }
    co_return labels;
}

QCoro::Task<> AiDetectorScreenState::loadPictureLabels()
{
    QPointer<AiDetectorScreenState> self(this);
    labelsLoading_ = true;
    emit labelsChanged();
    std::optional<QList<LabelType>> labels;
    try {
        labels = co_await fetchLabels();
    } catch (...) {
        debugPrint(QStringLiteral("[AiDetector] labels not loaded: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (labels) {
        setLabels(*labels);
        syncTrainLabelSelections(labels_);
    } else {
        setLabels({});
        selectedLabels_.clear();
        emit selectionChanged();
    }
    // The drafts can carry labels the server does not know (yet).
    loadPendingDrafts();
    labelsLoading_ = false;
    emit labelsChanged();
}

void AiDetectorScreenState::setLabels(QList<LabelType> labels)
{
    labels_ = std::move(labels);
    emit labelsChanged();
    emit selectionChanged();
    changed();
}

void AiDetectorScreenState::syncTrainLabelSelections(const QList<LabelType>& labels)
{
    QSet<QString> keys;
    for (const LabelType& l : labels)
        keys.insert(keyFor(l));
    selectedLabels_.removeIf([&keys](const QString& key) { return !keys.contains(key); });
    if (selectedLabels_.isEmpty() && !labels.isEmpty())
        selectedLabels_.append(keyFor(labels.first()));
    emit selectionChanged();
}

void AiDetectorScreenState::toggleLabel(const QString& key)
{
    if (!selectedLabels_.removeOne(key))
        selectedLabels_.append(key);
    emit selectionChanged();
}

QVariantList AiDetectorScreenState::labelsVariant() const
{
    QVariantList out;
    for (const LabelType& l : labels_)
        out.append(QVariantMap{{"label", l.label}, {"type", l.type}, {"key", keyFor(l)}});
    return out;
}

QVariantList AiDetectorScreenState::labelChips() const
{
    QVariantList out;
    QSet<QString> seen;
    for (const LabelType& l : labels_) {
        const QString key = keyFor(l);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString text = l.type.isEmpty() ? l.label : l.label + QStringLiteral(" (") + l.type + QLatin1Char(')');
        out.append(QVariantMap{{"key", key}, {"text", text}, {"selected", selectedLabels_.contains(key)}});
    }
    return out;
}

// --- catalog -----------------------------------------------------------------

QCoro::Task<> AiDetectorScreenState::loadModels()
{
    QPointer<AiDetectorScreenState> self(this);
    modelsLoading_ = true;
    modelsError_.reset();
    emit modelsChanged();
    std::optional<QList<AiModelOption>> models;
    try {
        const ApiResponse r = co_await ApiClient::request(QStringLiteral("/ai-models/catalog"));
        models = readAiModelCatalog(r.dataOrEmpty());
    } catch (...) {
        debugPrint(QStringLiteral("[AiDetector] catalog not loaded: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (models) {
        models_ = std::move(*models);
        const bool kept = selectedModelId_ && selectedModel();
        if (!kept)
            setSelectedModelId(models_.isEmpty() ? std::nullopt : std::optional<QString>(models_.first().modelId));
    } else {
        // The selection stays: "Start Training" then says the model is gone.
        models_.clear();
        modelsError_ = QStringLiteral("Failed to load AI models");
    }
    modelsLoading_ = false;
    emit modelsChanged();
    emit selectedModelChanged();
}

const AiModelOption* AiDetectorScreenState::selectedModel() const
{
    if (!selectedModelId_ || selectedModelId_->isEmpty())
        return nullptr;
    for (const AiModelOption& m : models_) {
        if (m.modelId == *selectedModelId_)
            return &m;
    }
    return nullptr;
}

void AiDetectorScreenState::setSelectedModelId(std::optional<QString> id)
{
    if (selectedModelId_ == id)
        return;
    selectedModelId_ = std::move(id);
    emit selectedModelChanged();
}

void AiDetectorScreenState::selectModel(const QString& modelId)
{
    if (modelsLoading_)
        return;
    setSelectedModelId(modelId.isEmpty() ? std::nullopt : std::optional<QString>(modelId));
}

QVariantList AiDetectorScreenState::modelItems() const
{
    QVariantList out{
        QVariantMap{{"value", QString()},
                    {"text", modelsLoading_ ? QStringLiteral("Loading models…") : QStringLiteral("Select a model")}}};
    for (const AiModelOption& m : models_)
        out.append(QVariantMap{{"value", m.modelId}, {"text", m.title()}});
    return out;
}

int AiDetectorScreenState::selectedModelIndex() const
{
    if (!selectedModelId_)
        return 0;
    for (qsizetype i = 0; i < models_.size(); ++i) {
        if (models_.at(i).modelId == *selectedModelId_)
            return int(i) + 1;
    }
    return 0;
}

QString AiDetectorScreenState::modelTitle() const
{
    const AiModelOption* m = selectedModel();
    return m ? m->title() : QString();
}

QVariantList AiDetectorScreenState::modelRows() const
{
    QVariantList rows;
    if (const AiModelOption* m = selectedModel()) {
        for (const auto& [caption, value] : m->detailRows())
            rows.append(QVariantMap{{"caption", caption}, {"value", value}});
    }
    return rows;
}

QVariantList AiDetectorScreenState::locationItems()
{
    return {QVariantMap{{"value", "cloud"}, {"text", "Cloud"}},
            QVariantMap{{"value", "local"}, {"text", "Local (edge device)"}}};
}

void AiDetectorScreenState::setTrainLocation(const QString& location)
{
    if (location != QLatin1String("cloud") && location != QLatin1String("local"))
        return;
    if (trainLocation_ == location)
        return;
    trainLocation_ = location;
    emit formChanged();
}

void AiDetectorScreenState::setNotes(const QString& notes)
{
    if (notes_ == notes)
        return;
    notes_ = notes;
    emit formChanged();
}

// --- training ----------------------------------------------------------------

void AiDetectorScreenState::setSubmitting(bool submitting)
{
    if (submitting_ == submitting)
        return;
    submitting_ = submitting;
    emit submittingChanged();
}

void AiDetectorScreenState::setTrainingStatus(std::optional<QString> text, bool failure)
{
    trainingStatus_ = std::move(text);
    trainingStatusIsFailure_ = failure;
    emit trainingStatusChanged();
}

void AiDetectorScreenState::submitTraining()
{
    spawnGuarded(submitTrainingNow(), QStringLiteral("ai_detector.train"));
}

Json AiDetectorScreenState::trainingBody(const AiModelOption& model) const
{
    Json labels = Json::array();
    Json selections = Json::array();
    QStringList sent;
    for (const QString& key : selectedLabels_) {
        const LabelType info = labelInfoFromKey(key);
        if (!info.label.isEmpty() && !sent.contains(info.label)) {
            sent << info.label;
            labels.push_back(aiDetectorStd(info.label));
        }
        selections.push_back(Json{{"label", aiDetectorStd(info.label)}, {"type", aiDetectorStd(info.type)}});
    }
    const QString notes = notes_.trimmed();
    return Json{
        {"modelId", aiDetectorStd(model.modelId)},
        {"labels", labels},
        {"trainLocation", aiDetectorStd(trainLocation_)},
        {"notes", notes.isEmpty() ? Json(nullptr) : Json(aiDetectorStd(notes))},
        {"clientApp", kClientApp},
        {"metadata",
         Json{{"labelSelections", selections.dump()},
              {"modelName", aiDetectorStd(model.modelName)},
              {"modelVersion", aiDetectorStd(model.modelVersion)},
              {"ui", kClientApp}}},
    };
}

QCoro::Task<QString> AiDetectorScreenState::postTraining(Json body)
{
    const SessionRecord session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString()).trimmed();
    if (userId.isEmpty())
        throw std::runtime_error("Missing user information");
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.query = {{QStringLiteral("userId"), userId}};
    options.body = std::move(body);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/ai-training/runs"), options);
    const Json data = r.dataOrEmpty();
    QString runId;
    for (const char* key : {"runId", "RunId"}) {
        const auto it = data.find(key);
        if (runId.isEmpty() && it != data.end())
            runId = nullableString(&*it).value_or(QString());
    }
    co_return runId;
}

QCoro::Task<> AiDetectorScreenState::submitTrainingNow()
{
    if (!selectedModelId_ || selectedModelId_->isEmpty()) {
        MessageService::show(QStringLiteral("Select a model first"));
        co_return;
    }
    if (selectedLabels_.isEmpty()) {
        MessageService::show(QStringLiteral("Select at least one label"));
        co_return;
    }
    const AiModelOption* model = selectedModel();
    if (!model) {
        MessageService::show(QStringLiteral("Selected model is no longer available"));
        co_return;
    }
    QPointer<AiDetectorScreenState> self(this);
    setSubmitting(true);
    setTrainingStatus(std::nullopt, false);
    std::optional<QString> runId;
    QString failure;
    try {
        runId = co_await postTraining(trainingBody(*model));
    } catch (const ApiException& e) {
        failure = e.toString();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (runId) {
        if (self)
            setTrainingStatus(runId->isEmpty() ? QStringLiteral("Training started.")
                                               : QStringLiteral("Training started. Run ID: ") + *runId,
                              false);
        MessageService::show(QStringLiteral("Training request submitted"));
    } else {
        if (self)
            setTrainingStatus(QStringLiteral("Failed to submit training request: ") + failure, true);
        MessageService::show(QStringLiteral("Training failed"));
    }
    if (self)
        setSubmitting(false);
}

}  // namespace casoru
