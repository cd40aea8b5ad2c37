#include "app/features/cameras/presentation/detector_run_card_state.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/cameras/domain/local_ai_model_runner.h"
#include "app/observability/message_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/faces/face_wait.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

// A failure of the card's own checks, shown as "Exception: <message>".
class DetectorRunCheckFailed : public std::runtime_error {
public:
    explicit DetectorRunCheckFailed(const QString& message)
        : std::runtime_error(("Exception: " + message).toStdString())
    {}
};

QString detectorCardErrorText(const std::exception_ptr& error)
{
    return describeException(error);
}

}  // namespace

DetectorRunCardState::DetectorRunCardState(QObject* parent) : QObject(parent) {}

DetectorRunCardState::~DetectorRunCardState()
{
    cancelActiveRunner();
    closeQuestion(false);
}

void DetectorRunCardState::setScreen(AiModelDetailScreenState* screen)
{
    if (screen_ == screen)
        return;
    if (screen_)
        screen_->disconnect(this);
    screen_ = screen;
    if (screen_)
        connect(screen_, &AiModelDetailScreenState::formChanged, this, &DetectorRunCardState::stateChanged);
    emit screenChanged();
    emit stateChanged();
}

QString DetectorRunCardState::scheduleText()
{
    return QStringLiteral("Schedule functionality coming soon.\n\nYou will be able to:\n- Set recurring schedules\n"
                          "- Define time windows\n- Set execution conditions");
}

QString DetectorRunCardState::serviceText()
{
    return QStringLiteral("Service options coming soon.\n\nYou will be able to:\n- Run continuously as background "
                          "service\n- Configure auto-restart\n- Set resource limits\n- Monitor service status");
}

bool DetectorRunCardState::canRun() const
{
    return screen_ && !screen_->selectedCameraIds().isEmpty();
}

QString DetectorRunCardState::labelKeyFromDetail(const CameraAiModelLabelDetailDto& label)
{
    if (!label.type.isEmpty() && !label.label.isEmpty())
        return label.type + QStringLiteral("::") + label.label;
    return label.labelId;
}

QStringList DetectorRunCardState::localCameraSources(const QList<CameraItem>& cameras)
{
    QStringList out;
    for (const CameraItem& c : cameras) {
        if (!c.isLocal())
            continue;
        QString source;
        if (c.localIndex)
            source = QString::number(*c.localIndex);
        else if (!c.localDeviceId.trimmed().isEmpty())
            source = c.localDeviceId.trimmed();
        else if (!c.localLabel.trimmed().isEmpty())
            source = c.localLabel.trimmed();
        if (!source.isEmpty() && !out.contains(source))
            out.append(source);
    }
    return out;
}

QCoro::Task<std::optional<QString>> DetectorRunCardState::resolveCameraSource(CameraAiModelAssignmentDetailsDto details,
                                                                              std::optional<CameraItem> camera,
                                                                              QString userId)
{
    const QString fromDetails = details.camera.streamUrl.trimmed();
    if (!fromDetails.isEmpty())
        co_return fromDetails;
    if (camera && camera->isLocal()) {
        if (!camera->localDeviceId.trimmed().isEmpty())
            co_return camera->localDeviceId.trimmed();
        if (!camera->localLabel.trimmed().isEmpty())
            co_return camera->localLabel.trimmed();
        co_return QStringLiteral("0");
    }
    if (camera && !userId.isEmpty()) {
        try {
            const QString url = (co_await CamerasService::streamUrl(userId, camera->id)).trimmed();
            if (!url.isEmpty())
                co_return url;
        } catch (...) {
            // No stream address: the camera adds no source.
        }
    }
    co_return std::nullopt;
}

void DetectorRunCardState::runNow()
{
    spawnGuarded(runDetectorNow(QPointer(this)), QStringLiteral("DetectorRunCardState::runNow"));
}

void DetectorRunCardState::cancelRun()
{
    if (activeRunner_)
        activeRunner_->cancel();
    closeQuestion(false);
    cancelling_ = true;
    status_ = QStringLiteral("Cancellation requested");
    emit stateChanged();
}

void DetectorRunCardState::cancelActiveRunner()
{
    if (!activeRunner_)
        return;
    activeRunner_->cancel();
    closeQuestion(false);
    cancelling_ = true;
    status_ = QStringLiteral("Runner cancelled");
    emit stateChanged();
}

void DetectorRunCardState::answerQuestion(bool run)
{
    closeQuestion(run);
}

void DetectorRunCardState::closeQuestion(bool answer)
{
    std::shared_ptr<FaceWaitSlot> slot = std::exchange(questionSlot_, nullptr);
    if (!slot)
        return;
    if (questionAnswer_)
        *questionAnswer_ = answer;
    questionAnswer_.reset();
    question_.clear();
    settleFaceWait(slot);
    emit stateChanged();
}

QCoro::Task<bool> DetectorRunCardState::ask(QString question)
{
    // A question still open belongs to an older run: it is answered no.
    closeQuestion(false);
    if (cancelling_)
        co_return false;
    auto slot = std::make_shared<FaceWaitSlot>();
    auto answer = std::make_shared<bool>(false);
    questionSlot_ = slot;
    questionAnswer_ = answer;
    question_ = question;
    emit stateChanged();
    co_await FaceWait(slot);
    const bool yes = *answer;
    co_return yes;
}

void DetectorRunCardState::handleStatus(const QString& text)
{
    status_ = text;
    emit stateChanged();
}

void DetectorRunCardState::appendOutput(const QString& text)
{
    output_ += text;
    if (output_.size() > kMaxOutputChars)
        output_.remove(0, output_.size() - kMaxOutputChars);
    outputShown_ = true;
    emit stateChanged();
}

QCoro::Task<> DetectorRunCardState::runDetectorNow(QPointer<DetectorRunCardState> self)
{
    if (!self || !self->screen_)
        co_return;
    AiModelDetailScreenState* screen = self->screen_;
    const QStringList selectedCameras = screen->selectedCameraIds();
    if (selectedCameras.isEmpty()) {
        MessageService::show(QStringLiteral("Select at least one camera to run"));
        co_return;
    }
    if (screen->selectedLabelKeys().isEmpty()) {
        MessageService::show(QStringLiteral("Select at least one label to run the detector"));
        co_return;
    }
    const quint64 mine = ++self->generation_;
    self->running_ = true;
    self->status_ = QStringLiteral("Initializing detector run...");
    self->error_.reset();
    self->output_.clear();
    self->outputShown_ = false;
    self->cancelling_ = false;
    emit self->stateChanged();

    const AiModelDto model = screen->model();
    const QList<CameraItem> allCameras = screen->allCameras();
    std::shared_ptr<LocalAiModelRunner> runner;
    bool cancelled = false;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString());
        if (userId.isEmpty())
            throw DetectorRunCheckFailed(QStringLiteral("Missing user information"));

        QList<CameraItem> cameras;
        for (const QString& id : selectedCameras) {
            for (const CameraItem& c : allCameras) {
                if (c.id == id) {
                    cameras.append(c);
                    break;
                }
            }
        }
        if (cameras.isEmpty())
            throw DetectorRunCheckFailed(QStringLiteral("None of the selected cameras could be resolved"));

        QList<QPair<QString, CameraItem>> keyed;
        for (const CameraItem& c : cameras) {
            const QString normalized = AiModelDetailScreenState::normalizeCameraId(c);
            bool seen = false;
            for (const QPair<QString, CameraItem>& k : keyed)
                seen = seen || k.first == normalized;
            if (!seen)
                keyed.append({normalized, c});
        }

        // Every camera's details are asked for together.
        std::vector<QCoro::Task<QList<CameraAiModelAssignmentDetailsDto>>> requests;
        for (const QPair<QString, CameraItem>& k : keyed)
            requests.push_back(CameraAiModelAssignmentsService::details(userId, k.first));
        std::exception_ptr firstError;
        QList<std::optional<CameraAiModelAssignmentDetailsDto>> chosen;
        QString notAssigned;
        for (int i = 0; i < static_cast<int>(requests.size()); ++i) {
            std::optional<CameraAiModelAssignmentDetailsDto> pick;
            try {
                const QList<CameraAiModelAssignmentDetailsDto> list = co_await requests[static_cast<size_t>(i)];
                for (const CameraAiModelAssignmentDetailsDto& d : list) {
                    const QString id = d.model ? d.model->id : QString();
                    if (id == model.id) {
                        pick = d;
                        break;
                    }
                }
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
            const CameraItem& camera = keyed.at(i).second;
            if (!pick && !camera.isLocal() && notAssigned.isEmpty())
                notAssigned = QStringLiteral("Model \"%1\" is not assigned to %2").arg(model.modelName, camera.name);
            chosen.append(pick);
        }
        if (firstError)
            std::rethrow_exception(firstError);
        if (!notAssigned.isEmpty())
            throw DetectorRunCheckFailed(notAssigned);

        QStringList sources;
        QStringList assignedKeys;
        QStringList matchingKeys;
        const QStringList selectedKeysAtStart =
            self ? self->screen_ ? self->screen_->selectedLabelKeys() : QStringList() : QStringList();
        for (int i = 0; i < keyed.size(); ++i) {
            if (!chosen.at(i))
                continue;
            const CameraAiModelAssignmentDetailsDto& details = *chosen.at(i);
            const std::optional<QString> source = co_await resolveCameraSource(details, keyed.at(i).second, userId);
            if (source && !source->isEmpty() && !sources.contains(*source))
                sources.append(*source);
            for (const CameraAiModelLabelDetailDto& l : details.labels) {
                const QString key = labelKeyFromDetail(l);
                if (key.isEmpty())
                    continue;
                if (!assignedKeys.contains(key))
                    assignedKeys.append(key);
                if (selectedKeysAtStart.contains(key) && !matchingKeys.contains(key))
                    matchingKeys.append(key);
            }
        }
        for (const QString& source : localCameraSources(cameras)) {
            if (!sources.contains(source))
                sources.append(source);
        }
        if (sources.isEmpty())
            throw DetectorRunCheckFailed(
                QStringLiteral("No camera streams or devices available for the selected cameras."));

        QStringList labelKeys = matchingKeys;
        if (labelKeys.isEmpty()) {
            labelKeys = self && self->screen_ ? self->screen_->selectedLabelKeys() : QStringList();
            if (labelKeys.isEmpty())
                labelKeys = assignedKeys;
        }
        if (labelKeys.isEmpty())
            throw DetectorRunCheckFailed(QStringLiteral("No labels available for this detector run."));

        // A cancel asked for while the run was still being prepared ends it
        // here: nothing is downloaded or started.
        if (!self || self->cancelling_) {
            cancelled = true;
        } else {
            QPointer<DetectorRunCardState> card = self;
            runner = std::make_shared<LocalAiModelRunner>(
                model, sources, labelKeys,
                [card](const QString& text) {
                    if (card)
                        card->handleStatus(text);
                },
                [card](const QString& text) {
                    if (card)
                        card->appendOutput(text);
                },
                [card](QString question) -> QCoro::Task<bool> {
                    return [](QPointer<DetectorRunCardState> c, QString q) -> QCoro::Task<bool> {
                        if (!c)
                            co_return false;
                        co_return co_await c->ask(std::move(q));
                    }(card, std::move(question));
                });
            self->activeRunner_ = runner;
            co_await runner->runDetectorRunners();
            cancelled = runner->isCancelled();
        }
        const QString done =
            cancelled ? QStringLiteral("Detector run cancelled") : QStringLiteral("Detector run completed");
        if (self) {
            self->status_ = done;
            emit self->stateChanged();
        }
        MessageService::show(done);
    } catch (...) {
        const QString text = detectorCardErrorText(std::current_exception());
        debugPrint(QStringLiteral("[Cameras] Detector run failed: ") + text);
        if (self) {
            self->error_ = text;
            // The error goes on a line of its own.
            if (!self->output_.isEmpty() && !self->output_.endsWith(QLatin1Char('\n')))
                self->output_ += QLatin1Char('\n');
            self->output_ += QStringLiteral("Error: ") + text;
            self->outputShown_ = true;
            emit self->stateChanged();
        }
        MessageService::show(QStringLiteral("Detector run failed"));
    }
    if (!self)
        co_return;
    if (runner && self->activeRunner_ == runner)
        self->activeRunner_.reset();
    // An older run ending leaves the newest one's state alone.
    if (self->generation_ == mine) {
        self->running_ = false;
        self->cancelling_ = false;
        self->closeQuestion(false);
        emit self->stateChanged();
    }
}

}  // namespace casoru
