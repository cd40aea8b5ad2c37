#include "app/features/devices/presentation/voicehub_actions_screen_state.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

using jsonread::firstPresent;

using Json = VoiceHubActionsScreenState::Json;

bool voiceHubIsTrue(const Json* value)
{
    return value && value->is_boolean() && value->get<bool>();
}

QCoro::Task<QString> userId()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
}

QString metricOf(const Json& rule)
{
    const Json* condition = firstPresent(rule, {"condition", "Condition"});
    return condition ? model_json::firstText(*condition, {"metric", "Metric"}).value_or(QString()) : QString();
}

// A rules answer that cannot be read fails as a whole.
struct UnreadableRules : std::runtime_error {
    UnreadableRules() : std::runtime_error("voice hub rules of the wrong type") {}
};

}  // namespace

VoiceHubActionsScreenState::VoiceHubActionsScreenState(QObject* parent) : QObject(parent) {}

Json VoiceHubActionsScreenState::errorRule(bool enabled)
{
    return Json{{"id", kErrorRuleId},
                {"name", "Notify on error"},
                {"enabled", enabled},
                {"condition", {{"metric", "errored"}, {"operator", "isTrue"}}},
                {"actions", {{"notify", true}}},
                {"cooldownSeconds", 300}};
}

QList<Json> VoiceHubActionsScreenState::rulesToWrite(const QList<Json>& read, bool notifyOnErrors)
{
    QList<Json> out;
    bool placed = false;
    for (const Json& rule : read) {
        if (!rule.is_object() || metricOf(rule) != QLatin1String("errored")) {
            out.append(rule);
            continue;
        }
        if (!placed)
            out.append(errorRule(notifyOnErrors));
        placed = true;
    }
    if (!placed)
        out.append(errorRule(notifyOnErrors));
    return out;
}

double VoiceHubActionsScreenState::volumeOf(const Json* value)
{
    if (!value || !value->is_number())
        return 80;
    return std::clamp(value->get<double>(), 0.0, 100.0);
}

QVariantList VoiceHubActionsScreenState::hubs() const
{
    QVariantList out;
    for (const Hub& h : hubs_)
        out.append(QVariantMap{{QStringLiteral("id"), h.id}, {QStringLiteral("name"), h.name}});
    return out;
}

QString VoiceHubActionsScreenState::volumeText() const
{
    return QString::number(static_cast<long long>(std::round(volume_))) + QLatin1Char('%');
}

void VoiceHubActionsScreenState::setVolume(double volume)
{
    volume = std::clamp(volume, 0.0, 100.0);
    if (volume == volume_ && settingsChanged_)
        return;
    volume_ = volume;
    settingsChanged_ = true;
    ++settingsSerial_;
    emit changed();
}

void VoiceHubActionsScreenState::setMuted(bool muted)
{
    if (muted == muted_ && settingsChanged_)
        return;
    muted_ = muted;
    settingsChanged_ = true;
    ++settingsSerial_;
    emit changed();
}

void VoiceHubActionsScreenState::setRulesEnabled(bool on)
{
    rulesEnabled_ = on;
    rulesChanged_ = true;
    ++rulesSerial_;
    emit changed();
}

void VoiceHubActionsScreenState::setNotifyOnErrors(bool on)
{
    notifyOnErrors_ = on;
    rulesChanged_ = true;
    ++rulesSerial_;
    emit changed();
}

void VoiceHubActionsScreenState::editWakeWord(const QString& text)
{
    wakeWord_ = text;
    ++settingsSerial_;
    if (!settingsChanged_) {
        settingsChanged_ = true;
        emit changed();
    }
}

void VoiceHubActionsScreenState::editSayText(const QString& text)
{
    sayText_ = text;
}

// --- opening and reading ----------------------------------------------------------------------

void VoiceHubActionsScreenState::loadDevices()
{
    spawnGuarded(loadDevicesNow(), QStringLiteral("voiceHub.devices"));
}

QCoro::Task<> VoiceHubActionsScreenState::loadDevicesNow()
{
    return doLoadDevices(QPointer(this));
}

void VoiceHubActionsScreenState::open(const QVariant& arguments)
{
    spawnGuarded(openNow(arguments), QStringLiteral("voiceHub.open"));
}

QCoro::Task<> VoiceHubActionsScreenState::openNow(const QVariant& arguments)
{
    if (opened_)
        return []() -> QCoro::Task<> { co_return; }();
    opened_ = true;
    const std::optional<QVariantMap> args = routeArgumentMap(arguments);
    const QVariant id = args ? args->value(QStringLiteral("voiceHubId")) : QVariant();
    if (!id.isValid() || id.isNull())
        return []() -> QCoro::Task<> { co_return; }();
    selectedId_ = id.toString();
    emit changed();
    return doLoadSettings(QPointer(this));
}

void VoiceHubActionsScreenState::selectHub(const QString& id)
{
    if (!selectedId_.isEmpty() || id.isEmpty())
        return;
    selectedId_ = id;
    emit changed();
    spawnGuarded(doLoadSettings(QPointer(this)), QStringLiteral("voiceHub.settings"));
}

QCoro::Task<> VoiceHubActionsScreenState::loadSettingsNow()
{
    return doLoadSettings(QPointer(this));
}

QCoro::Task<> VoiceHubActionsScreenState::loadRulesNow()
{
    return doLoadRules(QPointer(this));
}

QCoro::Task<> VoiceHubActionsScreenState::doLoadDevices(QPointer<VoiceHubActionsScreenState> self)
{
    std::optional<QList<Json>> rows;
    try {
        const QString user = co_await userId();
        auto task = ApiClient::getVoiceHubsByUser(user);
        rows = co_await task;
    } catch (...) {
        // The dropdown keeps what it offered; the REST client speaks for the network.
        rows.reset();
    }
    if (!self || !rows)
        co_return;
    QList<Hub> hubs;
    for (const Json& row : *rows) {
        Hub h;
        h.id = model_json::firstText(row, {"id", "Id"}).value_or(QString());
        if (h.id.isEmpty())
            continue;
        h.name = model_json::firstText(row, {"voiceHubName", "VoiceHubName", "deviceName", "DeviceName", "id"})
                     .value_or(QString());
        hubs.append(std::move(h));
    }
    self->hubs_ = std::move(hubs);
    emit self->changed();
    if (!self->selectedId_.isEmpty())
        co_await doLoadSettings(self);
}

void VoiceHubActionsScreenState::applySettings(const Json& row)
{
    hubName_ = model_json::firstText(row, {"voiceHubName", "VoiceHubName"}).value_or(QString());
    wakeWord_ = model_json::firstText(row, {"wakeWord", "WakeWord"}).value_or(QStringLiteral("hey casoru"));
    voice_ = model_json::firstText(row, {"voice", "Voice"}).value_or(QString());
    if (voice_.isEmpty())
        voice_ = QStringLiteral("default");
    volume_ = volumeOf(firstPresent(row, {"volume", "Volume"}));
    muted_ = voiceHubIsTrue(firstPresent(row, {"muted", "Muted"}));
    settingsChanged_ = false;
}

QCoro::Task<> VoiceHubActionsScreenState::doLoadSettings(QPointer<VoiceHubActionsScreenState> self)
{
    if (!self || self->selectedId_.isEmpty())
        co_return;
    const QString id = self->selectedId_;
    self->settingsLoading_ = true;
    emit self->changed();
    std::optional<Json> row;
    bool failed = false;
    try {
        const QString user = co_await userId();
        auto task = ApiClient::getVoiceHubsByUser(user);
        const QList<Json> rows = co_await task;
        for (const Json& r : rows) {
            if (model_json::firstText(r, {"id", "Id"}).value_or(QString()) == id) {
                row = r;
                break;
            }
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        MessageService::show(QStringLiteral("Failed to load voice hub settings"));
    } else if (row && !self->settingsChanged_) {
        // Never the stored values over an unsaved edit: the list of hubs
        // arriving after the page opened reads the settings a second time.
        self->applySettings(*row);
        emit self->wakeWordReplaced();
    }
    self->settingsLoading_ = false;
    emit self->changed();
    spawnGuarded(doLoadRules(self), QStringLiteral("voiceHub.rules"));
}

QCoro::Task<> VoiceHubActionsScreenState::doLoadRules(QPointer<VoiceHubActionsScreenState> self)
{
    if (!self || self->selectedId_.isEmpty())
        co_return;
    const QString id = self->selectedId_;
    self->rulesLoading_ = true;
    emit self->changed();
    std::optional<Json> answer;
    try {
        const QString user = co_await userId();
        auto task = ApiClient::getVoiceHubRules(user, id);
        answer = co_await task;
    } catch (...) {
        answer.reset();
    }
    if (!self)
        co_return;
    std::optional<QList<Json>> rules;
    bool enabled = true;
    bool notify = true;
    if (answer) {
        try {
            enabled = voiceHubIsTrue(firstPresent(*answer, {"enabled", "Enabled"})) ||
                !firstPresent(*answer, {"enabled", "Enabled"});
            const Json* list = firstPresent(*answer, {"rules", "Rules"});
            if (list && !list->is_array())
                throw UnreadableRules();
            QList<Json> read;
            for (const Json& rule : list ? *list : Json::array())
                read.append(rule);
            notify = read.isEmpty();
            for (const Json& rule : read) {
                if (!rule.is_object())
                    continue;
                const Json* condition = firstPresent(rule, {"condition", "Condition"});
                if (condition && !condition->is_object())
                    throw UnreadableRules();
                if (metricOf(rule) == QLatin1String("errored")) {
                    const Json* on = firstPresent(rule, {"enabled", "Enabled"});
                    notify = !on || voiceHubIsTrue(on);
                }
            }
            rules = std::move(read);
        } catch (const UnreadableRules&) {
            rules.reset();
        }
    }
    if (rules) {
        self->readRules_ = std::move(rules);
        if (!self->rulesChanged_) {
            self->rulesEnabled_ = enabled;
            self->notifyOnErrors_ = notify;
        }
    }
    self->rulesReadFailed_ = !self->readRules_.has_value();
    self->rulesLoading_ = false;
    emit self->changed();
}

// --- writing ----------------------------------------------------------------------------------

void VoiceHubActionsScreenState::saveSettings()
{
    spawnGuarded(saveSettingsNow(), QStringLiteral("voiceHub.saveSettings"));
}

QCoro::Task<> VoiceHubActionsScreenState::saveSettingsNow()
{
    return doSaveSettings(QPointer(this));
}

QCoro::Task<> VoiceHubActionsScreenState::writeCard(QPointer<VoiceHubActionsScreenState> self,
                                                    bool VoiceHubActionsScreenState::*busy,
                                                    std::function<QCoro::Task<>(QString user)> send, QString doneNotice,
                                                    QString failedNotice,
                                                    std::function<void(VoiceHubActionsScreenState&)> done)
{
    self.data()->*busy = true;
    emit self->changed();
    bool written = false;
    try {
        const QString user = co_await userId();
        auto task = send(user);
        co_await task;
        written = true;
    } catch (...) {
        written = false;
    }
    if (!self)
        co_return;
    MessageService::show(written ? doneNotice : failedNotice);
    if (written)
        done(*self);
    self.data()->*busy = false;
    emit self->changed();
}

QCoro::Task<> VoiceHubActionsScreenState::doSaveSettings(QPointer<VoiceHubActionsScreenState> self)
{
    if (!self || self->selectedId_.isEmpty() || self->settingsSaving_)
        co_return;
    const QString id = self->selectedId_;
    const QString wakeWord = self->wakeWord_.trimmed();
    const QString voice = self->voice_;
    const int volume = static_cast<int>(std::round(self->volume_));
    const bool muted = self->muted_;
    const int serial = self->settingsSerial_;
    auto task = writeCard(
        self, &VoiceHubActionsScreenState::settingsSaving_,
        [=](QString user) { return ApiClient::updateVoiceHubSettings(user, id, wakeWord, voice, volume, muted); },
        QStringLiteral("Settings saved"), QStringLiteral("Could not save settings"),
        [serial](VoiceHubActionsScreenState& s) {
            if (s.settingsSerial_ == serial)
                s.settingsChanged_ = false;
        });
    co_await task;
}

void VoiceHubActionsScreenState::say()
{
    spawnGuarded(sayNow(), QStringLiteral("voiceHub.say"));
}

QCoro::Task<> VoiceHubActionsScreenState::sayNow()
{
    return doSay(QPointer(this));
}

QCoro::Task<> VoiceHubActionsScreenState::doSay(QPointer<VoiceHubActionsScreenState> self)
{
    if (!self || self->speaking_)
        co_return;
    const QString text = self->sayText_.trimmed();
    if (self->selectedId_.isEmpty() || text.isEmpty())
        co_return;
    const QString id = self->selectedId_;
    auto task = writeCard(
        self, &VoiceHubActionsScreenState::speaking_,
        [=](QString user) {
            return ApiClient::sendVoiceHubCommand(user, id, Json{{"text", text.toStdString()}});
        },
        QStringLiteral("Sent to device"), QStringLiteral("Could not send \"say\" command"),
        [](VoiceHubActionsScreenState& s) {
            s.sayText_.clear();
            emit s.sayTextReplaced();
        });
    co_await task;
}

void VoiceHubActionsScreenState::saveRules()
{
    spawnGuarded(saveRulesNow(), QStringLiteral("voiceHub.saveRules"));
}

void VoiceHubActionsScreenState::retryRules()
{
    if (rulesLoading_)
        return;
    spawnGuarded(doLoadRules(QPointer(this)), QStringLiteral("voiceHub.rules"));
}

QCoro::Task<> VoiceHubActionsScreenState::saveRulesNow()
{
    return doSaveRules(QPointer(this));
}

QCoro::Task<> VoiceHubActionsScreenState::doSaveRules(QPointer<VoiceHubActionsScreenState> self)
{
    if (!self || self->selectedId_.isEmpty() || self->rulesSaving_ || !self->readRules_)
        co_return;
    const QString id = self->selectedId_;
    const QList<Json> rules = rulesToWrite(*self->readRules_, self->notifyOnErrors_);
    const bool enabled = self->rulesEnabled_;
    const int serial = self->rulesSerial_;
    auto task = writeCard(
        self, &VoiceHubActionsScreenState::rulesSaving_,
        [=](QString user) { return ApiClient::upsertVoiceHubRules(user, id, rules, enabled); },
        QStringLiteral("Rules saved"), QStringLiteral("Could not save rules"),
        [rules, serial](VoiceHubActionsScreenState& s) {
            s.readRules_ = rules;
            if (s.rulesSerial_ == serial)
                s.rulesChanged_ = false;
        });
    co_await task;
}

}  // namespace casoru
