#include "app/features/ai_host/presentation/ai_host_screen_state.h"

#include <QMetaObject>

#include <functional>

#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/ai_host_status.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/data/local_mcp_status.h"
#include "app/observability/message_service.h"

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

int aiHostScreenIndex(AiHostScreenState::Serve serve)
{
    return static_cast<int>(serve);
}

}  // namespace

AiHostScreenState::AiHostScreenState(QObject* parent) : QObject(parent)
{
    AiHostService& host = AiHostService::instance();
    connect(&host, &AiHostService::statusChanged, this, &AiHostScreenState::changed);
    // The job cards and the watched job of the middle sections follow it.
    connect(&host, &AiHostService::jobProgressChanged, this, &AiHostScreenState::changed);
    connect(&LocalMcpService::instance(), &LocalMcpService::statusChanged, this, &AiHostScreenState::changed);
    // Queued, so that the first frame shows the spinner the reads replace.
    QPointer<AiHostScreenState> self(this);
    QMetaObject::invokeMethod(
        this, [self] { spawnGuarded(load(self), QStringLiteral("ai_host.screen_load")); }, Qt::QueuedConnection);
}

AiHostScreenState::~AiHostScreenState() = default;

QCoro::Task<> AiHostScreenState::load(QPointer<AiHostScreenState> self)
{
    if (!self)
        co_return;
    AiHostService& host = AiHostService::instance();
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
    self->loading_ = false;
    emit self->changed();
    // Shows the engines, models and agents found here; not awaited, and it
    // outlives the page.
    spawnGuarded(host.session().registerHost(), QStringLiteral("ai_host.screen_register"));
}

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
    serve_[i] = value;
    busy_[i] = true;
    emit changed();
    spawnGuarded(applyServe(QPointer<AiHostScreenState>(this), serve, value), QStringLiteral("ai_host.screen_serve"));
}

QCoro::Task<> AiHostScreenState::applyServe(QPointer<AiHostScreenState> self, Serve serve, bool value)
{
    AiHostService& host = AiHostService::instance();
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

bool AiHostScreenState::noEngineWarning() const
{
    const AiHostStatus& s = AiHostService::instance().status();
    return s.connected && s.backends.isEmpty();
}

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
    return QStringLiteral("Models: ") + models.mid(0, kModelsShown).join(QStringLiteral(", "));
}

QString AiHostScreenState::keptLineOf(const QStringList& keepWarm)
{
    if (keepWarm.isEmpty())
        return {};
    return QStringLiteral("Kept loaded (instant replies): ") + keepWarm.join(QStringLiteral(", "));
}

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

}  // namespace casoru
