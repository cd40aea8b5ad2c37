// The AI settings screen's block of the user's own computers and Hub: the
// host tiles and their engine chips, the engine set-up card, the commands
// relayed to a host (install, install and run, sign-in), the download pages
// and the direct-connection test. Every command goes through the backend to
// the host; this device only shows what the host reports back.
#include <QUrl>

#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/row_list_model.h"
#include "app/core/screen_action.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_host/data/ai_host_webrtc_client.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/ai_settings/presentation/ai_provider_screen_state.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/url_opener.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

using ComputersJson = nlohmann::ordered_json;

// The id does double duty: publishComputers() compares it with the backend ids a host reports, and
// engineMain() and engineSecond() branch on the same strings. Renaming one here without those
// places leaves a row that never shows as installed or whose buttons do nothing. Button labels are
// not held here, as they depend on what is installed.
struct EngineSetupEntry {
    const char* id;
    const char* name;
    const char* icon;
    const char* blurb;
};

// The set-up card's rows, in the order the card shows them.
constexpr EngineSetupEntry kEngineSetupEntries[] = {
    {"ollama", "Ollama", "assets/icons/ui/bolt.svg",
     "Easiest. One tap installs it and downloads a starter model (llama3.2)."},
    {"vllm", "vLLM", "assets/icons/ui/memory.svg",
     "Advanced, high-throughput. Needs Python 3.9+ (and a GPU for most models)."},
    {"lmstudio", "LM Studio", "assets/icons/ui/app_window.svg",
     "A friendly desktop app. Download it, open it, and pick a model inside LM Studio."},
    {"claude-cli", "Claude Code", "assets/icons/ui/input.svg",
     "Runs with your own Claude login on your computer — no API key."},
};

// Passed by engineMain() as the model for ollama. The blurb of the ollama row spells out the same
// name, so change the two together.
constexpr const char* kStarterModel = "llama3.2";

QString computersNoHostText()
{
    return QStringLiteral("Open CaSORU on your computer and enable Local AI first.");
}

// A command the backend refused, answered false or failed: all the same here.
QCoro::Task<bool> acceptedOrFalse(QCoro::Task<bool> command)
{
    return orFallback(std::move(command), false);
}

// Shows the text only if the screen still exists when this runs. Both arguments are taken by
// value, so the coroutine owns its text and its guard pointer.
QCoro::Task<> showWhileShown(QPointer<AiProviderScreenState> self, QString text)
{
    if (self)
        MessageService::show(text);
    co_return;
}

}  // namespace

// Has to run before anything calls publishComputers(), which uses both row models without a null
// check, and after progress_ is set, since connect() needs a sender. The models are children of
// this object and go away with it.
void AiProviderScreenState::initComputers()
{
    hostTiles_ = new RowListModel({QStringLiteral("deviceId"), QStringLiteral("title"), QStringLiteral("hub"),
                                   QStringLiteral("selected"), QStringLiteral("chips")},
                                  QStringLiteral("deviceId"), this);
    engineRows_ = new RowListModel({QStringLiteral("engineId"), QStringLiteral("name"), QStringLiteral("icon"),
                                    QStringLiteral("blurb"), QStringLiteral("installed"), QStringLiteral("mainLabel"),
                                    QStringLiteral("mainIcon"), QStringLiteral("mainPrimary"),
                                    QStringLiteral("secondLabel"), QStringLiteral("secondIcon")},
                                   QStringLiteral("engineId"), this);
    // publishComputers() ends with computersChanged, not hostsChanged, so this connection does not
    // trigger itself.
    connect(this, &AiProviderScreenState::hostsChanged, this, &AiProviderScreenState::publishComputers);
    connect(progress_, &AiHostProgressService::loginUrlChanged, this, &AiProviderScreenState::onLoginUrlTick);
    publishComputers();
}

// The comparison ignores case, so "Hub" and "HUB" both count as a Hub.
bool AiProviderScreenState::isHubHost(const AiHost& host)
{
    return host.os.toLower() == QLatin1String("hub");
}

// A Hub shows its name alone. Other hosts get the system appended, with the device id standing in
// for an empty name: name "Desk" on "linux" gives "Desk · linux", and a nameless "d1" gives "d1 ·
// linux".
QString AiProviderScreenState::hostTileTitle(const AiHost& host)
{
    if (isHubHost(host))
        return host.name.isEmpty() ? QStringLiteral("CaSORU Hub") : host.name;
    return (host.name.isEmpty() ? host.deviceId : host.name) + QStringLiteral(" · ") + host.os;
}

// With no models the label is the bare engine id. One model gives "ollama · 1 model", three give
// "ollama · 3 models".
QString AiProviderScreenState::engineChipLabel(const AiHostBackend& engine)
{
    const qsizetype n = engine.models.size();
    if (n <= 0)
        return engine.id;
    return QStringLiteral("%1 · %2 model%3").arg(engine.id).arg(n).arg(n == 1 ? "" : "s");
}

// The singular headings are for exactly one host. An empty list falls through to "Choose a
// computer", and one Hub among several hosts is enough to bring the Hub into the wording.
QString AiProviderScreenState::hostsHeadingFor(const QList<AiHost>& hosts)
{
    bool anyHub = false;
    for (const AiHost& h : hosts)
        anyHub = anyHub || isHubHost(h);
    if (hosts.size() == 1)
        return anyHub ? QStringLiteral("Your Hub") : QStringLiteral("Your computer");
    return anyHub ? QStringLiteral("Choose a computer or Hub") : QStringLiteral("Choose a computer");
}

// Empty for no host or a single one, where there is nothing to pick. Three plain computers read "3
// computers online", and if one of them is a Hub it becomes "3 devices online".
QString AiProviderScreenState::hostsCountLineFor(const QList<AiHost>& hosts)
{
    if (hosts.size() <= 1)
        return {};
    bool anyHub = false;
    for (const AiHost& h : hosts)
        anyHub = anyHub || isHubHost(h);
    return QStringLiteral("%1 %2 online — pick one to set up its AI remotely from here.")
        .arg(hosts.size())
        .arg(anyHub ? QStringLiteral("devices") : QStringLiteral("computers"));
}

// Looks for choices[0].message.content in the answer. If any step of that path is missing, or the
// text is not JSON, the whole raw answer is quoted instead, so an unexpected format is still
// visible to the user. A missing answer and a null content both give the "no reply" notice.
QString AiProviderScreenState::directReplyNotice(const std::optional<QString>& answer)
{
    const QString none = QStringLiteral("Connected, but no reply (would use relay).");
    if (!answer)
        return none;
    QString reply = *answer;
    const ComputersJson doc = parseJsonBounded(answer->toUtf8());
    if (!doc.is_discarded() && doc.is_object()) {
        const auto choices = doc.find("choices");
        // The emptiness check must come before the [0] access, because indexing past the end of a
        // const JSON array is undefined behaviour rather than an exception.
        if (choices != doc.end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
            const ComputersJson& first = (*choices)[0];
            const auto message = first.find("message");
            if (message != first.end() && message->is_object()) {
                const auto content = message->find("content");
                if (content != message->end()) {
                    if (content->is_null())
                        return none;
                    // Reading a non-string as std::string would throw, so content such as a list
                    // of parts is shown as its JSON text.
                    reply = content->is_string() ? QString::fromStdString(content->get<std::string>())
                                                 : QString::fromStdString(content->dump());
                }
            }
        }
    }
    return QStringLiteral("Direct WebRTC ✓ — \"") + reply + QLatin1Char('"');
}

// The id a command is sent to: the selected host, or the first known one when nothing is selected.
// The selected id is returned without looking it up in hosts_. It is a copy, so callers can keep
// it across a co_await while the selection or the list changes.
std::optional<QString> AiProviderScreenState::commandHostId() const
{
    if (selectedHostId_ && !selectedHostId_->isEmpty())
        return selectedHostId_;
    if (!hosts_.isEmpty())
        return hosts_.front().deviceId;
    return std::nullopt;
}

// The host that the set-up card describes, null when there is none. The fallback points into
// hosts_, so use the result at once and do not hold it across a co_await or a change of the list.
const AiHost* AiProviderScreenState::setupTarget() const
{
    if (const AiHost* h = selHost())
        return h;
    return hosts_.isEmpty() ? nullptr : &hosts_.front();
}

QString AiProviderScreenState::hostsHeading() const
{
    return hostsHeadingFor(hosts_);
}

QString AiProviderScreenState::hostsCountLine() const
{
    return hostsCountLineFor(hosts_);
}

// Falls back from the host's own name to a generic phrase. The result is inserted into the middle
// of other sentences, hence the lower-case "your".
QString AiProviderScreenState::setupTargetLabel() const
{
    const AiHost* target = setupTarget();
    if (!target)
        return QStringLiteral("your computer");
    if (!target->name.isEmpty())
        return target->name;
    return isHubHost(*target) ? QStringLiteral("your Hub") : QStringLiteral("your computer");
}

QString AiProviderScreenState::setupCardText() const
{
    return QStringLiteral("Pick one and tap a single button — CaSORU installs it on %1 and shows the progress right "
                          "here. Free, runs on that machine, private.")
        .arg(setupTargetLabel());
}

// Names the install target only when there is more than one host, since "change above" refers to a
// choice that a single host does not offer.
QString AiProviderScreenState::installStripText() const
{
    if (hosts_.size() <= 1)
        return {};
    return QStringLiteral("Installing on: %1  ·  change above").arg(setupTargetLabel());
}

bool AiProviderScreenState::setupTargetIsHub() const
{
    const AiHost* target = setupTarget();
    return target && isHubHost(*target);
}

// An empty string means the target is not a Hub.
QString AiProviderScreenState::hubBoxHostId() const
{
    const AiHost* target = setupTarget();
    return target && isHubHost(*target) ? target->deviceId : QString();
}

// Unlike the id, an empty name does not prove that the target is no Hub, because a Hub may be
// nameless. Use setupTargetIsHub() to tell.
QString AiProviderScreenState::hubBoxHostName() const
{
    const AiHost* target = setupTarget();
    return target && isHubHost(*target) ? target->name : QString();
}

bool AiProviderScreenState::showModelBox() const
{
    return selBackend() != nullptr;
}

// Rebuilds the tiles and the set-up rows from hosts_ and the current selection, then signals the
// view. Code that changes the selection calls this afterwards; otherwise the highlighted tile and
// the install buttons stay as they were.
void AiProviderScreenState::publishComputers()
{
    QList<QVariantMap> tiles;
    for (const AiHost& h : hosts_) {
        // Reads the selection itself, without the fallback to the first host. With nothing
        // selected no tile is highlighted, while the engine rows below still describe the host
        // setupTarget() falls back to.
        const bool selected = selectedHostId_ && *selectedHostId_ == h.deviceId;
        QVariantList chips;
        // Several hosts can report the same engine id, so a chip is marked only if its host is
        // selected too. Without that, picking ollama on one computer would light up the ollama
        // chip on the others.
        for (const AiHostBackend& b : h.backends)
            chips.append(QVariantMap{{QStringLiteral("id"), b.id},
                                     {QStringLiteral("label"), engineChipLabel(b)},
                                     {QStringLiteral("selected"), selected && selectedEngine_ == b.id}});
        tiles.append(QVariantMap{{QStringLiteral("deviceId"), h.deviceId},
                                 {QStringLiteral("title"), hostTileTitle(h)},
                                 {QStringLiteral("hub"), isHubHost(h)},
                                 {QStringLiteral("selected"), selected},
                                 {QStringLiteral("chips"), chips}});
    }
    hostTiles_->setRows(std::move(tiles));

    const AiHost* target = setupTarget();
    QList<QVariantMap> rows;
    for (const EngineSetupEntry& e : kEngineSetupEntries) {
        const QString id = QString::fromLatin1(e.id);
        // Being in the target's backend list is enough here, whatever status is reported.
        // pullWhenEngineReady() is stricter and looks at the status. With no target every row
        // counts as not installed.
        bool installed = false;
        if (target)
            for (const AiHostBackend& b : target->backends)
                installed = installed || b.id == id;
        // The second label and icon stay empty unless a branch fills them, as for vllm, which has
        // no second action in engineSecond() either.
        QString main, mainIcon, second, secondIcon;
        if (id == QLatin1String("ollama")) {
            main = installed ? QStringLiteral("Run a model") : QStringLiteral("Install & Run");
            mainIcon = QStringLiteral("assets/icons/ui/play.svg");
            second = QStringLiteral("Get app");
            secondIcon = QStringLiteral("assets/icons/ui/open_in_new.svg");
        } else if (id == QLatin1String("vllm")) {
            main = installed ? QStringLiteral("Reinstall") : QStringLiteral("Install");
            mainIcon = QStringLiteral("assets/icons/ui/download.svg");
        } else if (id == QLatin1String("lmstudio")) {
            main = QStringLiteral("How to set up");
            mainIcon = QStringLiteral("assets/icons/ui/info_outline.svg");
            second = QStringLiteral("Get app");
            secondIcon = QStringLiteral("assets/icons/ui/open_in_new.svg");
        } else {
            // This last branch takes any id not named above. A new entry in the table needs its
            // own branch, or it will get the "Log in" button meant for claude-cli.
            main = installed ? QStringLiteral("Re-install") : QStringLiteral("Install");
            mainIcon = QStringLiteral("assets/icons/ui/download.svg");
            second = QStringLiteral("Log in");
            secondIcon = QStringLiteral("assets/icons/ui/person.svg");
        }
        // Names and blurbs are decoded as UTF-8 because they can hold characters such as the long
        // dash in the Claude Code blurb, which Latin-1 decoding would garble. Ids and icon paths
        // are plain ASCII.
        rows.append(QVariantMap{{QStringLiteral("engineId"), id},
                                {QStringLiteral("name"), QString::fromUtf8(e.name)},
                                {QStringLiteral("icon"), QString::fromLatin1(e.icon)},
                                {QStringLiteral("blurb"), QString::fromUtf8(e.blurb)},
                                {QStringLiteral("installed"), installed},
                                {QStringLiteral("mainLabel"), main},
                                {QStringLiteral("mainIcon"), mainIcon},
                                {QStringLiteral("mainPrimary"), id == QLatin1String("ollama")},
                                {QStringLiteral("secondLabel"), second},
                                {QStringLiteral("secondIcon"), secondIcon}});
    }
    engineRows_->setRows(std::move(rows));
    emit computersChanged();
}

// An id that is not in hosts_ is ignored. The chosen engine survives the switch if the new host
// has it too; otherwise the host's first engine is taken, or none if it has no engines. Going from
// ollama to a host with vllm and claude-cli selects vllm.
void AiProviderScreenState::selectHost(const QString& deviceId)
{
    const AiHost* host = nullptr;
    for (const AiHost& h : hosts_)
        if (h.deviceId == deviceId)
            host = &h;
    if (!host)
        return;
    bool keepsEngine = false;
    for (const AiHostBackend& b : host->backends)
        keepsEngine = keepsEngine || (selectedEngine_ && b.id == *selectedEngine_);
    setSelectedHostId(deviceId);
    if (!keepsEngine)
        setSelectedEngine(host->backends.isEmpty() ? std::nullopt : std::optional<QString>(host->backends.front().id));
    // Runs once host and engine are both set, and before publishing, so the rows are built from
    // the final selection.
    ensureLocalDefaults();
    publishComputers();
}

// Sets host and engine in one step. Only the host is checked against hosts_; the engine is taken
// as passed, so the caller should hand over an id from that host's chips.
void AiProviderScreenState::selectChip(const QString& deviceId, const QString& engine)
{
    bool known = false;
    for (const AiHost& h : hosts_)
        known = known || h.deviceId == deviceId;
    if (!known)
        return;
    setSelectedHostId(deviceId);
    setSelectedEngine(engine);
    ensureLocalDefaults();
    publishComputers();
}

// The label a row shows does not change the action: "Run a model" and "Install & Run" take the
// same path. An empty model means that the model selection is left alone and no model is pulled
// later. Unknown ids do nothing.
void AiProviderScreenState::engineMain(const QString& engine)
{
    if (engine == QLatin1String("ollama"))
        installAndRun(engine, QString::fromLatin1(kStarterModel));
    else if (engine == QLatin1String("vllm") || engine == QLatin1String("lmstudio"))
        installAndRun(engine, QString());
    else if (engine == QLatin1String("claude-cli"))
        installOnHost();
}

// Download pages open on this device, with addresses from the app configuration, while the login
// is a command relayed to the host.
void AiProviderScreenState::engineSecond(const QString& engine)
{
    const AiHostInstallSettings& pages = appConfig().aiHostInstall;
    if (engine == QLatin1String("ollama"))
        openUrl(pages.ollamaDownloadUrl);
    else if (engine == QLatin1String("lmstudio"))
        openUrl(pages.lmStudioDownloadUrl);
    else if (engine == QLatin1String("claude-cli"))
        loginOnHost();
}

void AiProviderScreenState::installAndRun(const QString& engine, const QString& model)
{
    startScreenAction<AiProviderScreenState>(
        this, QStringLiteral("aiSettings.installAndRun"),
        [engine, model](QPointer<AiProviderScreenState> self) { return self->installAndRunNow(engine, model); });
}

// Tries the combined install-and-run command first and falls back to a plain install if that is
// not accepted. For ollama the fallback also starts a background wait that pulls the model once
// the engine is there. Engine and model are parameters by value because they are used after the
// awaits, when a caller's strings may be gone.
QCoro::Task<> AiProviderScreenState::installAndRunNow(QString engine, QString model)
{
    // Fixed once at the start, so both commands and the later wait address the same host even if
    // the user picks another one meanwhile.
    const std::optional<QString> host = commandHostId();
    if (!host) {
        MessageService::show(computersNoHostText());
        co_return;
    }
    QPointer<AiProviderScreenState> self(this);
    // Set before the first await and cleared again only when both commands fail. The engine and
    // model selection made below is kept even then.
    watchedEngine_ = engine;
    setSelectedEngine(engine);
    if (!model.isEmpty()) {
        setSelectedModel(model);
        setPendingModel(model);
    }
    publishComputers();
    const bool ran = co_await acceptedOrFalse(AiProviderApi::installAndRun(*host, engine, model));
    if (ran)
        co_return;
    // Uses locals only, so the fallback install is still sent if the screen was closed during the
    // first command. Members may be touched again only after self is checked.
    const bool installed = co_await acceptedOrFalse(AiProviderApi::installBackend(*host, engine));
    if (installed) {
        if (self && engine == QLatin1String("ollama") && !model.isEmpty())
            self->startEngineWait(*host, engine, model);
        co_return;
    }
    if (!self)
        co_return;
    self->watchedEngine_.reset();
    MessageService::show(QStringLiteral("That computer is offline — open CaSORU on it and enable Local AI."));
}

void AiProviderScreenState::installOnHost()
{
    startScreenAction<AiProviderScreenState>(
        this, QStringLiteral("aiSettings.installOnHost"),
        [](QPointer<AiProviderScreenState> self) { return self->installOnHostNow(); });
}

// The claude-cli install: no model, no change of selection and no fallback command. On success
// watchedEngine_ stays set; it is cleared only when the command is not accepted and the screen
// still exists.
QCoro::Task<> AiProviderScreenState::installOnHostNow()
{
    const std::optional<QString> host = commandHostId();
    if (!host) {
        MessageService::show(computersNoHostText());
        co_return;
    }
    QPointer<AiProviderScreenState> self(this);
    watchedEngine_ = QStringLiteral("claude-cli");
    const bool installed = co_await acceptedOrFalse(AiProviderApi::installBackend(*host, QStringLiteral("claude-cli")));
    if (installed || !self)
        co_return;
    self->watchedEngine_.reset();
    MessageService::show(QStringLiteral("That computer is offline."));
}

void AiProviderScreenState::loginOnHost()
{
    startScreenAction<AiProviderScreenState>(
        this, QStringLiteral("aiSettings.loginOnHost"),
        [](QPointer<AiProviderScreenState> self) { return self->loginOnHostNow(); });
}

// A true result means that the host accepted the command, not that the user is signed in, so the
// message asks to finish there and then refresh.
QCoro::Task<> AiProviderScreenState::loginOnHostNow()
{
    const std::optional<QString> host = commandHostId();
    if (!host) {
        MessageService::show(computersNoHostText());
        co_return;
    }
    QPointer<AiProviderScreenState> self(this);
    const bool started = co_await acceptedOrFalse(AiProviderApi::loginBackend(*host));
    co_await showWhileShown(self,
                            started ? QStringLiteral("A login page will open on your computer. Finish signing "
                                                     "in there, then tap Refresh.")
                                    : QStringLiteral("That computer is offline."));
}

void AiProviderScreenState::openUrl(const QString& url)
{
    if (!UrlOpener::instance().openUrl(QUrl(url)))
        MessageService::show(QStringLiteral("Could not open ") + url);
}

void AiProviderScreenState::onLoginUrlTick()
{
    if (!progress_)
        return;
    const std::optional<QString>& url = progress_->loginUrl();
    // Each new address is announced once, however often the signal fires. A cleared address
    // returns here without resetting lastLoginUrl_, so the same address coming back afterwards
    // stays silent.
    if (!url || url->isEmpty() || url == lastLoginUrl_)
        return;
    lastLoginUrl_ = url;
    // The address stays on the computer, where the sign-in happens: it is
    // neither shown nor opened here.
    MessageService::show(QStringLiteral("A Claude sign-in opened on your computer. Finish there, then tap Refresh."));
}

void AiProviderScreenState::testDirect()
{
    startScreenAction<AiProviderScreenState>(
        this, QStringLiteral("aiSettings.testDirect"),
        [](QPointer<AiProviderScreenState> self) { return self->testDirectNow(); });
}

// Connects to the host, sends one short chat request and turns the outcome into a single notice.
// Failures along the way become notice text too, so the connection is disposed of and the busy
// flag cleared on the same path as after a success.
QCoro::Task<> AiProviderScreenState::testDirectNow()
{
    if (directTesting_)
        co_return;
    const std::optional<QString> host = commandHostId();
    if (!host) {
        MessageService::show(QStringLiteral("Pick a computer first."));
        co_return;
    }
    const QString engine =
        selectedEngine_ && !selectedEngine_->isEmpty() ? *selectedEngine_ : QStringLiteral("claude-cli");
    QPointer<AiProviderScreenState> self(this);
    // Set before the first await, so a second tap during the test returns at the check above
    // instead of opening another connection.
    directTesting_ = true;
    emit computersChanged();
    // Owned by this coroutine and not by the screen, so the channel outlives a closed screen until
    // it has been disposed of.
    std::unique_ptr<AiHostDirectChannel> client = ServiceRegistry::current().get<AiHostWebRtcClients>().make(*host);
    MessageService::show(QStringLiteral("Connecting directly to your computer (WebRTC)…"));
    QString notice;
    std::exception_ptr failure;
    try {
        const bool open = co_await client->connect();
        if (!open) {
            notice = QStringLiteral("Direct connect failed — chat would use the relay.");
        } else {
            ComputersJson request{
                {"messages",
                 ComputersJson::array({{{"role", "user"}, {"content", "Reply in 4 words and include DIRECT-OK."}}})}};
            const std::optional<QString> answer = co_await client->chat(engine, std::move(request));
            notice = directReplyNotice(answer);
        }
    } catch (...) {
        // C++ does not allow co_await inside a catch block, and dispose() has to be awaited. The
        // exception is therefore stored and turned into text further down.
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            notice = QStringLiteral("Direct test error: ") + QString::fromUtf8(e.what());
        } catch (...) {
            notice = QStringLiteral("Direct test error: unknown error");
        }
    }
    // Comes before the check of self, so the connection is closed even when the user has left the
    // screen. Only the notice and the flag depend on the screen.
    co_await client->dispose();
    client.reset();
    if (!self)
        co_return;
    MessageService::show(notice);
    self->directTesting_ = false;
    emit self->computersChanged();
}

// Starts the wait as a task of its own, so installAndRunNow() can finish without waiting for the
// engine. The task holds a QPointer and copies of the strings, and does not keep the screen alive.
void AiProviderScreenState::startEngineWait(const QString& host, const QString& engine, const QString& model)
{
    spawnGuarded([self = QPointer<AiProviderScreenState>(this), host, engine,
                  model]() -> QCoro::Task<> { co_await pullWhenEngineReady(self, host, engine, model); },
                 QStringLiteral("aiSettings.engineWait"));
}

// Reloads the hosts until the engine is ready on the given host, then asks for the model. It makes
// at most kEngineWaitTries attempts, each after a sleep of kEngineWaitStepMs, so the total time is
// their product plus the reloads. Closing the screen ends the wait, which is why self is checked
// after both awaits in the loop.
QCoro::Task<> AiProviderScreenState::pullWhenEngineReady(QPointer<AiProviderScreenState> self, QString host,
                                                         QString engine, QString model)
{
    bool ready = false;
    for (int attempt = 0; attempt < kEngineWaitTries && !ready; ++attempt) {
        co_await Clock::sleep(kEngineWaitStepMs);
        if (!self)
            co_return;
        co_await self->reloadHostsNow();
        if (!self)
            co_return;
        // Read afresh on each attempt, since the reload may have changed the list. If the host or
        // the engine is not in it, ready stays false and the next attempt follows.
        for (const AiHost& h : self->hosts_) {
            if (h.deviceId != host)
                continue;
            for (const AiHostBackend& b : h.backends) {
                if (b.id == engine) {
                    ready = b.status == QLatin1String("running") || b.status == QLatin1String("installed");
                    break;
                }
            }
            break;
        }
        // Checked before the job state, so an engine that is ready gets its model even if its
        // progress entry still shows an error.
        if (ready)
            break;
        if (self->progress_) {
            const auto job = self->progress_->progress().constFind(engine);
            // A failed install job will not make the engine ready, so the wait stops early,
            // without a message or a pull.
            if (job != self->progress_->progress().constEnd() && job->isError())
                co_return;
        }
    }
    // Running out of attempts also ends silently, and the model is not requested.
    if (!ready || !self)
        co_return;
    // The result is dropped: if the host does not accept the pull, nothing is shown here and it is
    // not retried.
    co_await acceptedOrFalse(AiProviderApi::pullModel(host, engine, model));
}

}  // namespace casoru
