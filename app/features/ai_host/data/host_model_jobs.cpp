/*
 * Carries out the model jobs: pulling and deleting Ollama models, installing an engine together
 * with a model, and fetching a whisper speech model. A job checks its argument list, reports its
 * steps through the session and normally ends with registerHost. Pull progress runs from the
 * engine's line stream through PullLineReader, which drops repeats, to the session. Jobs suspend
 * often, so a QPointer taken early tells after a co_await whether the object still exists; the
 * session, discovery and installs are held by reference and must outlive it.
 */
#include "app/features/ai_host/data/host_model_jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/engine_stream_wake.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_chat_readers.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_stages.h"
#include "app/platform/app_paths.h"
#include "app/platform/pinned_download.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/voice_assist/whisper_cli_setup.h"

namespace casoru {
namespace {

using Json = HostModelJobs::Json;

QString modelJobsStage(const char* word)
{
    return QString::fromLatin1(word);
}

// A pull line's byte count: a number, or no value when absent; anything
// else is a broken line that ends the pull.
std::optional<double> pullCount(const Json& line, const char* key, bool* broken)
{
    // A missing key and an explicit null both mean "no count" and leave broken alone. broken is
    // only ever set, never cleared, so the caller can pass one flag to several calls and test it
    // once: the text "12" sets it, the number 12 does not.
    const auto it = line.find(key);
    if (it == line.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number()) {
        *broken = true;
        return std::nullopt;
    }
    return it->get<double>();
}

}  // namespace

// Works in a fixed order: blank lines and lines that are not a JSON object are skipped, an error
// ends the reading, then the status, the counts and the comparison with the last report follow. An
// empty Step means there is nothing to tell.
PullLineReader::Step PullLineReader::read(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return {};
    const Json value = parseJsonBounded(line);
    if (!value.is_object())
        return {};
    // Checked before the status and the counts, so a line that carries an error is never reported
    // as progress. An error key holding null counts as no error.
    if (const auto error = value.find("error"); error != value.end() && !error->is_null())
        return {Step::Kind::error, AiHostSession::argumentText(*error)};
    const QString status = AiHostSession::argumentText(value.value("status", Json()));
    // Noted before the repeat check below, so a success line counts even when it yields no step.
    // The flag is never taken back within one pull.
    if (status.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0)
        succeeded_ = true;
    bool broken = false;
    const std::optional<double> completed = pullCount(value, "completed", &broken);
    const std::optional<double> total = pullCount(value, "total", &broken);
    if (broken)
        return {Step::Kind::error, QStringLiteral("The engine sent a download size that is not a number.")};
    std::optional<int> pct;
    // A total below 1 gives no percentage, which also avoids dividing by zero. Rounding down keeps
    // 100 for a finished download: 199 of 200 is 99.5 and shows as 99. The clamp comes before the
    // cast, so 250 of 200 becomes 100 and a huge ratio still fits an int.
    if (completed && total && *total >= 1)
        pct = int(std::clamp(std::floor(*completed * 100.0 / *total), 0.0, 100.0));
    // A step needs a new percentage or a new status. With an unchanged status, 41.2 % and then
    // 41.9 % both round down to 41, so the second line is dropped; a line without a percentage is
    // reported only when its status changed.
    if (!(pct && *pct != lastPct_) && status == lastStatus_)
        return {};
    // A line without counts leaves the last percentage standing. As it starts at -1, a first 0 %
    // still counts as new.
    if (pct)
        lastPct_ = *pct;
    lastStatus_ = status;
    const QString label = status.isEmpty() ? QStringLiteral("Downloading %1…").arg(model_) : status;
    const auto bytes = [](std::optional<double> v) -> std::optional<qint64> {
        if (!v)
            return std::nullopt;
        return qint64(*v);
    };
    return {Step::Kind::progress,
            HostInstallJobs::progressDetail(label, pct ? std::optional<double>(*pct) : std::nullopt, bytes(completed),
                                            bytes(total))};
}

HostModelJobs::HostModelJobs(AiHostSession& session, HostDiscovery& discovery, HostInstallJobs& installs,
                             QObject* parent)
    : QObject(parent), session_(session), discovery_(discovery), installs_(installs)
{}

void HostModelJobs::registerHandlers()
{
    QPointer<HostModelJobs> self(this);
    // Wraps a job that takes only the arguments into a session handler. The handler returns at
    // once and the job runs on as its own guarded task, labelled with the method's name. method is
    // kept as a bare pointer, so it has to be a string literal or live as long.
    const auto take = [this, self](const char* method, QCoro::Task<> (HostModelJobs::*job)(Json)) {
        session_.setJobHandler(QString::fromLatin1(method), [self, job, method](const Json& args) {
            if (!self)
                return;
            spawnGuarded(
                [self, job, args]() -> QCoro::Task<> {
                    // The object is checked again as the job starts, since it may have gone after
                    // the order was accepted. self and args live in the lambda object, not in the
                    // coroutine's frame, so that object must last until the job ends.
                    if (!self)
                        co_return;
                    // QPointer offers no ->* operator, so the member pointer is applied to the raw
                    // pointer.
                    co_await (self.data()->*job)(args);
                },
                QStringLiteral("ai_host.") + QString::fromLatin1(method));
        });
    };
    take("PullModel", &HostModelJobs::onPullModel);
    take("DeleteModel", &HostModelJobs::onDeleteModel);
    // This job and the next one do not fit take: their second parameter, the origin, is part of
    // the member pointer's type, and a default argument does not apply through such a pointer.
    // Called directly, they get the default, otherDevice.
    session_.setJobHandler(QStringLiteral("InstallAndRun"), [self](const Json& args) {
        if (!self)
            return;
        spawnGuarded(
            [self, args]() -> QCoro::Task<> {
                if (self)
                    co_await self->onInstallAndRun(args);
            },
            QStringLiteral("ai_host.InstallAndRun"));
    });
    session_.setJobHandler(QStringLiteral("InstallSttLanguage"), [self](const Json& args) {
        if (!self)
            return;
        spawnGuarded(
            [self, args]() -> QCoro::Task<> {
                if (self)
                    co_await self->onInstallSttLanguage(args);
            },
            QStringLiteral("ai_host.InstallSttLanguage"));
    });
}

QCoro::Task<> HostModelJobs::send(QString backend, QString stage, QString detail)
{
    co_await session_.progress(std::move(backend), std::move(stage), std::move(detail));
}

QCoro::Task<> HostModelJobs::onPullModel(Json args)
{
    // Expects [backend, model]. A shorter list, an unknown engine, one without a pull address or
    // an empty model name ends the job silently, with no step and no registration.
    if (!args.is_array() || args.size() < 2)
        co_return;
    const QString backend = AiHostSession::argumentText(args[0]);
    const QString model = AiHostSession::argumentText(args[1]);
    const std::optional<LocalEngine> engine = HostDiscovery::engine(backend);
    if (!engine || !engine->pullUrl || model.isEmpty())
        co_return;
    QPointer<HostModelJobs> self(this);
    const bool pulled = co_await pullShowingProgress(backend, model);
    if (!self)
        co_return;
    if (pulled)
        co_await installs_.progressData(backend, modelJobsStage(HostStages::kDone),
                                        QStringLiteral("Downloaded %1").arg(model), 100);
    else
        co_await send(backend, modelJobsStage(HostStages::kError),
                      QStringLiteral("Download of %1 failed (check internet / disk space).").arg(model));
    if (!self)
        co_return;
    // Reached after a failed download too, so the registration does not depend on the outcome.
    co_await session_.registerHost();
}

QCoro::Task<bool> HostModelJobs::ollamaPullStreaming(QString backend, QString model)
{
    const std::optional<LocalEngine> engine = HostDiscovery::engine(backend);
    if (!engine || !engine->pullUrl)
        co_return false;
    QPointer<HostModelJobs> self(this);
    Json body = Json::object();
    body["name"] = model.toStdString();
    body["stream"] = true;
    // The stream stays in this coroutine's frame, so leaving the function by any path also ends
    // its life. The limit below, 3600 * 1000 ms, gives the answer's head one hour.
    EngineLineStream stream(*engine->pullUrl, QByteArray::fromStdString(body.dump()));
    // A download may take as long as it takes; only its head is limited.
    const std::optional<int> status = co_await stream.head(kPullHeadLimitMs);
    if (!self)
        co_return false;
    // A head with another status than 200 ends the pull without a step from here; the caller
    // reports the failure.
    if (status && *status != 200)
        co_return false;
    PullLineReader reader(model);
    // Read before the loop for the case that no head came: the loop is then skipped and this
    // reason is what gets reported.
    std::optional<QString> failure = stream.failure();
    // status does not change inside the loop, so this reads until a break or a return.
    while (status) {
        const std::optional<QByteArray> line = co_await stream.nextLine();
        if (!self)
            co_return false;
        // No line means the stream has ended. Asking for the failure again tells a broken
        // transfer, which has a reason, from a normal end, which has none.
        if (!line) {
            failure = stream.failure();
            break;
        }
        const PullLineReader::Step step = reader.read(*line);
        if (step.kind == PullLineReader::Step::Kind::error) {
            failure = step.detail;
            break;
        }
        // Each step goes out as it comes; the pull does not wait on the hub.
        if (step.kind == PullLineReader::Step::Kind::progress)
            spawnGuarded(session_.progress(backend, modelJobsStage(HostStages::kPulling), step.detail),
                         QStringLiteral("ai_host.progress"));
    }
    if (failure) {
        co_await send(backend, modelJobsStage(HostStages::kError), *failure);
        co_return false;
    }
    // An end without a failure is not enough: a stream that stops before a success status still
    // gives false.
    co_return reader.succeeded();
}

// The download with its busy text and first step, as both jobs that pull
// show it.
QCoro::Task<bool> HostModelJobs::pullShowingProgress(QString backend, QString model)
{
    QPointer<HostModelJobs> self(this);
    // The busy text is set before the first await and cleared after the pull whether it succeeded
    // or not.
    session_.setBusy(QStringLiteral("Downloading %1…").arg(model));
    co_await installs_.progressData(backend, modelJobsStage(HostStages::kPulling),
                                    QStringLiteral("Starting download of %1…").arg(model), 0);
    if (!self)
        co_return false;
    const bool pulled = co_await ollamaPullStreaming(backend, model);
    // Only the session call needs the object, so the result is returned even when it has gone;
    // callers check their own pointer before using it.
    if (self)
        session_.clearBusy();
    co_return pulled;
}

QCoro::Task<> HostModelJobs::onDeleteModel(Json args)
{
    if (!args.is_array() || args.size() < 2)
        co_return;
    const QString backend = AiHostSession::argumentText(args[0]);
    const QString model = AiHostSession::argumentText(args[1]);
    const std::optional<LocalEngine> engine = HostDiscovery::engine(backend);
    // An engine without a delete address, or an empty model name, ends the job before a request is
    // built.
    if (!engine || !engine->deleteUrl || model.isEmpty())
        co_return;
    QPointer<HostModelJobs> self(this);
    HttpRequest request;
    request.method = "DELETE";
    request.url = *engine->deleteUrl;
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    Json body = Json::object();
    body["name"] = model.toStdString();
    request.body = QByteArray::fromStdString(body.dump());
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kDeleteLimitMs);
    options.maxBodyBytes = 1024 * 1024;
    auto http = std::make_unique<PinnedHttpClient>();
    // What the engine answers does not matter: the registration that
    // follows shows whether the model went.
    try {
        // The catch swallows whatever the send throws, so a failed request still leads to the
        // registration below.
        co_await http->send(std::move(request), options);
    } catch (...) {
    }
    if (!self)
        co_return;
    co_await session_.registerHost();
}

QCoro::Task<bool> HostModelJobs::engineAnswers(QString backend)
{
    // Only Ollama is probed. Another backend gives false, which makes onInstallAndRun go through
    // the installer for it each time.
    if (backend != QLatin1String("ollama"))
        co_return false;
    const std::optional<LocalEngine> engine = HostDiscovery::engine(backend);
    if (!engine)
        co_return false;
    const std::optional<QStringList> models = co_await discovery_.probe(engine->id, engine->probeUrl);
    // An empty list still means the engine answers; only a missing value means it does not.
    co_return models.has_value();
}

// Goes through up to three stages: install when the engine does not answer, wait for Ollama to
// come up, then pull the model. The model is optional and is used for Ollama only. The origin is
// passed on to the installer.
QCoro::Task<> HostModelJobs::onInstallAndRun(Json args, Origin origin)
{
    if (!args.is_array() || args.empty())
        co_return;
    const QString backend = AiHostSession::argumentText(args[0]);
    const QString model = args.size() > 1 ? AiHostSession::argumentText(args[1]) : QString();
    const QString label = HostInstallJobs::backendLabel(backend);
    QPointer<HostModelJobs> self(this);

    bool running = co_await engineAnswers(backend);
    if (!self)
        co_return;
    if (!running) {
        // The installer gets a list with the backend alone; the model is kept for the pull.
        Json installArgs = Json::array();
        installArgs.push_back(backend.toStdString());
        const bool installed = co_await installs_.onInstall(installArgs, origin);
        if (!self)
            co_return;
        // For Ollama the install result is not decisive, because the polls below find out whether
        // it answers. Another backend has no such check, so a failed install ends the job here,
        // without a registration.
        if (backend != QLatin1String("ollama") && !installed)
            co_return;
        if (backend == QLatin1String("ollama")) {
            // Sleeps before each probe and stops at the first answer: 10 polls of 2000 ms make at
            // most 20 seconds of waiting, plus the time the probes take.
            for (int poll = 0; poll < kEnginePolls && !running; ++poll) {
                co_await Clock::sleep(kEnginePollMs);
                if (!self)
                    co_return;
                running = co_await engineAnswers(backend);
                if (!self)
                    co_return;
            }
        }
    }

    if (backend == QLatin1String("ollama") && !model.isEmpty()) {
        // Without a running engine there is nothing to pull into, so the job ends with an error
        // step and does not register.
        if (!running) {
            co_await send(backend, modelJobsStage(HostStages::kError),
                          QStringLiteral("Ollama did not start after install — open it once, then tap Install & Run "
                                         "again."));
            co_return;
        }
        const bool pulled = co_await pullShowingProgress(backend, model);
        if (!self)
            co_return;
        if (pulled)
            co_await send(backend, modelJobsStage(HostStages::kReady),
                          QStringLiteral("%1 is ready on %2.").arg(model, label));
        else
            co_await send(backend, modelJobsStage(HostStages::kError),
                          QStringLiteral("Could not download %1.").arg(model));
    } else if (backend == QLatin1String("ollama") && running) {
        // Ollama was asked for without a model, so answering is all that "ready" takes.
        co_await send(backend, modelJobsStage(HostStages::kReady), QStringLiteral("%1 is ready.").arg(label));
    }
    if (!self)
        co_return;
    co_await session_.registerHost();
}

QString HostModelJobs::whisperModelFolder()
{
    // The folder in the home directory is used only when it is already a directory and is never
    // made here. mkpath creates missing parents too and does no harm when the folder exists.
    const QString inHome = ExecutableFinder::home() + QStringLiteral("/whisper.cpp/models");
    if (QFileInfo(inHome).isDir())
        return inHome;
    const QString own = AppPaths::supportDir() + QStringLiteral("/whisper_models");
    QDir().mkpath(own);
    return own;
}

QCoro::Task<bool> HostModelJobs::downloadWhisperSmall(PercentSink onPercent, Origin origin)
{
    const WhisperCliSettings& settings = WhisperCliSettings::current();
    const QUrl url(settings.smallModelUrl);
    QPointer<HostModelJobs> self(this);
    // A model without a pin is fetched only once the person at this
    // computer allowed its address; its digest is then recorded.
    if (settings.smallModelSha256.isEmpty() && !PinnedDownload::isAllowed(url)) {
        const bool allowed = co_await HostConfirmQueue::confirm(
            QStringLiteral("Download a speech model on this computer?"),
            QStringLiteral("CaSORU wants to download the multilingual speech-to-text model \"ggml-small.bin\" from %1. "
                           "Nothing is downloaded unless you allow it.")
                .arg(url.host()),
            origin);
        if (!self || !allowed)
            co_return false;
        PinnedDownload::allowAddress(url);
    }
    const QString target = QDir(whisperModelFolder()).filePath(QStringLiteral("ggml-small.bin"));
    PinnedDownloadRequest request{url, target, PinnedDownloadKind::data, settings.smallModelSha256};
    // Held by shared_ptr so that copies of the callback share one memory of the last reported
    // percentage. It starts at -1, so 0 % can be reported.
    auto lastPercent = std::make_shared<int>(-1);
    request.onProgress = [onPercent, lastPercent](qint64 received, qint64 total) {
        // Without a known total there is no percentage to give, and the division below would be by
        // zero.
        if (total < 1 || !onPercent)
            return;
        // Rounded down and capped at 100 before the cast to int: 149 of 1000 gives 14 and is
        // passed over, 150 gives 15 and is reported. When the transfer jumps from 14 to 16, the
        // step at 15 is left out, so receivers must not count on seeing each multiple.
        const int percent = int(std::min<qint64>(100, received * 100 / total));
        if (percent == *lastPercent || percent % 5 != 0)
            return;
        *lastPercent = percent;
        onPercent(percent);
    };
    try {
        co_await PinnedDownload::fetch(std::move(request));
    } catch (...) {
        co_return false;
    }
    // Only a whole model may be found later; anything this small is not one.
    if (QFileInfo(target).size() <= kMinWhisperModelBytes) {
        QFile::remove(target);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> HostModelJobs::onInstallSttLanguage(Json args, Origin origin)
{
    if (!args.is_array() || args.empty())
        co_return;
    // The language appears only in the messages; the same multilingual model is fetched whatever
    // it is. The first argument is not read, as the steps always go to the "whisper" card.
    const QString language = args.size() > 1 ? AiHostSession::argumentText(args[1]) : QStringLiteral("auto");
    const QString backend = QStringLiteral("whisper");
    QPointer<HostModelJobs> self(this);
    if (HostDiscovery::findWhisperModel()) {
        co_await send(
            backend, modelJobsStage(HostStages::kDone),
            QStringLiteral("A multilingual model is already present — \"%1\" works via auto-detect.").arg(language));
    } else {
        co_await send(
            backend, modelJobsStage(HostStages::kInstalling),
            QStringLiteral("Downloading a multilingual whisper model (ggml-small) for \"%1\"…").arg(language));
        if (!self)
            co_return;
        // The sink captures the session's address instead of this object, so a late percentage
        // does not touch a HostModelJobs that has gone. The session must outlive the download.
        AiHostSession* session = &session_;
        const PercentSink onPercent = [session, backend](int percent) {
            spawnGuarded(session->progress(backend, modelJobsStage(HostStages::kInstalling),
                                           QString::number(percent) + QLatin1Char('%')),
                         QStringLiteral("ai_host.progress"));
        };
        const bool downloaded = co_await downloadWhisperSmall(onPercent, origin);
        if (!self)
            co_return;
        if (downloaded) {
            // The finder's record of the whisper tool is dropped before the done step and the
            // registration go out.
            ExecutableFinder::instance().forget(ExecutableFinder::Tool::whisperCli);
            co_await send(backend, modelJobsStage(HostStages::kDone),
                          QStringLiteral("Multilingual model installed — \"%1\" now auto-detected.").arg(language));
        } else {
            co_await send(backend, modelJobsStage(HostStages::kError),
                          QStringLiteral("Download failed (check internet)."));
        }
    }
    if (!self)
        co_return;
    // Both branches come here, so the host registers when the model was already present and after
    // a failed download as well.
    co_await session_.registerHost();
}

}  // namespace casoru
