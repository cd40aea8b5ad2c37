/*
 * Loads the AI settings from the service, keeps them as the state of one screen and signals the
 * view when they change. open() starts the first load, the progress relay and a timer that
 * refreshes the host list; doLoad gathers its answers and applies them together, then starts the
 * smaller loads for credits, packs, usage and voice options. The coroutines reach the screen
 * through a QPointer that they test after waiting, since the screen may close at any co_await.
 * Host, engine and model form a chain that ensureLocalDefaults() repairs whenever the host list is
 * replaced. changed(), hostsChanged(), voiceChanged() and accountChanged() split the updates by
 * area, so code that writes a member directly must emit the matching one.
 */
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/observability/app_errors.h"
#include "app/platform/preferences_store.h"

namespace casoru {

namespace {

const QString kProviderScreenLocal = QStringLiteral("local");
const QString kProviderScreenShared = QStringLiteral("shared");
const QString kProviderScreenManaged = QStringLiteral("managed");

// Turns the empty string, which stands for "not set" in the configuration, into an empty optional,
// so later tests need only ask whether a value is there.
std::optional<QString> providerScreenPresent(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The keys are the names by which the view reads a row, so renaming one here breaks its reader
// without a compile error.
QVariantMap providerScreenRow(const AiProviderInfo& e, bool selected)
{
    return QVariantMap{{QStringLiteral("id"), e.id},
                       {QStringLiteral("displayName"), e.displayName},
                       {QStringLiteral("kind"), e.kind},
                       {QStringLiteral("managed"), e.managed},
                       {QStringLiteral("requiresApiKey"), e.requiresApiKey},
                       {QStringLiteral("requiresBaseUrl"), e.requiresBaseUrl},
                       {QStringLiteral("defaultBaseUrl"), e.defaultBaseUrl},
                       {QStringLiteral("defaultModel"), e.defaultModel},
                       {QStringLiteral("hint"), e.hint},
                       {QStringLiteral("suggestedModels"), e.suggestedModels},
                       {QStringLiteral("selected"), selected}};
}

// What the seven answers of one load hold, taken together.
struct ProviderScreenLoad {
    QList<AiProviderInfo> catalog;
    AiProviderConfig config;
    HfTokenInfo hubToken;
    QList<AiHost> hosts;
    QList<SharedProvider> sharedWithMe;
    QList<SharedProvider> myShares;
    VoiceProfile voice;
};

}  // namespace

// progress_ is created in the initializer list, so it already exists when initComputers() runs.
AiProviderScreenState::AiProviderScreenState(QObject* parent)
    : QObject(parent), progress_(new AiHostProgressService(this))
{
    initComputers();
}

AiProviderScreenState::~AiProviderScreenState()
{
    // Closing: the timer goes first so no tick lands on a half-closed
    // screen, then the relay lets go of its hub link. The link is handed to
    // dispose()'s own frame, so it is stopped properly after this object is
    // gone; answers still on their way find the screen gone and are dropped.
    delete hostTimer_;
    hostTimer_ = nullptr;
    progress_->disconnect(this);
    spawnGuarded(progress_->dispose(), QStringLiteral("aiProvider.close"));
}

// Stands in while nothing is selected and when the loaded catalog is empty. It asks for neither a
// key nor an address, so doSave's checks for these let it through.
AiProviderInfo AiProviderScreenState::managedDefault()
{
    AiProviderInfo e;
    e.id = QStringLiteral("casoru");
    e.displayName = QStringLiteral("CaSORU AI");
    e.kind = QStringLiteral("openai");
    e.managed = true;
    e.requiresApiKey = false;
    e.requiresBaseUrl = false;
    return e;
}

// The managed test comes first and wins over the rest. After it, a key requirement is enough, and
// the named kind and ids count even if their catalog entry does not require a key.
bool AiProviderScreenState::isByoKeyProvider(const AiProviderInfo& entry)
{
    if (entry.managed)
        return false;
    return entry.requiresApiKey || entry.kind == QLatin1String("anthropic") || entry.id == QLatin1String("openai") ||
        entry.id == QLatin1String("gemini") || entry.id == QLatin1String("deepseek");
}

// Qt calls this after the declared properties have been set, so autoOpen_ has its final value
// here, which it would not have in the constructor.
void AiProviderScreenState::componentComplete()
{
    if (autoOpen_)
        open();
}

void AiProviderScreenState::open()
{
    // Works once per object: a second pass would start another timer and lose the pointer to the
    // first, which the destructor could then no longer delete.
    if (opened_)
        return;
    opened_ = true;
    reload();
    loadExplainerPref();
    spawnGuarded(
        [relay = QPointer<AiHostProgressService>(progress_)]() -> QCoro::Task<> {
            if (!relay)
                co_return;
            auto start = relay->start();
            co_await start;
        },
        QStringLiteral("aiProvider.relay"));
    hostTimer_ = new ClockTimer(this);
    hostTimer_->setInterval(kHostRefreshMs);
    connect(hostTimer_, &ClockTimer::timeout, this, &AiProviderScreenState::onHostTick);
    hostTimer_->start();
}

void AiProviderScreenState::onHostTick()
{
    // A reload would fight the load for the host list, and a model command
    // waits on the list it started from; a reload still under way (hosts
    // may take 20 s) is not doubled.
    if (loading_ || modelCommandBusy_ || hostsInFlight_)
        return;
    reloadHosts();
}

// May be called while a load is running. Both run on, and the generation counter in doLoad lets
// only the newest one write its answers.
void AiProviderScreenState::reload()
{
    spawnGuarded(
        [self = QPointer<AiProviderScreenState>(this)]() -> QCoro::Task<> {
            auto run = doLoad(self);
            co_await run;
        },
        QStringLiteral("aiProvider.load"));
}

QCoro::Task<> AiProviderScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

// Collects the answers in a local struct and copies them to the screen only if all requests
// succeeded, so a failed load leaves the earlier data and the form as they were.
QCoro::Task<> AiProviderScreenState::doLoad(QPointer<AiProviderScreenState> self)
{
    if (!self)
        co_return;
    // Numbers this load. If load 1 is still waiting when load 2 starts, load 1 later finds the
    // counter at 2 and leaves without writing.
    const int generation = ++self->loadGeneration_;
    self->loading_ = true;
    self->loadError_.clear();
    emit self->changed();

    // All seven go out together; each is awaited, so none is left running
    // when another fails.
    auto catalogRequest = AiProviderApi::catalog();
    auto configRequest = AiProviderApi::getConfig();
    auto hubTokenRequest = AiProviderApi::getHfToken();
    auto hostsRequest = AiProviderApi::hosts();
    auto sharedRequest = AiProviderApi::sharedWithMe();
    auto minesRequest = AiProviderApi::myShares();
    auto voiceRequest = AiProviderApi::getVoiceProfile();
    ProviderScreenLoad got;
    // One flag for all requests: a failure is noted and the next answer is still awaited, so the
    // error text appears after the last one has ended.
    bool failed = false;
    try {
        got.catalog = co_await catalogRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        got.config = co_await configRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        got.hubToken = co_await hubTokenRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        got.hosts = co_await hostsRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        got.sharedWithMe = co_await sharedRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        got.myShares = co_await minesRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        got.voice = co_await voiceRequest;
    } catch (const std::exception&) {
        failed = true;
    }
    // A superseded load leaves loading_ set on purpose: the newer load owns the flag and clears it
    // when it finishes.
    if (!self || self->loadGeneration_ != generation)
        co_return;
    if (failed) {
        self->loadError_ = QStringLiteral("Could not load AI settings.");
        self->loading_ = false;
        emit self->changed();
        co_return;
    }

    // The model-hub token in force, else the service's shared one.
    QString defaultToken = got.hubToken.token;
    // The shared token is fetched only if the answer holds no token and the user has none either.
    // This is a further co_await, so the generation is checked again after it.
    if (defaultToken.isEmpty() && !got.hubToken.hasUserToken) {
        auto defaultRequest = AiProviderApi::getDefaultHfToken();
        defaultToken = co_await defaultRequest;
        if (self && self->loadGeneration_ != generation)
            co_return;
    }
    // A static call that needs no screen, so the token is recorded even if the screen has closed
    // by now.
    HfTokenStorage::setRemoteDefault(defaultToken);
    if (!self)
        co_return;

    // The host list must be in place before ensureLocalDefaults() runs below, because that looks
    // up the selected computer in hosts_.
    self->hosts_ = got.hosts;
    self->sharedWithMe_ = got.sharedWithMe;
    self->myShares_ = got.myShares;
    self->voiceProfile_ = got.voice;
    self->applyVoiceProfile(got.voice);
    const AiProviderConfig& config = got.config;
    self->sharedInUse_ =
        config.provider == kProviderScreenShared ? providerScreenPresent(config.sharedProviderId) : std::nullopt;
    // The saved computer is taken even if the list does not show it; without a saved one the first
    // listed computer is used. With none saved and hosts A and B, A is selected.
    if (!config.hostDeviceId.isEmpty())
        self->selectedHostId_ = config.hostDeviceId;
    else if (!got.hosts.isEmpty())
        self->selectedHostId_ = got.hosts.first().deviceId;
    else
        self->selectedHostId_.reset();
    self->selectedEngine_ = providerScreenPresent(config.backend);
    // config.model names a local model only if the saved provider is the local one. Under another
    // provider it belongs to the form, and ensureLocalDefaults() picks a local model instead.
    self->selectedModel_ = config.provider == kProviderScreenLocal ? providerScreenPresent(config.model) : std::nullopt;
    self->keepLoaded_ = config.keepModelLoaded;
    self->ensureLocalDefaults();

    std::optional<AiProviderInfo> selected;
    for (const AiProviderInfo& e : got.catalog) {
        if (e.id == config.provider) {
            selected = e;
            break;
        }
    }
    // A saved provider that the catalog no longer lists falls back to the first entry, and an
    // empty catalog to the built-in managed one, so selected_ holds a value after each successful
    // load.
    if (!selected)
        selected = got.catalog.isEmpty() ? managedDefault() : got.catalog.first();

    self->catalog_ = got.catalog;
    self->config_ = config;
    self->selected_ = selected;
    self->hubToken_ = got.hubToken;
    // Overwrites the form with the saved values, so edits made while the load was running are
    // lost.
    self->baseUrl_ = config.baseUrl;
    self->model_ = config.model;
    self->useDeviceControl_ = config.useDeviceControl;
    // Cleared before the signals, so a slot that reads the state sees a finished load.
    self->loading_ = false;
    emit self->hostsChanged();
    emit self->voiceChanged();
    emit self->changed();

    // After the form shows: what the cards around it need.
    spawnGuarded(doLoadCredits(self), QStringLiteral("aiProvider.credits"));
    spawnGuarded(doLoadPacks(self), QStringLiteral("aiProvider.packs"));
    spawnGuarded(doLoadUsage(self), QStringLiteral("aiProvider.usage"));
    spawnGuarded(doRefreshVoiceOptions(self), QStringLiteral("aiProvider.voiceOptions"));
}

// A failure is dropped silently and the earlier figures stay, because the form works without them.
// doLoadUsage follows the same rule.
QCoro::Task<> AiProviderScreenState::doLoadCredits(QPointer<AiProviderScreenState> self)
{
    std::optional<AiCredits> credits;
    try {
        credits = co_await AiProviderApi::getCredits();
    } catch (const std::exception&) {
    }
    if (!self || !credits)
        co_return;
    self->credits_ = credits;
    emit self->accountChanged();
}

QCoro::Task<> AiProviderScreenState::doLoadUsage(QPointer<AiProviderScreenState> self)
{
    std::optional<AiByoUsage> usage;
    try {
        usage = co_await AiProviderApi::getByoUsage();
    } catch (const std::exception&) {
    }
    if (!self || !usage)
        co_return;
    self->byoUsage_ = usage;
    emit self->accountChanged();
}

QCoro::Task<> AiProviderScreenState::loadPacksNow()
{
    return doLoadPacks(QPointer(this));
}

// Unlike credits and usage, this load has its own busy flag and reports its failure, and it can be
// run again alone through loadPacksNow().
QCoro::Task<> AiProviderScreenState::doLoadPacks(QPointer<AiProviderScreenState> self)
{
    if (!self)
        co_return;
    self->packsLoading_ = true;
    emit self->accountChanged();
    std::optional<QList<AiCreditPack>> packs;
    std::exception_ptr failure;
    try {
        packs = co_await AiProviderApi::getPacks();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Reported before the test of self, so the error is recorded even if the screen closed in the
    // meantime.
    if (failure)
        AppErrors::report(CapturedError(failure), QStringLiteral("billing.loadPacks"));
    if (!self)
        co_return;
    // A failed request leaves the packs from an earlier load in place; the busy flag below is
    // cleared either way.
    if (packs)
        self->packs_ = *packs;
    self->packsLoading_ = false;
    emit self->accountChanged();
}

// Fills gaps in the profile: an empty provider becomes "managed", an empty language "auto" and an
// empty host id no host. It emits nothing, so the caller has to signal voiceChanged() once its own
// changes are complete.
void AiProviderScreenState::applyVoiceProfile(const VoiceProfile& profile)
{
    sttProvider_ = profile.sttProvider.isEmpty() ? kProviderScreenManaged : profile.sttProvider;
    ttsProvider_ = profile.ttsProvider.isEmpty() ? kProviderScreenManaged : profile.ttsProvider;
    sttHostId_ = providerScreenPresent(profile.sttHostDeviceId);
    ttsHostId_ = providerScreenPresent(profile.ttsHostDeviceId);
    voice_ = profile.voice;
    language_ = profile.language.isEmpty() ? QStringLiteral("auto") : profile.language;
}

QCoro::Task<> AiProviderScreenState::refreshVoiceOptionsNow()
{
    return doRefreshVoiceOptions(QPointer(this));
}

// Handles speech output first and recognition second, one request after the other. An error in the
// first does not stop the second.
QCoro::Task<> AiProviderScreenState::doRefreshVoiceOptions(QPointer<AiProviderScreenState> self)
{
    if (!self)
        co_return;
    // A computer's voices and languages matter only while that side runs
    // on one of the user's computers or the hub.
    if (self->ttsProvider_ != kProviderScreenManaged && self->ttsHostId_) {
        std::optional<QStringList> voices;
        try {
            voices = co_await AiProviderApi::voices(*self->ttsHostId_);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        // A failed request keeps the list that was there, so a computer that is briefly out of
        // reach does not empty the choice.
        if (voices) {
            self->voices_ = *voices;
            emit self->voiceChanged();
        }
    } else if (!self->voices_.isEmpty()) {
        self->voices_.clear();
        emit self->voiceChanged();
    }
    if (self->sttProvider_ != kProviderScreenManaged && self->sttHostId_) {
        std::optional<QStringList> languages;
        try {
            languages = co_await AiProviderApi::sttLanguages(*self->sttHostId_);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        if (languages) {
            self->languages_ = *languages;
            emit self->voiceChanged();
        }
    } else if (!self->languages_.isEmpty()) {
        self->languages_.clear();
        emit self->voiceChanged();
    }
}

void AiProviderScreenState::reloadHosts()
{
    spawnGuarded(doReloadHosts(QPointer(this)), QStringLiteral("aiProvider.hosts"));
}

QCoro::Task<> AiProviderScreenState::reloadHostsNow()
{
    return doReloadHosts(QPointer(this));
}

// Fetches just the host list and repairs the selection, leaving the form fields untouched, so it
// can run on the timer while the user types.
QCoro::Task<> AiProviderScreenState::doReloadHosts(QPointer<AiProviderScreenState> self)
{
    if (!self)
        co_return;
    self->hostsInFlight_ = true;
    std::optional<QList<AiHost>> hosts;
    try {
        hosts = co_await AiProviderApi::hosts();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Cleared before the test for a failed answer. Otherwise one failed request would leave the
    // flag set and onHostTick() would skip every later refresh.
    self->hostsInFlight_ = false;
    if (!hosts)
        co_return;
    self->hosts_ = *hosts;
    // If B was selected and the new list holds A and C, the selection moves to A. The engine is
    // reset with it, because an engine id chosen on B says nothing about A.
    const bool kept = self->selectedHostId_ && std::any_of(hosts->begin(), hosts->end(), [&](const AiHost& h) {
                          return h.deviceId == *self->selectedHostId_;
                      });
    if (!kept) {
        self->selectedHostId_ = hosts->isEmpty() ? std::nullopt : std::optional<QString>(hosts->first().deviceId);
        self->selectedEngine_.reset();
    }
    // Runs even if the computer was kept, since its engines and models may have changed.
    self->ensureLocalDefaults();
    emit self->hostsChanged();
}

// The pointer leads into hosts_ and is valid only until that list is next replaced, so it must not
// be held across a co_await.
const AiHost* AiProviderScreenState::selHost() const
{
    if (!selectedHostId_)
        return nullptr;
    for (const AiHost& h : hosts_) {
        if (h.deviceId == *selectedHostId_)
            return &h;
    }
    return nullptr;
}

// Null if no computer or engine is selected, or if the selected one is not in the current list.
// The result has the same short life as that of selHost().
const AiHostBackend* AiProviderScreenState::selBackend() const
{
    const AiHost* host = selHost();
    if (!host || !selectedEngine_)
        return nullptr;
    for (const AiHostBackend& b : host->backends) {
        if (b.id == *selectedEngine_)
            return &b;
    }
    return nullptr;
}

// Repairs the choice from the top down: first the engine against the computer's list, then the
// model against the engine's. Without a listed computer it leaves both as they are. It emits
// nothing; its callers signal.
void AiProviderScreenState::ensureLocalDefaults()
{
    const AiHost* host = selHost();
    if (!host)
        return;
    const bool engineListed = selectedEngine_ &&
        std::any_of(host->backends.begin(), host->backends.end(),
                    [&](const AiHostBackend& b) { return b.id == *selectedEngine_; });
    if (!engineListed)
        selectedEngine_ = host->backends.isEmpty() ? std::nullopt : std::optional<QString>(host->backends.first().id);
    // Looked up again because the engine may just have been replaced. It is null only if the
    // computer lists no engines, and then no model can stand either.
    const AiHostBackend* engine = selBackend();
    if (!engine) {
        selectedModel_.reset();
        return;
    }
    // The pending model has arrived in the engine's list, so it needs no special treatment from
    // now on.
    if (pendingModel_ && engine->models.contains(*pendingModel_))
        pendingModel_.reset();
    // Keeps a selected model that is not listed yet. With models a and b and c both pending and
    // selected, c stays; without this line the fallback below would switch to a at each refresh.
    if (pendingModel_ && pendingModel_ == selectedModel_)
        return;
    if (selectedModel_ && engine->models.contains(*selectedModel_))
        return;
    selectedModel_ = engine->models.isEmpty() ? std::nullopt : std::optional<QString>(engine->models.first());
}

void AiProviderScreenState::loadExplainerPref()
{
    // Starts as true so that a store that throws counts as dismissed. A store that works but has
    // no entry gives false, and the card is shown.
    bool dismissed = true;
    try {
        dismissed = PreferencesStore::instance().getBool(QString::fromLatin1(kExplainerDismissedKey)).value_or(false);
    } catch (const std::exception&) {
        // An unreadable store shows no card.
    }
    if (dismissed || explainerShown_)
        return;
    explainerShown_ = true;
    emit changed();
}

void AiProviderScreenState::dismissExplainer()
{
    // The card is hidden before the store is written, so it goes away at once even if writing
    // fails.
    if (explainerShown_) {
        explainerShown_ = false;
        emit changed();
    }
    try {
        PreferencesStore::instance().setBool(QString::fromLatin1(kExplainerDismissedKey), true);
    } catch (const std::exception&) {
        // Not stored: the card comes back on the next opening.
    }
}

void AiProviderScreenState::openFallbackOrder()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushScreen(QStringLiteral("AiFallbackOrderScreen"));
}

// Returns a copy, so callers keep a stable entry even if selected_ changes afterwards.
AiProviderInfo AiProviderScreenState::selectedOrDefault() const
{
    return selected_.value_or(managedDefault());
}

QVariantList AiProviderScreenState::catalogRows() const
{
    // Uses selected_ itself and not the fallback entry, so the built-in default does not mark a
    // row while nothing is selected.
    const QString current = selected_ ? selected_->id : QString();
    QVariantList rows;
    for (const AiProviderInfo& e : catalog_)
        rows.append(providerScreenRow(e, e.id == current));
    return rows;
}

QVariantMap AiProviderScreenState::selectedProviderRow() const
{
    return providerScreenRow(selectedOrDefault(), true);
}

void AiProviderScreenState::setSaving(bool on)
{
    if (saving_ == on)
        return;
    saving_ = on;
    emit changed();
}

void AiProviderScreenState::setBaseUrl(const QString& text)
{
    if (baseUrl_ == text)
        return;
    baseUrl_ = text;
    emit changed();
}

void AiProviderScreenState::setModel(const QString& text)
{
    if (model_ == text)
        return;
    model_ = text;
    emit changed();
}

void AiProviderScreenState::setApiKey(const QString& text)
{
    if (apiKey_ == text)
        return;
    apiKey_ = text;
    emit changed();
}

void AiProviderScreenState::setUseDeviceControl(bool on)
{
    if (useDeviceControl_ == on)
        return;
    useDeviceControl_ = on;
    emit changed();
}

// Text and outcome change under one signal, so the view does not see a new text beside an old
// verdict.
void AiProviderScreenState::setTestResult(std::optional<QString> text, std::optional<bool> ok)
{
    testResultText_ = std::move(text);
    testResultOk_ = ok;
    emit changed();
}

// Stores and signals only: the engine and model are not matched to the new computer here.
// ensureLocalDefaults() does that, so a caller that switches computers needs both.
void AiProviderScreenState::setSelectedHostId(std::optional<QString> id)
{
    selectedHostId_ = std::move(id);
    emit hostsChanged();
}

void AiProviderScreenState::setSelectedEngine(std::optional<QString> id)
{
    selectedEngine_ = std::move(id);
    emit hostsChanged();
}

void AiProviderScreenState::setSelectedModel(std::optional<QString> model)
{
    selectedModel_ = std::move(model);
    emit hostsChanged();
}

// A model named here survives a refresh that does not list it yet, provided it is also the
// selected one; see ensureLocalDefaults().
void AiProviderScreenState::setPendingModel(std::optional<QString> model)
{
    pendingModel_ = std::move(model);
    emit hostsChanged();
}

void AiProviderScreenState::setKeepLoaded(bool on)
{
    keepLoaded_ = on;
    emit hostsChanged();
}

// While set, onHostTick() skips its refresh, so it has to be cleared again on failure too or the
// list stops updating.
void AiProviderScreenState::setModelCommandBusy(bool on)
{
    modelCommandBusy_ = on;
    emit hostsChanged();
}

// Opening a card is view state alone: no request is sent, and doLoad leaves it as it is, so a card
// stays open across a reload.
void AiProviderScreenState::setVoiceCardOpen(bool open)
{
    if (voiceCardOpen_ == open)
        return;
    voiceCardOpen_ = open;
    emit changed();
}

void AiProviderScreenState::setSharedCardOpen(bool open)
{
    if (sharedCardOpen_ == open)
        return;
    sharedCardOpen_ = open;
    emit changed();
}

void AiProviderScreenState::setHubCardOpen(bool open)
{
    if (hubCardOpen_ == open)
        return;
    hubCardOpen_ = open;
    emit changed();
}

}  // namespace casoru
