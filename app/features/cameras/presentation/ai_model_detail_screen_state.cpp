/*
 * Drives the form that assigns one AI model to cameras. start launches separate loads for cameras,
 * hubs, connected people and labels, which may finish in any order; the camera load goes on to
 * fetch the assignments, count hub use and fill the form once. Setters and toggles edit the form,
 * and saveAssignment checks it, writes one assignment per chosen camera and reads the result back.
 * Assignments are keyed by a normalised camera id, a hash for local cameras, while the selection
 * holds the cameras' own ids, so code that crosses between them must convert. Coroutines hold the
 * object by QPointer and test it after waiting.
 */
#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"

#include <QCryptographicHash>
#include <QVariantMap>

#include <algorithm>

#include <exception>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/cameras/domain/local_webcams.h"
#include "app/observability/message_service.h"
#include "app/platform/platform_info.h"
#include "app/services/cameras/cameras_service.h"
#include "app/services/cameras/host_device_identity.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

namespace {

// An exception_ptr can be read only by rethrowing it, so it must not be null. Anything not derived
// from std::exception becomes "unknown error".
QString detailErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// An empty result means the session names no user, which the callers check for; an exception from
// the read passes through to them.
QCoro::Task<QString> detailUserId()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
}

// An id has to follow the four characters of the prefix: "hub:" alone is no hub mode, "hub:ab" is
// one, and mid(4) then gives "ab".
bool detailIsHubMode(const QString& mode)
{
    return mode.startsWith(QLatin1String("hub:")) && mode.size() > 4;
}

}  // namespace

AiModelDetailScreenState::AiModelDetailScreenState(QObject* parent) : QObject(parent) {}

void AiModelDetailScreenState::setModelJson(const QString& json)
{
    if (json == modelJson_)
        return;
    modelJson_ = json;
    // Parsing with exceptions off marks bad text as discarded; the model is then read from an
    // empty object instead of the call throwing.
    const Json parsed = Json::parse(json.toStdString(), nullptr, false);
    model_ = AiModelDto::fromMap(parsed.is_discarded() ? Json::object() : parsed);
    emit modelChanged();
}

void AiModelDetailScreenState::setModel(const AiModelDto& model)
{
    model_ = model;
    // Rewritten from the model so that the JSON form and model_ stay in step whichever setter was
    // used.
    modelJson_ = QString::fromStdString(model.toMap().dump());
    emit modelChanged();
}

void AiModelDetailScreenState::setUnavailableCameraIds(const QStringList& ids)
{
    if (ids == unavailable_)
        return;
    unavailable_ = ids;
    changed();
}

QVariantList AiModelDetailScreenState::infoRows() const
{
    auto row = [](const QString& title, const QString& value) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
    };
    auto orNa = [](const std::optional<QString>& v) { return v && !v->isEmpty() ? *v : QStringLiteral("N/A"); };
    QVariantList rows{row(QStringLiteral("Model Name"), model_.modelName),
                      row(QStringLiteral("Version"), orNa(model_.version)),
                      row(QStringLiteral("Type"), orNa(model_.modelType))};
    // The note has a row only when there is text, while version and type keep their rows and show
    // "N/A".
    if (model_.note && !model_.note->isEmpty())
        rows.append(row(QStringLiteral("Note"), *model_.note));
    return rows;
}

// An empty text means that the model has a runner for this platform and there is nothing to tell.
QString AiModelDetailScreenState::localRunNote() const
{
    const QString os = platformName();
    if (!model_.runnersFor(os).isEmpty())
        return {};
    return QStringLiteral("No runner is published for %1: this model cannot run on this computer.").arg(os);
}

// Cuts the 32 hex digits of an MD5 into groups of 8, 4, 4, 4 and 12, the layout of a UUID. Saved
// assignments of local cameras are found by this value, so another hash or layout would lose them.
QString AiModelDetailScreenState::hashCameraId(const QString& id)
{
    // Empty stays empty rather than becoming the hash of nothing, so refreshAssignments can still
    // skip such a camera.
    if (id.isEmpty())
        return id;
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5).toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
        hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

// Takes the camera and not an id, because only the camera tells whether to hash; hashing an id
// that is already normalised would give a different one.
QString AiModelDetailScreenState::normalizeCameraId(const CameraItem& camera)
{
    return camera.isLocal() ? hashCameraId(camera.id) : camera.id;
}

// For example the label "Alice" of type "FACE" reads "Alice (face)", and one with both fields
// empty reads "Unnamed (unknown)".
QString AiModelDetailScreenState::labelDisplay(const LabelType& label)
{
    const QString name = label.label.isEmpty() ? QStringLiteral("Unnamed") : label.label;
    const QString type = label.type.isEmpty() ? QStringLiteral("unknown") : label.type.toLower();
    return name + QStringLiteral(" (") + type + QLatin1Char(')');
}

// Prefers the explicit label and type; if either is empty, both are taken from labelId, and the
// placeholders serve when that is empty too.
LabelType AiModelDetailScreenState::labelTypeFromAssignment(const CameraAiModelAssignmentLabel& label)
{
    if (!label.label.isEmpty() && !label.type.isEmpty())
        return {label.label, label.type};
    if (!label.labelId.isEmpty()) {
        // The type stands before the first "::" and the rest is the name, put together again if it
        // holds the separator: "face::a::b" gives the name "a::b" and type "face". "face" alone
        // gives "Unnamed". The split of a non-empty text has at least one part, so takeFirst has
        // something to take.
        QStringList parts = label.labelId.split(QStringLiteral("::"));
        const QString type = parts.takeFirst();
        return {parts.isEmpty() ? QStringLiteral("Unnamed") : parts.join(QStringLiteral("::")), type};
    }
    return {QStringLiteral("Unnamed"), QStringLiteral("unknown")};
}

// Text that is no whole number, or too large for 64 bits, gives the default; the result is then
// raised to the minimum, so "-5" ends as kMinimumCooldown.
qint64 AiModelDetailScreenState::cooldownFromText(const QString& text)
{
    bool ok = false;
    qint64 seconds = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        seconds = kDefaultCooldown;
    return std::max(seconds, kMinimumCooldown);
}

std::optional<CameraItem> AiModelDetailScreenState::cameraByNormalizedId(const QString& id) const
{
    for (const CameraItem& c : allCameras()) {
        if (normalizeCameraId(c) == id)
            return c;
    }
    return std::nullopt;
}

QString AiModelDetailScreenState::actualCameraIdFromNormalized(const QString& id) const
{
    const std::optional<CameraItem> camera = cameraByNormalizedId(id);
    // An id that matches no loaded camera is handed back unchanged rather than dropped.
    return camera ? camera->id : id;
}

// Walks the loaded cameras, not the selection, so a selected id whose camera is not loaded does
// not count as local.
bool AiModelDetailScreenState::hasLocalSelection() const
{
    for (const CameraItem& c : allCameras()) {
        if (c.isLocal() && selectedCameras_.contains(c.id))
            return true;
    }
    return false;
}

// The answer decides in saveAssignment between updating and creating. Of several assignments for
// one camera, the first is the one that counts.
std::optional<QString> AiModelDetailScreenState::assignmentIdForCamera(const QString& normalizedId) const
{
    for (const auto& [cameraId, list] : modelAssignments_) {
        if (cameraId == normalizedId && !list.isEmpty())
            return list.first().id;
    }
    return std::nullopt;
}

// Follows the order of labels_, not the order of selection, and leaves out a selected key for
// which no label is loaded.
QList<CameraAiModelAssignmentLabel> AiModelDetailScreenState::composeLabelPayload() const
{
    QList<CameraAiModelAssignmentLabel> out;
    for (const LabelType& l : labels_) {
        const QString key = labelKey(l);
        if (selectedLabels_.contains(key))
            out.append({l.label, l.type, key});
    }
    return out;
}

QVariantList AiModelDetailScreenState::camerasVariant() const
{
    QVariantList out;
    for (const CameraItem& c : allCameras()) {
        // Only cameras that are not local can be unavailable. That state takes the subtitle ahead
        // of the camera's own label, and the label goes ahead of the general "Local camera".
        const bool unavailable = !c.isLocal() && unavailable_.contains(c.id);
        QString subtitle;
        if (unavailable)
            subtitle = QStringLiteral("Not available (stream failed)");
        else if (!c.localLabel.isEmpty())
            subtitle = QStringLiteral("Label: ") + c.localLabel;
        else if (c.isLocal())
            subtitle = QStringLiteral("Local camera");
        out.append(QVariantMap{{QStringLiteral("id"), c.id},
                               {QStringLiteral("name"), c.name},
                               {QStringLiteral("local"), c.isLocal()},
                               {QStringLiteral("subtitle"), subtitle},
                               {QStringLiteral("enabled"), !unavailable},
                               {QStringLiteral("selected"), selectedCameras_.contains(c.id)}});
    }
    return out;
}

QVariantList AiModelDetailScreenState::labelsVariant() const
{
    QVariantList out;
    for (const LabelType& l : labels_) {
        const QString key = labelKey(l);
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("display"), labelDisplay(l)},
                               {QStringLiteral("selected"), selectedLabels_.contains(key)}});
    }
    return out;
}

QVariantList AiModelDetailScreenState::connectionsVariant() const
{
    QVariantList out;
    for (const ConnectionListItem& c : connections_) {
        out.append(QVariantMap{{QStringLiteral("userId"), c.user.userId},
                               {QStringLiteral("name"), c.user.displayName()},
                               {QStringLiteral("selected"), selectedRecipients_.contains(c.user.userId)}});
    }
    return out;
}

void AiModelDetailScreenState::setPush(bool on)
{
    // Passing on real changes only keeps a bound control that writes its value back from setting
    // off another round of updates; the setters below do the same.
    if (on != push_) {
        push_ = on;
        changed();
    }
}
void AiModelDetailScreenState::setEmail(bool on)
{
    if (on != email_) {
        email_ = on;
        changed();
    }
}
void AiModelDetailScreenState::setSms(bool on)
{
    if (on != sms_) {
        sms_ = on;
        changed();
    }
}
void AiModelDetailScreenState::setCooldownText(const QString& text)
{
    if (text != cooldownText_) {
        // Kept exactly as typed, so a half-entered number is not corrected under the cursor;
        // saveAssignment turns it into seconds.
        cooldownText_ = text;
        changed();
    }
}

QVariantList AiModelDetailScreenState::modeOptions() const
{
    // One selected local camera disables the cloud and the hub entries together; only "local" is
    // left enabled.
    const bool local = hasLocalSelection();
    auto option = [](const QString& value, const QString& text, bool enabled) {
        return QVariantMap{
            {QStringLiteral("value"), value}, {QStringLiteral("text"), text}, {QStringLiteral("enabled"), enabled}};
    };
    QVariantList out{option(QStringLiteral("local"), QStringLiteral("Local"), true),
                     option(QStringLiteral("cloud"),
                            local ? QStringLiteral("Cloud (disabled for local cameras)") : QStringLiteral("Cloud"),
                            !local)};
    // "local" and "cloud" are in the list from the start, so only a hub mode still has to be found
    // among the loaded hubs.
    bool currentListed = !detailIsHubMode(executionMode_);
    for (const HubDevice& hub : hubs_) {
        const QString value = QStringLiteral("hub:") + hub.id;
        const int count = hubCounts_.value(hub.id, 0);
        const bool current = value == executionMode_;
        currentListed = currentListed || current;
        // The hub in use is not treated as full, so a form already set to it keeps it enabled at
        // the limit, unless a local camera is selected. A hub without a count stands at 0.
        const bool full = count >= kHubLimit && !current;
        const QString text = full ? QStringLiteral("Hub: %1 (limit %2 reached)").arg(hub.deviceName).arg(kHubLimit)
                                  : QStringLiteral("Hub: %1 (%2/%3)").arg(hub.deviceName).arg(count).arg(kHubLimit);
        out.append(option(value, text, !local && !full));
    }
    // A saved hub that is not listed (not loaded, or removed since) stays the
    // mode; the entry shows it without offering it.
    if (!currentListed)
        out.append(option(executionMode_, QStringLiteral("Hub: %1 (unavailable)").arg(executionMode_.mid(4)), false));
    return out;
}

// The index refers to the order modeOptions gives at this moment, and a mode not in it falls back
// to 0, the "Local" entry.
int AiModelDetailScreenState::modeIndex() const
{
    const QVariantList options = modeOptions();
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).toMap().value(QStringLiteral("value")).toString() == executionMode_)
            return i;
    }
    return 0;
}

QString AiModelDetailScreenState::modeHint() const
{
    // A local selection is tested first, so its hint replaces the hub hint even while a hub mode
    // is set.
    if (hasLocalSelection())
        return QStringLiteral("Cloud execution is disabled while local cameras are selected.");
    if (executionMode_.startsWith(QLatin1String("hub:")))
        return QStringLiteral("Hub limit is 5 assignments per hub.");
    return {};
}

void AiModelDetailScreenState::toggleCamera(const QString& cameraId)
{
    const QList<CameraItem> cameras = allCameras();
    auto it = std::find_if(cameras.begin(), cameras.end(), [&](const CameraItem& c) { return c.id == cameraId; });
    if (it == cameras.end())
        return;
    // Deselecting comes before the availability test, so a camera whose stream failed can still be
    // taken out of the selection, though not added to it.
    if (selectedCameras_.contains(cameraId)) {
        selectedCameras_.removeAll(cameraId);
    } else {
        if (!it->isLocal() && unavailable_.contains(cameraId))
            return;
        selectedCameras_.append(cameraId);
        // Cloud mode cannot serve a local camera, so adding one moves the form to local mode, as
        // saveAssignment would refuse the pair.
        if (it->isLocal() && executionMode_ == QLatin1String("cloud"))
            executionMode_ = QStringLiteral("local");
    }
    changed();
}

void AiModelDetailScreenState::toggleLabel(const QString& key)
{
    if (selectedLabels_.contains(key))
        selectedLabels_.removeAll(key);
    else
        selectedLabels_.append(key);
    changed();
}

void AiModelDetailScreenState::toggleRecipient(const QString& userId)
{
    if (selectedRecipients_.contains(userId))
        selectedRecipients_.removeAll(userId);
    else
        selectedRecipients_.append(userId);
    changed();
}

void AiModelDetailScreenState::chooseMode(const QString& value)
{
    // The same rule that greys out these entries in modeOptions, applied again because the value
    // comes from the caller and not necessarily from an enabled entry.
    if (hasLocalSelection() && (value == QLatin1String("cloud") || value.startsWith(QLatin1String("hub:"))))
        return;
    for (const QVariant& o : modeOptions()) {
        const QVariantMap option = o.toMap();
        if (option.value(QStringLiteral("value")).toString() == value) {
            if (!option.value(QStringLiteral("enabled")).toBool() && value != executionMode_)
                return;
            break;
        }
    }
    if (value == executionMode_)
        return;
    executionMode_ = value;
    changed();
}

void AiModelDetailScreenState::computeHubCounts()
{
    // Called after the hubs and again after the assignments have loaded, since either may come
    // last; without hubs there is no entry to show a count in.
    if (hubs_.isEmpty())
        return;
    QMap<QString, int> counts;
    // Goes through the assignments of all models, not just this one, because they share a hub's
    // limit. Three assignments with the mode "hub:h1" give "h1" a count of 3; operator[] starts a
    // new hub at 0.
    for (const auto& [cameraId, list] : allAssignments_) {
        for (const CameraAiModelAssignmentDto& a : list) {
            if (detailIsHubMode(a.executionMode))
                ++counts[a.executionMode.mid(4)];
        }
    }
    hubCounts_ = counts;
    changed();
}

void AiModelDetailScreenState::prefillAssignmentForm()
{
    // Filled once, so that a later refresh does not overwrite what the user has changed since;
    // saveAssignment resets the flag after a successful save.
    if (prefilled_)
        return;
    QStringList cameras;
    std::optional<QString> mode;
    bool push = false, email = false, sms = false;
    QStringList recipients;
    QStringList keys;
    std::optional<qint64> cooldown;
    // Several assignments are folded into one form: the first mode and the first positive cooldown
    // win, a channel is on if any assignment has it on, and recipients and labels are joined
    // without repeats. With push on for one camera and off for another, the form shows push on.
    for (const auto& [normalized, list] : modelAssignments_) {
        if (list.isEmpty())
            continue;
        // The list is keyed by normalised ids but the selection needs the cameras' own, so a local
        // camera's hash is turned back here.
        const QString id = actualCameraIdFromNormalized(normalized);
        if (!id.isEmpty() && !cameras.contains(id))
            cameras.append(id);
        for (const CameraAiModelAssignmentDto& a : list) {
            if (!mode)
                mode = a.executionMode;
            push = push || a.notificationChannels.push;
            email = email || a.notificationChannels.email;
            sms = sms || a.notificationChannels.sms;
            for (const QString& r : a.notificationRecipients) {
                if (!recipients.contains(r))
                    recipients.append(r);
            }
            for (const CameraAiModelAssignmentLabel& l : a.labels) {
                const QString key = labelKey(labelTypeFromAssignment(l));
                if (!keys.contains(key))
                    keys.append(key);
            }
            if (!cooldown && a.notificationCooldownSeconds > 0)
                cooldown = a.notificationCooldownSeconds;
        }
    }
    // Without an assignment the form keeps its values and prefilled_ stays false, so a later
    // refresh can still fill it.
    if (cameras.isEmpty())
        return;
    selectedCameras_ = cameras;
    selectedLabels_ = keys;
    selectedRecipients_ = recipients;
    push_ = push;
    email_ = email;
    sms_ = sms;
    if (mode)
        executionMode_ = *mode;
    cooldownSeconds_ = cooldown.value_or(kDefaultCooldown);
    cooldownText_ = QString::number(cooldownSeconds_);
    prefilled_ = true;
    changed();
}

void AiModelDetailScreenState::componentComplete()
{
    start();
}

void AiModelDetailScreenState::start()
{
    // Lets start be called both by hand and by componentComplete without running the loads twice.
    if (started_)
        return;
    started_ = true;
    spawnGuarded(loadCameras(QPointer(this)), QStringLiteral("AiModelDetailScreenState::loadCameras"));
    spawnGuarded(loadHubs(QPointer(this)), QStringLiteral("AiModelDetailScreenState::loadHubs"));
    spawnGuarded(loadConnections(QPointer(this)), QStringLiteral("AiModelDetailScreenState::loadConnections"));
    spawnGuarded(loadLabels(QPointer(this)), QStringLiteral("AiModelDetailScreenState::loadLabels"));
}

QCoro::Task<> AiModelDetailScreenState::loadCameras(QPointer<AiModelDetailScreenState> self)
{
    if (!self)
        co_return;
    self->camerasLoading_ = true;
    self->changed();
    try {
        const QString userId = co_await detailUserId();
        const QList<CameraItem> cameras = co_await CamerasService::list(userId);
        if (!self)
            co_return;
        QList<CameraItem> saved;
        QList<CameraItem> savedLocal;
        for (const CameraItem& c : cameras)
            (c.isLocal() ? savedLocal : saved).append(c);
        // The webcams the cameras screen shows as this computer's own: the
        // saved ones hosted here or matching an attached webcam, as the
        // webcam owner lists them (a synthetic webcam included). Another
        // computer's webcams are not run from here.
        const QList<CameraItem> detected =
            co_await LocalWebcams::detectWith(ServiceRegistry::current().get<peer::CameraProvider>());
        if (!self)
            co_return;
        const LocalWebcams::Split split = LocalWebcams::split(savedLocal, detected, HostDeviceIdentity::deviceId());
        const QList<CameraItem> local = LocalWebcams::filterSaved(split.own, detected);
        // Both lists are set together after the last wait, so the form does not show the saved
        // cameras without the local ones.
        self->savedCameras_ = saved;
        self->localCameras_ = local;
        self->camerasLoading_ = false;
        self->changed();
    } catch (...) {
        // Covers reading the user, listing and detecting alike. The earlier camera lists stay, and
        // the assignments are not asked for, since they need a fresh list.
        debugPrint(QStringLiteral("[AIModelDetail] Failed to load cameras: ") +
                   detailErrorText(std::current_exception()));
        if (self) {
            self->camerasLoading_ = false;
            self->changed();
        }
        co_return;
    }
    // Outside the try, so trouble with the assignments is not reported as a failure to load
    // cameras.
    co_await refreshAssignments(self);
}

QCoro::Task<> AiModelDetailScreenState::refreshAssignments(QPointer<AiModelDetailScreenState> self)
{
    if (!self)
        co_return;
    const QString userId = co_await detailUserId();
    if (!self || userId.isEmpty())
        co_return;
    // The service is asked by normalised id, once per id: empty ones are skipped and cameras that
    // share one count once.
    QStringList ids;
    for (const CameraItem& c : self->allCameras()) {
        const QString id = normalizeCameraId(c);
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty()) {
        self->modelAssignments_.clear();
        self->changed();
        co_return;
    }
    // A QCoro task starts running when it is created, so the requests are under way together and
    // the loop further down only collects them.
    std::vector<QCoro::Task<QList<CameraAiModelAssignmentDto>>> requests;
    for (const QString& id : ids) {
        // The values go in as parameters, which are copied into the coroutine's frame. Captures
        // would belong to the temporary lambda, which is gone before the coroutine resumes.
        requests.push_back([](QString userId, QString id) -> QCoro::Task<QList<CameraAiModelAssignmentDto>> {
            try {
                co_return co_await CameraAiModelAssignmentsService::list(userId, id);
            } catch (...) {
                // A camera whose assignments cannot be read counts as having none.
                co_return QList<CameraAiModelAssignmentDto>{};
            }
        }(userId, id));
    }
    QList<QPair<QString, QList<CameraAiModelAssignmentDto>>> all;
    // Awaited in the order of creation, so that ids.at(i) matches the request at i, whichever
    // answer came first.
    for (int i = 0; i < static_cast<int>(requests.size()); ++i)
        all.append({ids.at(i), co_await requests[static_cast<size_t>(i)]});
    if (!self)
        co_return;
    // A camera without an assignment of this model keeps an entry with an empty list, which is why
    // readers of modelAssignments_ test for empty lists.
    QList<QPair<QString, QList<CameraAiModelAssignmentDto>>> mine;
    for (const auto& [id, list] : all) {
        QList<CameraAiModelAssignmentDto> ofModel;
        for (const CameraAiModelAssignmentDto& a : list) {
            if (a.modelId == self->model_.id)
                ofModel.append(a);
        }
        mine.append({id, ofModel});
    }
    self->allAssignments_ = all;
    self->modelAssignments_ = mine;
    // Has to follow the two assignments above: the hub counts read allAssignments_ and the form is
    // filled from modelAssignments_.
    self->computeHubCounts();
    self->prefillAssignmentForm();
    self->changed();
}

QCoro::Task<> AiModelDetailScreenState::loadHubs(QPointer<AiModelDetailScreenState> self)
{
    try {
        const QString userId = co_await detailUserId();
        if (!self || userId.isEmpty())
            co_return;
        const QList<HubDevice> hubs = co_await HubDevicesService::list();
        if (!self)
            co_return;
        self->hubs_ = hubs;
        // Needed when the assignments arrived first: their own call found no hubs and returned
        // without counting.
        self->computeHubCounts();
        self->changed();
    } catch (...) {
        // Without hubs the drop-down offers none.
    }
}

QCoro::Task<> AiModelDetailScreenState::loadConnections(QPointer<AiModelDetailScreenState> self)
{
    if (!self)
        co_return;
    self->connectionsLoading_ = true;
    // Clears the error of an earlier attempt, so that it does not stand beside the new loading
    // state.
    self->connectionsError_.reset();
    self->changed();
    const QString userId = co_await detailUserId();
    if (!self)
        co_return;
    if (userId.isEmpty()) {
        self->connectionsError_ = QStringLiteral("Missing user");
    } else {
        try {
            const QList<ConnectionListItem> people = co_await ConnectionsApi::list(QStringLiteral("connected"));
            if (!self)
                co_return;
            self->connections_ = people;
        } catch (...) {
            if (!self)
                co_return;
            // Only the error is set; the people loaded before, if any, stay in the list.
            self->connectionsError_ = QStringLiteral("Failed to load connected people");
        }
    }
    self->connectionsLoading_ = false;
    self->changed();
}

QCoro::Task<> AiModelDetailScreenState::loadLabels(QPointer<AiModelDetailScreenState> self)
{
    try {
        const QString userId = co_await detailUserId();
        if (!self || userId.isEmpty())
            co_return;
        const QList<LabelType> labels = co_await PicturesService::getLabelsTypes(userId);
        if (!self)
            co_return;
        // Replaces the list only after a full answer. Selected keys are kept separately and come
        // to show as selected once their labels are here, so the form may be filled before or
        // after this.
        self->labels_ = labels;
        self->changed();
    } catch (...) {
        debugPrint(QStringLiteral("[AIModelDetail] Failed to load labels: ") +
                   detailErrorText(std::current_exception()));
    }
}

void AiModelDetailScreenState::save()
{
    spawnGuarded(saveAssignment(QPointer(this)), QStringLiteral("AiModelDetailScreenState::save"));
}

QCoro::Task<> AiModelDetailScreenState::saveAssignment(QPointer<AiModelDetailScreenState> self)
{
    if (!self || self->saving_)
        co_return;
    const QString userId = co_await detailUserId();
    // Tested again because two calls can both pass the first test while the user id is being read.
    // From here to the line that sets saving_ nothing suspends, so only one goes on.
    if (!self || self->saving_)
        co_return;
    if (userId.isEmpty()) {
        MessageService::show(QStringLiteral("Missing user information"));
        co_return;
    }
    const QList<CameraAiModelAssignmentLabel> labels = self->composeLabelPayload();
    QStringList labelTexts;
    for (const CameraAiModelAssignmentLabel& l : labels)
        labelTexts.append(l.labelId);
    debugPrint(QStringLiteral("[AIModelDetail] Saving assignment with %1 labels: %2")
                   .arg(labels.size())
                   .arg(labelTexts.join(QStringLiteral(", "))));
    debugPrint(QStringLiteral("[AIModelDetail] Selected cameras: ") +
               self->selectedCameras_.join(QStringLiteral(", ")));
    debugPrint(QStringLiteral("[AIModelDetail] Selected label keys: ") +
               self->selectedLabels_.join(QStringLiteral(", ")));
    if (labels.isEmpty()) {
        MessageService::show(QStringLiteral("Select at least one label"));
        co_return;
    }
    // Selected ids without a loaded camera are left out, so a selection made up only of such ids
    // is refused like an empty one.
    QList<CameraItem> chosen;
    const QList<CameraItem> cameras = self->allCameras();
    for (const QString& id : self->selectedCameras_) {
        auto it = std::find_if(cameras.begin(), cameras.end(), [&](const CameraItem& c) { return c.id == id; });
        if (it != cameras.end())
            chosen.append(*it);
    }
    if (chosen.isEmpty()) {
        MessageService::show(QStringLiteral("Select at least one camera"));
        co_return;
    }
    const QString mode = self->executionMode_;
    const bool anyLocal = std::any_of(chosen.begin(), chosen.end(), [](const CameraItem& c) { return c.isLocal(); });
    // Tested on the cameras about to be saved, since the mode may come from a stored assignment
    // and not from chooseMode.
    if (mode == QLatin1String("cloud") && anyLocal) {
        MessageService::show(QStringLiteral("Cloud execution is not supported for local cameras"));
        co_return;
    }
    if (mode.startsWith(QLatin1String("hub:"))) {
        int added = 0;
        for (const CameraItem& c : chosen) {
            if (!self->assignmentIdForCamera(normalizeCameraId(c)))
                ++added;
        }
        if (self->hubCounts_.value(mode.mid(4), 0) + added > kHubLimit) {
            MessageService::show(QStringLiteral("Hub capacity reached (limit 5)."));
            co_return;
        }
    }
    self->saving_ = true;
    // The text becomes a number only now: "abc" saves the default, and a value below the minimum
    // saves the minimum.
    self->cooldownSeconds_ = cooldownFromText(self->cooldownText_);
    self->changed();

    // Holds what the chosen cameras have in common; the loop copies it and adds the camera id, so
    // the form is read once, before the requests are awaited.
    CameraAiModelAssignmentFields base;
    base.executionMode = mode;
    base.labels = labels;
    base.modelId = self->model_.id;
    base.modelName = self->model_.modelName;
    base.modelVersion = self->model_.version;
    base.notificationChannels = {self->push_, self->email_, self->sms_};
    base.notificationCooldownSeconds = self->cooldownSeconds_;
    base.notificationRecipients = self->selectedRecipients_;
    base.userId = userId;
    std::vector<QCoro::Task<>> requests;
    for (const CameraItem& c : chosen) {
        CameraAiModelAssignmentFields fields = base;
        fields.cameraId = normalizeCameraId(c);
        // Looked up by the normalised id, the key under which refreshAssignments stored the list.
        const std::optional<QString> existing = self->assignmentIdForCamera(fields.cameraId);
        // As in refreshAssignments, the values travel as parameters, and the requests run side by
        // side from here on.
        requests.push_back([](std::optional<QString> existing, CameraAiModelAssignmentFields fields) -> QCoro::Task<> {
            if (existing)
                co_await CameraAiModelAssignmentsService::update(*existing, std::move(fields));
            else
                co_await CameraAiModelAssignmentsService::create(std::move(fields));
        }(existing, std::move(fields)));
    }
    // Awaits the remaining requests after a failure too, so one camera's error does not cut off
    // the others. Only the first error is shown, and what was written for other cameras stays
    // written.
    std::exception_ptr firstError;
    for (auto& request : requests) {
        try {
            co_await request;
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError) {
        const QString text = detailErrorText(firstError);
        MessageService::show(QStringLiteral("Failed to save assignment: ") + text);
        debugPrint(QStringLiteral("[AIModelDetail] Save assignment error: ") + text);
    } else {
        MessageService::show(QStringLiteral("Assignments updated"));
        if (self) {
            // Lets the refresh fill the form again from what the service now holds, which also
            // shows the cooldown as saved. After a failure the flag stays as it was and the user's
            // entries are not replaced.
            self->prefilled_ = false;
            co_await refreshAssignments(self);
        }
    }
    if (self) {
        // Reset only after the refresh above, so another save cannot start while the form is being
        // filled again.
        self->saving_ = false;
        self->changed();
    }
}

}  // namespace casoru
