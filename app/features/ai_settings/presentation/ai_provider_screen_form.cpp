// The provider chooser, its form (Save and Test) and the model-hub token
// section of AiProviderScreenState.
#include <QPointer>

#include <exception>
#include <utility>

#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/ai_settings/domain/ai_config_save.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/observability/message_service.h"

namespace casoru {

namespace {

// With this id, doSave and doTest take the model from selectedModel_ instead of the form field and
// add the chosen computer and engine to the request.
const QString kProviderFormLocal = QStringLiteral("local");

// "•••• <masked> (leave blank to keep)"; a masked text that carries its
// own dots keeps them without a second row in front.
QString providerFormKeptHint(const QString& masked)
{
    const QString dots = QStringLiteral("\u2022\u2022\u2022\u2022");
    // A mask "ab12" comes out as "•••• ab12 (leave blank to keep)", while "••ab12" already starts
    // with a dot and gets no extra row.
    const QString shown = masked.startsWith(QChar(0x2022)) ? masked : dots + QLatin1Char(' ') + masked;
    return shown + QStringLiteral(" (leave blank to keep)");
}

}  // namespace

// An id that the catalog does not hold changes nothing and emits nothing, so the current choice
// stays in place.
void AiProviderScreenState::selectProvider(const QString& id)
{
    for (const AiProviderInfo& e : catalog_) {
        if (e.id == id) {
            select(e);
            return;
        }
    }
}

// Makes the entry the current one and refills the form for it. The last test result is dropped
// because it described the provider chosen before.
void AiProviderScreenState::select(const AiProviderInfo& entry)
{
    selected_ = entry;
    testResultText_.reset();
    testResultOk_.reset();
    // The saved provider gets its saved address and model back, which also discards edits made to
    // these two fields since the load. Another entry starts from its own catalog defaults.
    if (config_ && config_->provider == entry.id) {
        baseUrl_ = config_->baseUrl;
        model_ = config_->model;
    } else {
        baseUrl_ = entry.defaultBaseUrl;
        model_ = entry.defaultModel;
        // A key typed for one provider is never sent to another.
        apiKey_.clear();
    }
    emit changed();
}

// Whitespace pasted around a key is cut off: " abc " goes out as "abc", and a field of blanks
// counts as no key. The empty result leaves the key out of the request, in line with the "leave
// blank to keep" hint.
std::optional<QString> AiProviderScreenState::apiKeyToSend() const
{
    const QString key = apiKey_.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

bool AiProviderScreenState::savedKeyForSelected() const
{
    // The saved key belongs to the saved provider: another entry selected
    // has no key on record, whatever the configuration says.
    return config_ && config_->hasApiKey && config_->provider == selectedOrDefault().id;
}

QString AiProviderScreenState::apiKeyHint() const
{
    // A true answer implies that config_ holds a value, which is what makes reading it on the next
    // line valid.
    if (savedKeyForSelected())
        return providerFormKeptHint(config_->apiKeyMasked);
    return QStringLiteral("Paste your key");
}

bool AiProviderScreenState::showsBaseUrl() const
{
    const AiProviderInfo e = selectedOrDefault();
    // The three named ids show the field even where the catalog does not demand an address. In
    // that case doSave accepts a blank field and sends no base URL.
    return e.requiresBaseUrl || e.id == QLatin1String("custom") || e.id == QLatin1String("lmstudio") ||
        e.id == QLatin1String("ollama");
}

QString AiProviderScreenState::baseUrlHint() const
{
    const AiProviderInfo e = selectedOrDefault();
    return e.defaultBaseUrl.isEmpty() ? QStringLiteral("https://your-server/v1") : e.defaultBaseUrl;
}

bool AiProviderScreenState::showsCloudModels() const
{
    const AiProviderInfo e = selectedOrDefault();
    // For a local entry the model is chosen from the engine's list and kept in selectedModel_, so
    // the form's model_ plays no part.
    return !e.managed && e.id != kProviderFormLocal;
}

QStringList AiProviderScreenState::modelCandidates() const
{
    QStringList out;
    // Order is kept and repeats are dropped: suggestions a, b, a with " c " typed give a, b, c.
    // The typed name is added so that a model outside the suggestions still appears as a choice.
    for (const QString& m : selectedOrDefault().suggestedModels) {
        if (!out.contains(m))
            out << m;
    }
    const QString typed = model_.trimmed();
    if (!typed.isEmpty() && !out.contains(typed))
        out << typed;
    return out;
}

QString AiProviderScreenState::modelHint() const
{
    const AiProviderInfo e = selectedOrDefault();
    if (!e.defaultModel.isEmpty())
        return e.defaultModel;
    // A typed name counts as a candidate too, so without suggestions the hint changes once the
    // field holds text.
    return modelCandidates().isEmpty() ? QStringLiteral("model name") : QStringLiteral("exact model id");
}

void AiProviderScreenState::setApiKeyHidden(bool hidden)
{
    // An unchanged value returns without a signal, so a view that writes back what it has just
    // read does not start another round of updates.
    if (apiKeyHidden_ == hidden)
        return;
    apiKeyHidden_ = hidden;
    emit changed();
}

void AiProviderScreenState::setOtherModelOpen(bool open)
{
    if (otherModelFieldOpen_ == open)
        return;
    otherModelFieldOpen_ = open;
    emit changed();
}

void AiProviderScreenState::save()
{
    // Turns a repeated press away before a task is spawned. doSave tests the same flags again
    // because saveNow() arrives there without this check.
    if (saving_ || testing_)
        return;
    spawnGuarded(doSave(QPointer(this)), QStringLiteral("aiProvider.save"));
}

// Does the same work as save(), but lets the caller await its end. The outcome is not returned; it
// shows in the messages and in the state.
QCoro::Task<> AiProviderScreenState::saveNow()
{
    return doSave(QPointer(this));
}

// Checks the form, sends the configuration, gives a local Ollama engine its keep-loaded order and
// reloads the screen on success. self lives by value in the coroutine frame and turns null when
// the screen is destroyed, so it is tested after each co_await before a member is touched.
QCoro::Task<> AiProviderScreenState::doSave(QPointer<AiProviderScreenState> self)
{
    if (!self || self->saving_ || self->testing_ || !self->selected_)
        co_return;
    // A copy, so that the whole save stays with one provider even if selected_ changes while a
    // request is under way.
    const AiProviderInfo entry = *self->selected_;
    const bool local = entry.id == kProviderFormLocal;
    const std::optional<QString> key = self->apiKeyToSend();
    // A typed key is demanded only if the provider needs one and none is on record for it. With a
    // key on record, a blank field passes and o.apiKey stays empty.
    if (entry.requiresApiKey && !self->savedKeyForSelected() && !key) {
        MessageService::show(entry.displayName + QStringLiteral(" needs an API key."));
        co_return;
    }
    const QString baseUrl = self->baseUrl_.trimmed();
    if (entry.requiresBaseUrl && baseUrl.isEmpty()) {
        MessageService::show(entry.displayName + QStringLiteral(" needs a base URL."));
        co_return;
    }
    if (local && self->selectedHostId_.value_or(QString()).isEmpty()) {
        MessageService::show(
            QStringLiteral("Pick a computer below (open CaSORU on your computer and enable Local AI)."));
        co_return;
    }
    // The checks above return before this point, so a rejected form does not leave the screen
    // marked as saving.
    self->setSaving(true);

    AiProviderApi::SaveConfigOptions o;
    // Blank text leaves the option unset instead of sending an empty string as the address; the
    // model below is handled the same way.
    if (!baseUrl.isEmpty())
        o.baseUrl = baseUrl;
    const QString model = local ? self->selectedModel_.value_or(QString()) : self->model_.trimmed();
    if (!model.isEmpty())
        o.model = model;
    o.apiKey = key;
    // Read before the first co_await because a host reload can move the selection while the save
    // waits. The keep-loaded order further down must name the computer, engine and model that were
    // saved.
    const std::optional<QString> hostId = self->selectedHostId_;
    const std::optional<QString> engine = self->selectedEngine_;
    const bool keep = self->keepLoaded_;
    if (local) {
        o.hostDeviceId = hostId;
        o.backend = engine;
        o.keepModelLoaded = keep;
    }
    bool failed = false;
    bool saved = false;
    try {
        saved = co_await AiConfigSave::save(entry.id, self->useDeviceControl_, o);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    // The order goes out for keep false as well as true, so switching the option off reaches the
    // computer too. It follows the save and is skipped if that failed.
    if (!failed && saved && local && hostId && engine == QLatin1String("ollama") && !model.isEmpty()) {
        try {
            co_await AiProviderApi::keepLoaded(*hostId, QStringLiteral("ollama"), model, keep);
        } catch (const std::exception&) {
            // The configuration is saved, the model order is not: the
            // user is told it did not all work, and the form stays as typed.
            failed = true;
        }
        if (!self)
            co_return;
    }
    // A thrown error in either request gives the first message; a save that was answered with
    // false gives the second. Both leave the typed key and fields in the form for another try.
    if (failed) {
        MessageService::show(QStringLiteral("Could not save AI provider."));
    } else if (!saved) {
        MessageService::show(QStringLiteral("Could not save."));
    } else {
        MessageService::show(QStringLiteral("AI provider saved."), false);
        // doLoad does not touch apiKey_, so the typed key has to be cleared here. The reload then
        // fetches the configuration from which apiKeyHint() builds its masked text.
        self->apiKey_.clear();
        emit self->changed();
        auto reload = doLoad(self);
        co_await reload;
    }
    // saving_ stays set through the reload, so no second save starts from a form that is being
    // refilled.
    if (self)
        self->setSaving(false);
}

void AiProviderScreenState::test()
{
    if (saving_ || testing_)
        return;
    spawnGuarded(doTest(QPointer(this)), QStringLiteral("aiProvider.test"));
}

QCoro::Task<> AiProviderScreenState::testNow()
{
    return doTest(QPointer(this));
}

// Tries the form as it stands, without saving it. Unlike doSave it does not check required fields
// first, so what the call answers decides what the user sees.
QCoro::Task<> AiProviderScreenState::doTest(QPointer<AiProviderScreenState> self)
{
    if (!self || self->saving_ || self->testing_ || !self->selected_)
        co_return;
    const AiProviderInfo entry = *self->selected_;
    const bool local = entry.id == kProviderFormLocal;
    // Set before the co_await, this flag holds off both a second test and a save. The old result
    // goes at the same time so that it is not taken for the new answer.
    self->testing_ = true;
    self->testResultText_.reset();
    self->testResultOk_.reset();
    emit self->changed();

    const QString model = local ? self->selectedModel_.value_or(QString()) : self->model_.trimmed();
    AiProviderApi::TestOptions o;
    const QString baseUrl = self->baseUrl_.trimmed();
    if (!baseUrl.isEmpty())
        o.baseUrl = baseUrl;
    o.apiKey = self->apiKeyToSend();
    if (local) {
        o.hostDeviceId = self->selectedHostId_;
        o.backend = self->selectedEngine_;
    }
    std::optional<QString> modelSent;
    if (!model.isEmpty())
        modelSent = model;
    // Stays empty if the call throws, which reads as "Connection failed." below. A result with ok
    // false is an answer that arrived, and its own message is shown.
    std::optional<AiTestResult> result;
    try {
        result = co_await AiProviderApi::test(entry.id, modelSent, o);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!result) {
        self->testResultOk_ = false;
        self->testResultText_ = QStringLiteral("Connection failed.");
    } else {
        self->testResultOk_ = result->ok;
        self->testResultText_ = result->ok
            ? QStringLiteral("It works! The AI replied: \u201c") + result->message + QStringLiteral("\u201d")
            : result->message;
    }
    self->testing_ = false;
    emit self->changed();
}

// --- the model-hub token ----------------------------------------------------

void AiProviderScreenState::setHubTokenField(const QString& text)
{
    if (hubTokenField_ == text)
        return;
    hubTokenField_ = text;
    emit changed();
}

void AiProviderScreenState::setHubTokenHidden(bool hidden)
{
    if (hubTokenHidden_ == hidden)
        return;
    hubTokenHidden_ = hidden;
    emit changed();
}

QString AiProviderScreenState::hubTokenHint() const
{
    // hasOwnHubToken() must be true only while hubToken_ holds a value, since the next line reads
    // it unchecked.
    if (hasOwnHubToken())
        return providerFormKeptHint(hubToken_->userTokenMasked);
    return QStringLiteral("hf_xxxxxxxx");
}

QString AiProviderScreenState::hubStatusText() const
{
    // Until a load has filled hubToken_, the source counts as "none".
    const QString source = hubToken_ ? hubToken_->source : QStringLiteral("none");
    if (source == QLatin1String("user"))
        return QStringLiteral("Using your Hugging Face token");
    if (source == QLatin1String("default"))
        return QStringLiteral("Using CaSORU's shared token (no setup needed)");
    return QStringLiteral("No token \u2014 gated models (e.g. Gemma) won't download");
}

bool AiProviderScreenState::hubStatusChecked() const
{
    // Only a missing token shows the plain info mark; an unknown source
    // keeps the check.
    return hubToken_ && hubToken_->source != QLatin1String("none");
}

bool AiProviderScreenState::onDeviceAi() const
{
    return OnDeviceAiGate::instance().enabled();
}

// This class keeps no copy of the switch: onDeviceAi() asks the gate each time, and the change
// runs as a background task.
void AiProviderScreenState::setOnDeviceAi(bool on)
{
    spawnGuarded(OnDeviceAiGate::instance().setEnabled(on), QStringLiteral("aiProvider.onDeviceAi"));
}

void AiProviderScreenState::saveHubToken(bool backToDefault)
{
    if (hubTokenSaving_)
        return;
    spawnGuarded(doSaveHubToken(QPointer(this), backToDefault), QStringLiteral("aiProvider.hubToken"));
}

QCoro::Task<> AiProviderScreenState::saveHubTokenNow(bool backToDefault)
{
    return doSaveHubToken(QPointer(this), backToDefault);
}

// Sends the token to the service first and changes the local store only after it was accepted, so
// a refused token is not kept on the device.
QCoro::Task<> AiProviderScreenState::doSaveHubToken(QPointer<AiProviderScreenState> self, bool backToDefault)
{
    if (!self || self->hubTokenSaving_)
        co_return;
    // Going back to the default is expressed as an empty token, whatever the field holds at that
    // moment.
    const QString token = backToDefault ? QString() : self->hubTokenField_.trimmed();
    // A blank field keeps the user's token, as its hint says; removing it
    // is what "Use CaSORU default" is for.
    if (!backToDefault && token.isEmpty())
        co_return;
    self->hubTokenSaving_ = true;
    emit self->changed();
    bool ok = false;
    try {
        const bool accepted = co_await AiProviderApi::setHfToken(token);
        if (accepted) {
            HfTokenStorage store;
            if (backToDefault) {
                auto clear = store.clear();
                co_await clear;
            } else {
                auto write = store.write(token);
                co_await write;
            }
            // Reached only once the service has accepted the token and the local store has
            // finished. An exception from either one leaves ok false.
            ok = true;
        }
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!ok) {
        MessageService::show(QStringLiteral("Could not save Hugging Face token."));
    } else {
        MessageService::show(backToDefault ? QStringLiteral("Using the CaSORU default token.")
                                           : QStringLiteral("Hugging Face token saved."),
                             false);
        // The field is emptied before the reload, which brings in the new source and mask for the
        // status line and the hint.
        self->hubTokenField_.clear();
        emit self->changed();
        auto reload = doLoad(self);
        co_await reload;
    }
    if (self) {
        self->hubTokenSaving_ = false;
        emit self->changed();
    }
}

}  // namespace casoru
