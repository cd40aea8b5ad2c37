/*
 * Holds what the hosting page shows and turns its clicks into calls on the host service. Status,
 * models and jobs are read from the services at each call and turned into text by functions that
 * take the status as an argument; kept here are the switches, the selected engine and the one
 * watched job. Work runs in spawned coroutines that may outlive the page, so those that come back
 * to it hold a QPointer. A job is started only after watch() has noted the state before it, and
 * onTick ends the watch.
 */
#include "app/features/ai_host/presentation/ai_host_screen_state.h"

#include <QMetaObject>
#include <QUrl>

#include <functional>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_status.h"
#include "app/features/ai_host/data/host_stages.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/data/local_mcp_status.h"
#include "app/features/ai_host/presentation/host_job_list_model.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/platform/url_opener.h"

namespace casoru {
namespace {

// A switch whose stored value cannot be read shows its default: the page
// must leave its spinner whatever the store does.
bool aiHostScreenRead(const std::function<bool()>& read, bool fallback)
{
    try {
        return read();
    } catch (...) {
        return fallback;
    }
}

// The number indexes both serve_ and busy_. load() fills the slots by plain number as llm, stt,
// tts, mcp, so the enum's values must keep that order.
int aiHostScreenIndex(AiHostScreenState::Serve serve)
{
    return static_cast<int>(serve);
}

}  // namespace

AiHostScreenState::AiHostScreenState(QObject* parent) : QObject(parent)
{
    AiHostService& host = AiHostService::instance();
    connect(&host, &AiHostService::statusChanged, this, &AiHostScreenState::changed);
    connect(&host, &AiHostService::jobProgressChanged, this, &AiHostScreenState::onTick);
    jobs_ = new HostJobListModel(this);
    jobs_->followHost(&host);
    connect(&LocalMcpService::instance(), &LocalMcpService::statusChanged, this, &AiHostScreenState::changed);
    // Queued, so that the first frame shows the spinner the reads replace.
    QPointer<AiHostScreenState> self(this);
    // With this object as its context, Qt drops the queued call if the page is destroyed before
    // the event loop gets to it; the QPointer covers the time after that.
    QMetaObject::invokeMethod(
        this, [self] { spawnGuarded(load(self), QStringLiteral("ai_host.screen_load")); }, Qt::QueuedConnection);
}

AiHostScreenState::~AiHostScreenState() = default;

// There is no await in this body, so the one test of self at the top holds to the end. An await
// put in before the writes would need a second test after it.
QCoro::Task<> AiHostScreenState::load(QPointer<AiHostScreenState> self)
{
    if (!self)
        co_return;
    AiHostService& host = AiHostService::instance();
    // When the store cannot be read, serving the language model is the one switch shown as on;
    // hosting and the other services show as off.
    const bool hosting = aiHostScreenRead([&host] { return host.isEnabled(); }, false);
    const bool llm = aiHostScreenRead([&host] { return host.serveLlmEnabled(); }, true);
    const bool stt = aiHostScreenRead([&host] { return host.serveSttEnabled(); }, false);
    const bool tts = aiHostScreenRead([&host] { return host.serveTtsEnabled(); }, false);
    const bool mcp = aiHostScreenRead([&host] { return host.serveMcpEnabled(); }, false);
    self->hosting_ = hosting;
    self->serve_[0] = llm;
    self->serve_[1] = stt;
    self->serve_[2] = tts;
    self->serve_[3] = mcp;
    // Cleared after all the switches are set and announced by the same signal, so the page goes
    // from the spinner straight to the real values.
    self->loading_ = false;
    emit self->changed();
    // Shows the engines, models and agents found here; not awaited, and it
    // outlives the page.
    spawnGuarded(host.session().registerHost(), QStringLiteral("ai_host.screen_register"));
}

// The switch moves at once and the host follows. applyHosting uses no member of the page, so it
// needs no QPointer and goes on when the page closes.
void AiHostScreenState::toggle(bool value)
{
    hosting_ = value;
    emit changed();
    spawnGuarded(applyHosting(value), QStringLiteral("ai_host.screen_hosting"));
}

QCoro::Task<> AiHostScreenState::applyHosting(bool value)
{
    co_await AiHostService::instance().setEnabled(value);
}

void AiHostScreenState::toggleServe(Serve serve, bool value)
{
    const int i = aiHostScreenIndex(serve);
    // A switch being applied shows a spinner in its place, so it cannot be
    // changed twice at once.
    if (busy_[i])
        return;
    // The value and the busy mark are set before the spawn: the coroutine may run through without
    // suspending, and its clearing of the mark has to come last, or the spinner would stay.
    serve_[i] = value;
    busy_[i] = true;
    emit changed();
    spawnGuarded(applyServe(QPointer<AiHostScreenState>(this), serve, value), QStringLiteral("ai_host.screen_serve"));
}

QCoro::Task<> AiHostScreenState::applyServe(QPointer<AiHostScreenState> self, Serve serve, bool value)
{
    AiHostService& host = AiHostService::instance();
    // The failure is held back until the busy mark is cleared, then thrown on to the guard of the
    // spawn. Thrown straight away, it would leave the switch behind its spinner, and toggleServe
    // refuses a busy switch.
    std::exception_ptr failure;
    try {
        switch (serve) {
        case Serve::llm: co_await host.setServeLlm(value); break;
        case Serve::stt: co_await host.setServeStt(value); break;
        case Serve::tts: co_await host.setServeTts(value); break;
        case Serve::mcp: co_await host.setServeMcp(value); break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have closed meanwhile; the operation finished regardless.
    if (self) {
        self->busy_[aiHostScreenIndex(serve)] = false;
        emit self->changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void AiHostScreenState::snack(const QString& text)
{
    MessageService::show(text);
}

// Worked out anew from the host's status at each call, with nothing stored here. This getter and
// those after it therefore show a change only once the page reads them again on changed().
QString AiHostScreenState::statusKind() const
{
    return statusLine(AiHostService::instance().status()).kind;
}

QString AiHostScreenState::statusText() const
{
    return statusLine(AiHostService::instance().status()).text;
}

bool AiHostScreenState::connected() const
{
    return AiHostService::instance().status().connected;
}

QStringList AiHostScreenState::backends() const
{
    return AiHostService::instance().status().backends;
}

QString AiHostScreenState::modelsLine() const
{
    return modelsLineOf(AiHostService::instance().status().models);
}

QString AiHostScreenState::keptLine() const
{
    return keptLineOf(AiHostService::instance().status().keepWarm);
}

QString AiHostScreenState::busyText() const
{
    return AiHostService::instance().status().busy.value_or(QString());
}

// An empty engine list means something only while connected; before that there is no warning.
bool AiHostScreenState::noEngineWarning() const
{
    const AiHostStatus& s = AiHostService::instance().status();
    return s.connected && s.backends.isEmpty();
}

// No line to show becomes an empty kind here and an empty text in mcpText; both getters ask
// mcpLine with the same arguments, so they agree.
QString AiHostScreenState::mcpKind() const
{
    const std::optional<Line> line = mcpLine(serveMcp(), LocalMcpService::instance().status());
    return line ? line->kind : QString();
}

QString AiHostScreenState::mcpText() const
{
    const std::optional<Line> line = mcpLine(serveMcp(), LocalMcpService::instance().status());
    return line ? line->text : QString();
}

QStringList AiHostScreenState::speechLines() const
{
    return speechLinesOf(AiHostService::instance().status());
}

// The order is the rank: an error hides everything else, and connecting is tested before
// connected, so a host on its way up reads "Connecting…" and not "Off". Both last cases are of the
// kind "online" and differ only in their text.
AiHostScreenState::Line AiHostScreenState::statusLine(const AiHostStatus& status)
{
    if (status.error)
        return {QStringLiteral("error"), QStringLiteral("Error: ") + *status.error};
    if (status.connecting)
        return {QStringLiteral("connecting"), QStringLiteral("Connecting…")};
    if (!status.connected)
        return {QStringLiteral("off"), QStringLiteral("Off")};
    if (status.backends.isEmpty())
        return {QStringLiteral("online"), QStringLiteral("Online — no AI engine found (install Ollama/LM Studio)")};
    return {QStringLiteral("online"), QStringLiteral("Online and ready")};
}

QString AiHostScreenState::modelsLineOf(const QStringList& models)
{
    if (models.isEmpty())
        return {};
    // Only the first kModelsShown names are listed, with no hint that there are more; mid() takes
    // a shorter list as it is.
    return QStringLiteral("Models: ") + models.mid(0, kModelsShown).join(QStringLiteral(", "));
}

QString AiHostScreenState::keptLineOf(const QStringList& keepWarm)
{
    if (keepWarm.isEmpty())
        return {};
    return QStringLiteral("Kept loaded (instant replies): ") + keepWarm.join(QStringLiteral(", "));
}

// Nothing is shown only when the switch is off and the server is stopped; in that state an error
// is hidden too. A server still running after the switch went off keeps its line. Error goes
// before busy, and busy before running.
std::optional<AiHostScreenState::Line> AiHostScreenState::mcpLine(bool serveMcp, const LocalMcpStatus& mcp)
{
    if (!serveMcp && !mcp.running)
        return std::nullopt;
    if (mcp.error)
        return Line{QStringLiteral("error"), *mcp.error};
    if (mcp.busy)
        return Line{QStringLiteral("busy"), *mcp.busy};
    if (mcp.running)
        return Line{QStringLiteral("running"),
                    QStringLiteral("Device control via local MCP — chat & voice run the AI tool loop ON THIS COMPUTER "
                                   "against ") +
                        mcp.url.value_or(QString::fromLatin1(kDefaultMcpUrl)) +
                        QStringLiteral(" (cloud is only the fallback).")};
    if (mcp.installed)
        return Line{QStringLiteral("idle"), QStringLiteral("Local MCP installed but not running.")};
    return Line{QStringLiteral("idle"), QStringLiteral("Local MCP not installed yet.")};
}

QStringList AiHostScreenState::speechLinesOf(const AiHostStatus& status)
{
    QStringList lines;
    if (status.serveStt) {
        // Without whisper-cli the host answers speech-to-text with the
        // offline US English recogniser; the line says so rather than
        // promising Whisper's languages.
        const bool englishOnly = status.backends.contains(QStringLiteral("pocketsphinx")) &&
            !status.backends.contains(QStringLiteral("whisper"));
        if (!status.sttAvailable)
            lines << QStringLiteral("Speech-to-text: install whisper.cpp (whisper-cli) to serve it.");
        else if (englishOnly)
            lines << QStringLiteral("Speech-to-text ready (English only, offline).");
        else
            lines << QStringLiteral("Speech-to-text ready (Whisper, offline).");
    }
    // Each service that is switched on adds exactly one line, speech-to-text first, and one that
    // is off adds none. An available engine with a name other than "espeak-ng" is shown as Edge
    // TTS.
    if (status.serveTts) {
        if (status.ttsAvailable)
            lines << QStringLiteral("Text-to-speech ready (") +
                    (status.ttsEngine == QStringLiteral("espeak-ng") ? QStringLiteral("espeak-ng, offline")
                                                                     : QStringLiteral("Edge TTS, needs internet")) +
                    QStringLiteral(").");
        else
            lines << QStringLiteral(
                "Text-to-speech: no engine yet — needs internet for edge-tts, or install espeak-ng for offline.");
    }
    return lines;
}

// Names as modelsView offers them for download. An entry without a tag disappears from the offer
// when some tag of it is installed, an entry with a tag only when that tag is.
const QStringList& AiHostScreenState::curatedNames()
{
    static const QStringList names = {
        QStringLiteral("llama3.2"),      QStringLiteral("llama3.2:1b"),  QStringLiteral("llama3.1"),
        QStringLiteral("llama3.1:8b"),   QStringLiteral("qwen2.5"),      QStringLiteral("qwen2.5:14b"),
        QStringLiteral("qwen2.5-coder"), QStringLiteral("phi3"),         QStringLiteral("phi3.5"),
        QStringLiteral("mistral"),       QStringLiteral("mistral-nemo"), QStringLiteral("gemma2"),
        QStringLiteral("gemma2:2b"),     QStringLiteral("deepseek-r1"),  QStringLiteral("deepseek-r1:8b"),
        QStringLiteral("llava"),         QStringLiteral("codellama"),
    };
    return names;
}

// An id without a label of its own is shown as it is, so a new engine still gets a readable title
// in jobTitle.
QString AiHostScreenState::engineLabel(const QString& id)
{
    if (id == QLatin1String("ollama"))
        return QStringLiteral("Ollama");
    if (id == QLatin1String("lmstudio"))
        return QStringLiteral("LM Studio");
    if (id == QLatin1String("vllm"))
        return QStringLiteral("vLLM");
    if (id == QLatin1String("claude-cli"))
        return QStringLiteral("Claude Code");
    if (id == QLatin1String("codex-cli"))
        return QStringLiteral("Codex CLI");
    return id;
}

QString AiHostScreenState::jobTitle(const QString& backend, const QString& stage)
{
    const QString name = engineLabel(backend);
    // The ends that are no success are tested before isTerminal, which stands for all remaining
    // ends. Further down, a failed job that counts as terminal would read "is ready".
    if (stage == QLatin1String(HostStages::kError))
        return name + QStringLiteral(" — couldn't finish");
    if (stage == QLatin1String(HostStages::kDeclined))
        return name + QStringLiteral(" — declined here");
    if (stage == QLatin1String(HostStages::kManual))
        return name + QStringLiteral(" — needs a manual step");
    if (HostStages::isTerminal(stage))
        return name + QStringLiteral(" is ready");
    if (stage == QLatin1String(HostStages::kPulling))
        return QStringLiteral("Downloading model on this computer");
    if (stage == QLatin1String(HostStages::kLogin))
        return QStringLiteral("Signing in to ") + name;
    return QStringLiteral("Installing ") + name + QStringLiteral(" on this computer");
}

// All titles for one engine, keyed by stage, so that a row can change its title without another
// call. A stage that is not a key takes "other", which for "ollama" is "Installing Ollama on this
// computer".
QVariantMap AiHostScreenState::jobTitles(const QString& backend)
{
    QVariantMap titles;
    for (const char* stage : {HostStages::kError, HostStages::kDeclined, HostStages::kManual, HostStages::kDone,
                              HostStages::kReady, HostStages::kPulling, HostStages::kLogin})
        titles.insert(QString::fromLatin1(stage), jobTitle(backend, QString::fromLatin1(stage)));
    titles.insert(QStringLiteral("other"), jobTitle(backend, QString::fromLatin1(HostStages::kInstalling)));
    return titles;
}

bool AiHostScreenState::hasBackend(const QString& id) const
{
    return AiHostService::instance().status().backends.contains(id);
}

// The colon keeps longer names apart: "llama3.2" covers "llama3.2" and "llama3.2:1b" but not
// "llama3.2-vision". A name with a tag, such as "llama3.2:1b", does not cover "llama3.2:3b".
bool AiHostScreenState::covers(const QString& installed, const QString& name)
{
    return installed == name || installed.startsWith(name + QLatin1Char(':'));
}

// Whatever is neither "loggedin" nor "installed", the empty status included, leads to Install.
AiHostScreenState::CliAction AiHostScreenState::cliActionFor(const QString& status)
{
    if (status == QLatin1String("loggedin"))
        return {QStringLiteral("Re-connect"), QStringLiteral("secondary"), QStringLiteral("assets/icons/ui/key.svg")};
    if (status == QLatin1String("installed"))
        return {QStringLiteral("Log in"), QStringLiteral("primary"), QStringLiteral("assets/icons/ui/key.svg")};
    return {QStringLiteral("Install"), QStringLiteral("primary"), QStringLiteral("assets/icons/ui/download.svg")};
}

QVariantMap AiHostScreenState::cliAction(const QString& backend) const
{
    // value() gives an empty text for a tool the host has no status for, which cliActionFor turns
    // into Install; the map then carries that empty status as well.
    const QString status = AiHostService::instance().status().cliStatus.value(backend);
    const CliAction a = cliActionFor(status);
    return {{QStringLiteral("label"), a.label},
            {QStringLiteral("variant"), a.variant},
            {QStringLiteral("icon"), a.icon},
            {QStringLiteral("status"), status}};
}

// A page stored under "ai_host_page_" plus the id goes before the built-in one, which also serves
// when the store throws. An unknown id returns empty before the store is asked, and openUrl
// ignores an empty address.
QString AiHostScreenState::vendorPage(const QString& which)
{
    QString fallback;
    if (which == QLatin1String("ollama"))
        fallback = QStringLiteral("https://ollama.com/download");
    else if (which == QLatin1String("lmstudio"))
        fallback = appConfig().aiHostInstall.lmStudioDownloadUrl;
    else if (which == QLatin1String("claude-cli"))
        fallback = QStringLiteral("https://docs.anthropic.com/en/docs/claude-code");
    else if (which == QLatin1String("codex-cli"))
        fallback = QStringLiteral("https://github.com/openai/codex");
    else
        return {};
    try {
        return PreferencesStore::instance().getString(QStringLiteral("ai_host_page_") + which).value_or(fallback);
    } catch (...) {
        return fallback;
    }
}

// Depends on its arguments alone. With the backends whisper, lmstudio and ollama and nothing
// selected, engines become lmstudio and ollama in the host's order, and lmstudio is selected as
// the first. Without either of the two the view stays empty, its selection too.
AiHostScreenState::ModelsView AiHostScreenState::modelsView(const AiHostStatus& status, const QString& selected,
                                                            const std::optional<QString>& active)
{
    ModelsView view;
    for (const QString& b : status.backends)
        if ((b == QLatin1String("ollama") || b == QLatin1String("lmstudio")) && !view.engines.contains(b))
            view.engines << b;
    if (view.engines.isEmpty())
        return view;
    view.selected = view.engines.contains(selected) ? selected : view.engines.first();
    const QStringList installed = status.modelsByBackend.value(view.selected);
    for (const QString& m : installed)
        view.installed.append({m, active && !active->isEmpty() && covers(m, *active)});
    for (const QString& name : curatedNames()) {
        // With "llama3.1:8b" installed, both "llama3.1" and "llama3.1:8b" leave the offer; with
        // "llama3.1:70b" only "llama3.1" does.
        bool have = false;
        for (const QString& m : installed)
            have = have || covers(m, name);
        if (!have)
            view.curated << name;
    }
    return view;
}

// selected_ is not overwritten when its engine is missing from the host's list, so the choice
// counts again once the engine is back. With no engine at all the raw choice is returned, where
// the view's own selection would be empty.
QString AiHostScreenState::selectedEngine() const
{
    const ModelsView view = modelsView(AiHostService::instance().status(), selected_, std::nullopt);
    return view.engines.isEmpty() ? selected_ : view.selected;
}

QStringList AiHostScreenState::modelEngines() const
{
    return modelsView(AiHostService::instance().status(), selected_, std::nullopt).engines;
}

QVariantList AiHostScreenState::installedModels() const
{
    AiHostService& host = AiHostService::instance();
    const QString engine = selectedEngine();
    QVariantList out;
    // The active model is asked for the engine really shown, not for selected_, which may be empty
    // or name an engine that is gone. The range's reference to the member keeps the whole
    // temporary view alive during the loop.
    for (const auto& [name, served] : modelsView(host.status(), selected_, host.activeModelFor(engine)).installed)
        out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("served"), served}});
    return out;
}

QStringList AiHostScreenState::curatedModels() const
{
    return modelsView(AiHostService::instance().status(), selected_, std::nullopt).curated;
}

// Call this before starting the job, as a job that ends at once must find the watch in place. The
// record present now is copied, not pointed to, so that onTick can tell it from a new one. A
// second call replaces the first watch.
void AiHostScreenState::watch(const QString& backend)
{
    watched_ = backend;
    watchedSince_ = Clock::instance().now().toLocalTime();
    const auto it = AiHostService::instance().jobProgress().constFind(backend);
    watchedBefore_ =
        it == AiHostService::instance().jobProgress().constEnd() ? std::nullopt : std::optional<HostJobProgress>(*it);
    emit changed();
}

// The watch ends on the first ended record of the watched engine that the
// job itself made: the operations drop an older record before they start,
// and a record older than the watch, or the very one seen when it began,
// never ends it (a stale "done" must not free the controls of a new job).
void AiHostScreenState::onTick()
{
    emit changed();
    if (watched_.isEmpty())
        return;
    const QMap<QString, HostJobProgress>& jobs = AiHostService::instance().jobProgress();
    const auto it = jobs.constFind(watched_);
    // For a watch begun at 10:00:05, a "done" of 10:00:01 is passed over and one of 10:00:09 ends
    // it. A record stamped at the very start passes the time test, so the comparison with the
    // earlier copy decides there.
    if (it == jobs.constEnd() || !it->isTerminal() || it->at < watchedSince_ ||
        (watchedBefore_ && *it == *watchedBefore_))
        return;
    // Copied out first, since the iterator points into the host's map and a listener of changed()
    // may alter that map.
    const QString stage = it->stage;
    watched_.clear();
    watchedBefore_.reset();
    emit changed();
    // Only a good end changes what this computer can offer, so a failed or declined job does not
    // register the host again.
    if (stage == QLatin1String(HostStages::kDone) || stage == QLatin1String(HostStages::kReady))
        spawnGuarded(AiHostService::instance().session().registerHost(), QStringLiteral("ai_host.screen_register"));
}

// A second click for the watched engine does nothing. Another engine may be started meanwhile; the
// watch then moves to it, as only one is held.
void AiHostScreenState::installEngine(const QString& backend)
{
    if (backend.isEmpty() || watched_ == backend)
        return;
    watch(backend);
    spawnGuarded(AiHostService::instance().installBackendLocal(backend), QStringLiteral("ai_host.screen_install"));
}

void AiHostScreenState::installAndRun()
{
    const QString ollama = QStringLiteral("ollama");
    if (watched_ == ollama)
        return;
    // Chosen before the engine exists: until the host lists one, selectedEngine() returns this
    // value, and the model lists turn to Ollama when it appears.
    selected_ = ollama;
    watch(ollama);
    spawnGuarded(AiHostService::instance().installAndRunLocal(ollama), QStringLiteral("ai_host.screen_install"));
}

void AiHostScreenState::connectCli(const QString& backend)
{
    if (backend.isEmpty() || watched_ == backend)
        return;
    // Any entry in cliStatus counts as installed, whatever its text, and leads to the login; a
    // tool without an entry is installed first.
    const bool installed = AiHostService::instance().status().cliStatus.contains(backend);
    watch(backend);
    if (installed)
        spawnGuarded(AiHostService::instance().loginCliLocal(backend), QStringLiteral("ai_host.screen_login"));
    else
        spawnGuarded(AiHostService::instance().installBackendLocal(backend), QStringLiteral("ai_host.screen_install"));
}

void AiHostScreenState::openUrl(const QString& url)
{
    const QUrl page(url.trimmed(), QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty() ||
        (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")))
        return;
    UrlOpener::instance().openUrl(page);
}

void AiHostScreenState::pullModel(const QString& backend, const QString& name)
{
    const QString model = name.trimmed();
    // Stricter than installEngine: a download waits for any watched job, also one of another
    // engine. The name is tested after trimming, so blanks alone start nothing.
    if (model.isEmpty() || backend.isEmpty() || !watched_.isEmpty())
        return;
    selected_ = backend;
    watch(backend);
    spawnGuarded(AiHostService::instance().pullModelLocal(backend, model), QStringLiteral("ai_host.screen_pull"));
}

void AiHostScreenState::activateModel(const QString& backend, const QString& model)
{
    QPointer<AiHostScreenState> self(this);
    // The lambda is handed over uncalled because its captures live in the lambda object, not in
    // the coroutine's frame; called here as a temporary, it would leave model and self dangling
    // after the first suspension. If the host's call throws, the message is skipped.
    spawnGuarded(
        [self, backend, model]() -> QCoro::Task<> {
            co_await AiHostService::instance().setActiveModelLocal(backend, model);
            if (self)
                self->snack(QStringLiteral("Now serving \"%1\" on this computer.").arg(model));
        },
        QStringLiteral("ai_host.screen_activate"));
}

// Same pattern as activateModel. No watch is set, so the page's controls are not held while the
// host removes the model.
void AiHostScreenState::removeModel(const QString& backend, const QString& model)
{
    QPointer<AiHostScreenState> self(this);
    spawnGuarded(
        [self, backend, model]() -> QCoro::Task<> {
            co_await AiHostService::instance().removeModelLocal(backend, model);
            if (self)
                self->snack(QStringLiteral("Removing \"%1\"…").arg(model));
        },
        QStringLiteral("ai_host.screen_remove"));
}

// The id is not checked here: modelsView falls back to the first engine when the host does not
// list it.
void AiHostScreenState::selectEngine(const QString& id)
{
    selected_ = id;
    emit changed();
}

void AiHostScreenState::toggleOtherModel()
{
    otherOpen_ = !otherOpen_;
    emit changed();
}

// Touches the host's record alone; the watch and the selected engine stay as they are.
void AiHostScreenState::closeJob(const QString& backend)
{
    AiHostService::instance().clearLocalJob(backend);
}

}  // namespace casoru
